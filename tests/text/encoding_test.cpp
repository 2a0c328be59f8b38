#include "text/encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "test_support.h"
#include "unchanged_files.h"

namespace mofa {
namespace {

using test::G;
using test::H;

TEST(Encoding, GbkUtf8RoundTrips) {
  struct Case {
    const char* name;
    std::string gbk, utf8;
  };
  const Case cases[] = {
      {"ascii", "abc\r\n", "abc\r\n"},
      {"chinese", H("D6 D0 CE C4"), "中文"},
      {"euro keeps GBK's single byte", H("80"), "€"},
      {"emoji keeps its GB18030 form", H("94 39 FC 36"), "😀"},
      {"separator character", H("A9 A5"), "━"},
      {"full-width space", H("A1 A1"), "\xE3\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gbkToUtf8(c.gbk), c.utf8) << c.name;
    EXPECT_EQ(utf8ToGbk(c.utf8), c.gbk) << c.name;
    EXPECT_EQ(u16ToGbk(gbkToU16(c.gbk)), c.gbk) << c.name;
  }
}

TEST(Encoding, InvalidInputBecomesQuestionMarks) {
  EXPECT_EQ(gbkToUtf8(H("61 FF 62")), "a?b");
  EXPECT_EQ(gbkToUtf8(H("61 D6")), "a?") << "a lead byte at the very end";
  EXPECT_EQ(utf8ToGbk("a\xC3"), "a?");
  EXPECT_EQ(utf8ToGbk("a\xED\xA0\xBD"
                      "b"),
            "a???b")
      << "CESU surrogate bytes are invalid UTF-8";
  EXPECT_EQ(utf8ToGbk("\xE4\xB8"), "??");
  std::string garbage;
  for (int i = 0; i < 256; ++i) garbage.push_back(static_cast<char>(i));
  EXPECT_FALSE(gbkToUtf8(garbage).empty());
  EXPECT_FALSE(utf8ToGbk(garbage).empty());
}

// Each thread keeps its converters from one call to the next: a call that ended inside a
// character leaves nothing behind for the next, and threads converting at once never share one.
TEST(Encoding, ConvertersKeptPerThreadStartEachCallAfresh) {
  auto convertAll = [] {
    for (int round = 0; round < 200; ++round) {
      EXPECT_EQ(gbkToUtf8(H("61 D6")), "a?");
      EXPECT_EQ(gbkToUtf8(H("D6 D0 CE C4")), "中文");
      EXPECT_EQ(utf8ToGbk("\xE4\xB8"), "??");
      EXPECT_EQ(utf8ToGbk("中文"), H("D6 D0 CE C4"));
      EXPECT_EQ(utf8ToU16("a\xE4"), u"a?");
      EXPECT_EQ(utf8ToU16("中文"), u"中文");
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(convertAll);
  convertAll();
  for (std::thread& t : threads) t.join();
}

TEST(Encoding, IsValidUtf8) {
  EXPECT_TRUE(isValidUtf8("plain ascii text that is longer than eight bytes"));
  EXPECT_TRUE(isValidUtf8("中文"));
  EXPECT_FALSE(isValidUtf8(H("D6 D0 CE C4")));
  EXPECT_FALSE(isValidUtf8("\xC0\x80")) << "overlong";
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")) << "surrogate";
}

TEST(Encoding, ConvertCharset) {
  std::string out;
  ASSERT_TRUE(convertCharset(H("A4 A4"), "BIG5", "GBK", out));
  EXPECT_EQ(out, H("D6 D0"));
  ASSERT_TRUE(convertCharset(H("D6 D0"), "gb2312", "utf-8", out));
  EXPECT_EQ(out, "中");
  EXPECT_FALSE(convertCharset("x", "NO-SUCH-CHARSET", "GBK", out));
}

TEST(Encoding, DecodeFileBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    FileEncoding encoding;
    LineBreakStyle breaks;
  };
  const Case cases[] = {
      {"gbk crlf", H("D6 D0 0D 0A 61"), H("D6 D0 0D 0A 61"), FileEncoding::Gbk, LineBreakStyle::CrLf},
      {"utf8 lf", "中\na\n", H("D6 D0 0D 0A 61 0D 0A"), FileEncoding::Utf8, LineBreakStyle::Lf},
      {"utf8 bom",
       "\xEF\xBB\xBF"
       "中",
       H("D6 D0"), FileEncoding::Utf8Bom, LineBreakStyle::CrLf},
      {"utf16le bom", H("FF FE 2D 4E 0D 00 0A 00"), H("D6 D0 0D 0A"), FileEncoding::Utf16LeBom, LineBreakStyle::CrLf},
      {"utf16be bom", H("FE FF 4E 2D"), H("D6 D0"), FileEncoding::Utf16BeBom, LineBreakStyle::CrLf},
      {"zero byte ends the text", H("61 62 00 63"), "ab", FileEncoding::Gbk, LineBreakStyle::CrLf},
      {"ascii is gbk", "abc", "abc", FileEncoding::Gbk, LineBreakStyle::CrLf},
      {"mixed breaks become CR LF", "a\r\nb\nc", "a\r\nb\r\nc", FileEncoding::Gbk, LineBreakStyle::CrLf},
      {"mostly LF is LF", "a\nb\nc\r\n", "a\r\nb\r\nc\r\n", FileEncoding::Gbk, LineBreakStyle::Lf},
      {"U+2028 and U+2029 are line breaks", "中\u2028a\u2029", H("D6 D0 0D 0A 61 0D 0A"), FileEncoding::Utf8,
       LineBreakStyle::CrLf},
      {"bare cr breaks", "a\rb\r", "a\r\nb\r\n", FileEncoding::Gbk, LineBreakStyle::Cr},
  };
  for (const auto& c : cases) {
    DecodedFile f = decodeFileBytes(c.bytes);
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.encoding, c.encoding) << c.name;
    EXPECT_EQ(f.lineBreaks, c.breaks) << c.name;
    if (c.bytes.find('\0') == std::string::npos || c.encoding != FileEncoding::Gbk) {
      EXPECT_EQ(encodeFileText(f.text, f.encoding, f.lineBreaks, f.kept), c.bytes) << c.name << " round trip";
    }
  }
}

// The UTF-16 conversions take double-byte characters from a table and everything else from
// iconv, as UTF-8 to GBK does (checked against iconv itself below); GBK to UTF-8 uses iconv
// throughout. All must agree on every character.
TEST(Encoding, Utf16ConversionsAgreeWithIconvOnEveryCharacter) {
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
      if (trail == 0) continue;
      std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(gbkToU16(gbk), utf8ToU16(gbkToUtf8(gbk))) << std::hex << lead << " " << trail;
    }
  }
  for (char32_t u = 1; u < 0x10000; ++u) {
    std::u16string s(1, static_cast<char16_t>(u));
    // A lone surrogate has no UTF-8 form; it is kept as a unit that is not text (below).
    if (u < 0xD800 || u > 0xDFFF)
      ASSERT_EQ(u16ToGbk(s), utf8ToGbk(u16ToUtf8(s))) << std::hex << static_cast<unsigned>(u);
  }
  // Every supplementary character, through its four-byte form and back.
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += 997) {
    const std::u16string s{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                           static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
    const std::string form = utf8ToGbk(u16ToUtf8(s));
    ASSERT_EQ(u16ToGbk(s), form) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(gbkToU16(form), s) << std::hex << static_cast<unsigned>(c);
  }
}

// UTF-8 goes to GBK through the double-byte table and the supplementary planes' formula; every
// character must get the form iconv gives it (the euro sign GBK's single byte), and the
// characters iconv has no form for are the private-use ones kept above.
TEST(Encoding, Utf8ToGbkGivesEveryCharacterIconvsForm) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string utf8, expected;
  for (char32_t c = 0x80; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 97) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string one =
        u16ToUtf8(c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                              : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                               static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
    char form[8];
    char* in = const_cast<char*>(one.data());
    char* out = form;
    size_t inLeft = one.size(), outLeft = sizeof form;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
      EXPECT_TRUE(c >= 0xE78D && c <= 0xE864) << std::hex << static_cast<unsigned>(c);
      continue;
    }
    utf8 += one + "a";
    expected += (c == 0x20AC ? std::string("\x80") : std::string(form, out)) + "a";
  }
  iconv_close(cd);
  const std::string gbk = utf8ToGbk(utf8);
  ASSERT_EQ(gbk.size(), expected.size());
  EXPECT_TRUE(gbk == expected) << "first difference at byte "
                               << std::mismatch(gbk.begin(), gbk.end(), expected.begin()).first - gbk.begin();
}

TEST(Encoding, Utf16ConversionsAgreeWithIconvOnMixedBytes) {
  // Runs of table characters, four-byte forms, invalid bytes and ASCII trail bytes in one text.
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "\\", H("D6 D0"), H("81 5C"), H("94 39 FC 36"), H("A1 A1"), H("84 31 A4 39"), "0",
                                H("FE 51"), H("80"),
                                // emoji and the edges of the supplementary forms' range
                                H("95 32 82 36"), H("90 30 81 30"), H("E3 32 9A 35"), H("AA A1")};
  for (int round = 0; round < 2000; ++round) {
    std::string gbk;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) gbk += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(gbkToU16(gbk), utf8ToU16(gbkToUtf8(gbk))) << testing::PrintToString(gbk);
    const std::u16string u = utf8ToU16(gbkToUtf8(gbk));
    ASSERT_EQ(u16ToGbk(u), utf8ToGbk(u16ToUtf8(u))) << test::U(gbk);
  }
  // Bytes that are no character become "?" one byte at a time, and the bytes after them are
  // read afresh, so a bad byte never takes the next character with it.
  struct Case {
    const char* name;
    std::string gbk;
    std::u16string expected;
  };
  const Case cases[] = {
      {"lone FF", H("FF 41"), u"?A"},
      {"lead at the end", H("41 81"), u"A?"},
      {"lead before ASCII", H("81 20 41"), u"? A"},
      {"lead and digit without a form", H("81 30 41"), u"?0A"},
      {"beyond the last form", H("E3 32 9A 36"), u"?2?6"},
      {"refused form, then a form", H("FE 39 84 31 A4 39 95 32 82 36"), u"?9\uFFFF\U00020000"},
      {"cut in the middle of a form", H("95 32 82"), u"?2?"},
  };
  for (const Case& c : cases) EXPECT_EQ(gbkToU16(c.gbk), c.expected) << c.name;
  const std::u16string lone =
      u"a\xD83D"
      u"b\xDE00";
  EXPECT_EQ(u16ToGbk(lone), "a?b?") << "an unpaired surrogate has no encoding";
  const Text kept = u16ToGbkKeepingSurrogates(lone);
  EXPECT_EQ(gbkToU16(kept), lone) << "the edit box's conversion keeps it";
  EXPECT_EQ(gbkToUtf8(kept), "a?b?") << "and it has no UTF-8 form";
  EXPECT_EQ(gbkCharCount(kept), 4u) << "each is one character of the text";
}

// What the edit box does to a document: the text goes to UTF-16 and comes back.
std::string throughEditBox(const std::string& bytes, DecodedFile* seen = nullptr) {
  DecodedFile f = decodeFileBytes(bytes);
  if (seen) *seen = f;
  return encodeFileText(u16ToGbkKeepingSurrogates(gbkToU16(f.text)), f.encoding, f.lineBreaks, f.kept);
}

TEST(Encoding, UnchangedDocumentSavesByteForByte) {
  for (const auto& [name, bytes] : test::unchangedFiles()) EXPECT_EQ(throughEditBox(bytes), bytes) << name;
}

// A GBK file's characters are found to be in their usual forms (what an edit box gives back
// exactly) while the file is read; anything else says no, or is not known.
TEST(Encoding, PlainCharactersAreToldWhileReading) {
  struct Case {
    const char* name;
    std::string bytes;
    bool plain;
  };
  const Case cases[] = {
      {"Chinese, ASCII and CR LF", G("中文 abc\r\n第二行"), true},
      {"an emoji", G("表情😀"), true},
      {"bare LF and CR become CR LF", G("甲\n乙\r丙"), true},
      {"empty", "", true},
      {"the euro sign's double-byte form", H("A2 E3"), false},
      {"the byte 80",
       "a\x80"
       "b",
       false},
      {"a byte that is no character",
       "a\xFF"
       "b",
       false},
      {"a four-byte form of a character below U+10000", H("81 30 81 30"), false},
      {"a lone lead byte at the end", G("中") + "\xD6", false},
      {"UTF-8 is not looked at", "中文", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeFileBytes(c.bytes).plainCharacters, c.plain) << c.name;
}

// Bytes given up to the decoder become the document without a copy where they are all GBK text;
// whatever the file holds, the result is the one a copy of them gives.
TEST(Encoding, TakenBytesDecodeAsCopiedOnesDo) {
  std::vector<test::NamedFile> files = test::unchangedFiles();
  files.insert(files.end(), {{"clean GBK", G("中文\r\n第二行 abc\r\n")},
                             {"GBK with an emoji", G("表情😀\r\n")},
                             {"zero byte ends the text", G("中文") + std::string("\0tail", 5)},
                             {"a stray byte after a zero", std::string("ab\0\xFF", 4)},
                             {"LF file", G("甲\n乙\n")},
                             {"UTF-8", "中文\r\n"},
                             {"euro sign", H("A2 E3 0D 0A")},
                             {"every byte pair", test::everyBytePair()},
                             {"empty", ""}});
  for (const std::string& soup : test::byteSoups(500)) files.push_back({"soup", soup});
  for (const auto& [name, bytes] : files) {
    const DecodedFile copied = decodeFileBytes(bytes);
    std::string given = bytes;
    const DecodedFile taken = decodeTakenFileBytes(std::move(given));
    ASSERT_EQ(taken.text, copied.text) << name << testing::PrintToString(bytes);
    EXPECT_EQ(taken.encoding, copied.encoding) << name;
    EXPECT_EQ(taken.lineBreaks, copied.lineBreaks) << name;
    EXPECT_EQ(taken.bytesNotText, copied.bytesNotText) << name;
    EXPECT_EQ(taken.cutAtZero, copied.cutAtZero) << name;
    EXPECT_EQ(taken.plainCharacters, copied.plainCharacters) << name;
    KeptFileForm keptTaken = taken.kept, keptCopied = copied.kept;
    EXPECT_EQ(encodeFileText(taken.text, taken.encoding, taken.lineBreaks, keptTaken),
              encodeFileText(copied.text, copied.encoding, copied.lineBreaks, keptCopied))
        << name;
  }
}

TEST(Encoding, KeptLineEndsFollowTheLinesAroundEdits) {
  struct Case {
    const char* name;
    std::string file;
    std::string editedText;  // the document after the user's edit (CR LF)
    std::string saved;
  };
  const Case cases[] = {
      {"a line changed in place keeps its end", "a\nb\r\nc\nd\n", "a\r\nB\r\nc\r\nd\r\n", "a\nB\r\nc\nd\n"},
      {"a line split in two takes the file's main style", "a\nb\r\nc\n", "a\r\nb1\r\nb2\r\nc\r\n", "a\nb1\nb2\nc\n"},
      {"lines after an inserted line keep their ends", "a\r\nb\nc\r\nd", "a\r\nnew\r\nb\r\nc\r\nd",
       "a\r\nnew\r\nb\nc\r\nd"},
      {"two edits far apart", "1\r\n2\n3\r\n4\r\n5\n6\r\n7", "x\r\n2\r\n3\r\n4\r\ny\r\n6\r\n7",
       "x\r\n2\n3\r\n4\r\ny\n6\r\n7"},
      {"a deleted line", "a\nb\r\nc\nd\r\ne", "a\r\nc\r\nd\r\ne", "a\nc\nd\r\ne"},
      {"text added after the last line", "a\nb\r\nc", "a\r\nb\r\nc\r\nd", "a\nb\r\nc\r\nd"},
      {"a separator's line edited keeps the separator", "x\u2028y\r\nz", "x\r\nY\r\nz", "x\u2028Y\r\nz"},
      {"everything replaced", "a\nb\r\nc", "p\r\nq", "p\r\nq"},
  };
  for (const Case& c : cases) {
    DecodedFile f = decodeFileBytes(c.file);
    EXPECT_EQ(encodeFileText(utf8ToGbk(c.editedText), f.encoding, f.lineBreaks, f.kept), c.saved) << c.name;
    // What was written is what the next save keeps.
    EXPECT_EQ(encodeFileText(utf8ToGbk(c.editedText), f.encoding, f.lineBreaks, f.kept), c.saved)
        << c.name << ", saved again";
  }
}

TEST(Encoding, PrivateUseCharactersSurviveEveryConversion) {
  // The 24 characters iconv has no GB18030 form for.
  const char16_t units[] = {0xE78D, 0xE78E, 0xE78F, 0xE790, 0xE791, 0xE792, 0xE793, 0xE794,
                            0xE795, 0xE796, 0xE816, 0xE817, 0xE818, 0xE81E, 0xE826, 0xE82B,
                            0xE82C, 0xE831, 0xE832, 0xE83B, 0xE843, 0xE854, 0xE855, 0xE864};
  std::set<Text> forms;
  for (char16_t u : units) {
    const std::u16string one(1, u);
    const Text gbk = u16ToGbk(one);
    EXPECT_EQ(gbk.size(), 4u) << std::hex << unsigned(u);
    EXPECT_EQ(gbkCharCount(gbk), 1u);
    forms.insert(gbk);
    EXPECT_EQ(gbkToU16(gbk), one) << std::hex << unsigned(u);
    EXPECT_EQ(utf8ToGbk(u16ToUtf8(one)), gbk) << std::hex << unsigned(u);
    EXPECT_EQ(gbkToUtf8(gbk), u16ToUtf8(one)) << std::hex << unsigned(u);
  }
  EXPECT_EQ(forms.size(), std::size(units));
  // The file: ff fe 2d 4e 8d e7 saves as it came, and as GBK with the standard form.
  const std::string file = H("FF FE 2D 4E 8D E7");
  DecodedFile f = decodeFileBytes(file);
  EXPECT_EQ(f.bytesNotText, 0u);
  EXPECT_EQ(encodeFileText(f.text, f.encoding, f.lineBreaks, f.kept), file);
  EXPECT_EQ(encodeFileText(f.text, FileEncoding::Gbk, f.lineBreaks), H("D6 D0 84 31 82 36"));
}

TEST(Encoding, GbkFileLengthCountsAByteNotTextAsOne) {
  EXPECT_EQ(gbkFileLength(decodeFileBytes(H("FF")).text), 1u);
  EXPECT_EQ(gbkFileLength(decodeFileBytes("ab" + H("FF") + "cd\r\n" + H("D6")).text), 8u);
  EXPECT_EQ(gbkFileLength(G("中a😀")), 7u);
  // A lone surrogate of a UTF-16 file is saved to GBK as one "?".
  EXPECT_EQ(gbkFileLength(decodeFileBytes(H("FF FE 00 DC 41 00")).text), 2u);
}

TEST(Encoding, UnchangedFileKeepsItsBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    FileEncoding encoding;
    size_t bytesNotText;
  };
  constexpr size_t kSome = SIZE_MAX;  // as many as GBK finds in UTF-8 bytes
  const std::string gbkProse = H("BD F1 CC EC CC EC C6 F8 BA DC BA C3 A3 AC CE D2 C3 C7 C8 A5 B9 AB D4 B0");
  const Case cases[] = {
      {"a bad byte in GBK", "ab" + H("FF") + " cd", FileEncoding::Gbk, 1},
      {"GBK cut in the middle of a character", gbkProse + H("D6"), FileEncoding::Gbk, 1},
      {"a bad byte before ASCII would pair with it", H("D6 D0 81") + "\r\n" + H("81"), FileEncoding::Gbk, 2},
      // 81 30 84 33 between them is a character.
      {"GBK with the bytes of an unassigned form", H("84 32 81 30 84 33 81 30"), FileEncoding::Gbk, 2},
      {"UTF-8 with one bad byte", "今天天气很好，我们去公园\xFF散步", FileEncoding::Utf8, 1},
      {"UTF-8 cut in the middle of a character", "今天天气很好\n\xE4\xB8", FileEncoding::Utf8, 2},
      {"UTF-8 with a BOM and a bad byte", "\xEF\xBB\xBF中文内容\xC0", FileEncoding::Utf8Bom, 1},
      {"UTF-8 with a CESU surrogate", "今天天气很好，我们去公园\xED\xA0\xBD散步", FileEncoding::Utf8, 3},
      {"too many bad spots for UTF-8", "今天天气\xFF很好", FileEncoding::Gbk, kSome},
      {"UTF-16 with a lone surrogate", H("FF FE 2D 4E 00 DC 3D D8 41 00"), FileEncoding::Utf16LeBom, 4},
      {"GBK prose with bad bytes stays GBK", gbkProse + H("FF") + gbkProse, FileEncoding::Gbk, 1},
      {"emoji and the euro sign", "😀€中\n", FileEncoding::Utf8, 0},
  };
  for (const Case& c : cases) {
    DecodedFile seen;
    EXPECT_EQ(throughEditBox(c.bytes, &seen), c.bytes) << c.name;
    EXPECT_EQ(seen.encoding, c.encoding) << c.name;
    if (c.bytesNotText != kSome) EXPECT_EQ(seen.bytesNotText, c.bytesNotText) << c.name;
  }
}

TEST(Encoding, EveryCharacterAndByteSurvivesTheEditBox) {
  // Every Unicode character in a UTF-8 file, one per line.
  std::string utf8;
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    utf8 += u16ToUtf8(c < 0x10000 ? std::u16string(1, static_cast<char16_t>(c))
                                  : std::u16string{static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                                   static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))});
    utf8 += '\n';
  }
  const std::string back = throughEditBox(utf8);
  ASSERT_EQ(back.size(), utf8.size());
  EXPECT_TRUE(back == utf8) << "first difference at byte "
                            << std::mismatch(back.begin(), back.end(), utf8.begin()).first - back.begin();
  // Every pair of bytes (and the bytes around it) in a GBK file.
  const std::string gbk = test::everyBytePair();
  EXPECT_TRUE(throughEditBox(gbk) == gbk);
  // Random bytes, as a damaged file might hold.
  for (const std::string& bytes : test::byteSoups(3000))
    ASSERT_EQ(throughEditBox(bytes), bytes) << testing::PrintToString(bytes);
}

// Pieces of a GBK text that read differently: Chinese and ASCII runs of any length, line
// breaks, the pairs from 81 to FE that are no character (A2 E3, FE 91), bytes that are not text
// and the four-byte forms. Long texts of them put each piece everywhere against the
// sixteen-byte steps that Chinese and ASCII runs are read in.
std::vector<std::string> longGbkTexts(int count) {
  const std::string chinese =
      G("随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。一篇好的文章需要标题、正文和配图");
  const std::string ascii = "Writers paste text from the web, clean it up and publish it 2024.";
  const std::string others[] = {"\r\n",
                                "\n",
                                "\r",
                                H("A2 E3"),
                                H("FE 91"),
                                H("FE 51"),
                                H("80"),
                                H("FF"),
                                H("D6"),
                                H("AA A1 FE FE 81 81"),
                                H("95 32 82 36"),
                                H("81 36 A6 35"),
                                H("84 31 A4 39")};
  std::mt19937 rng(11);
  std::vector<std::string> texts;
  for (int t = 0; t < count; ++t) {
    std::string text;
    const int pieces = static_cast<int>(rng() % 60);
    for (int k = 0; k < pieces; ++k) {
      switch (rng() % 3) {
        case 0:
          text += chinese.substr(2 * (rng() % 20), 2 * (rng() % 24));
          break;
        case 1:
          text += ascii.substr(rng() % 20, rng() % 40);
          break;
        default:
          text += others[rng() % std::size(others)];
      }
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(Encoding, LongTextsConvertAsTheirPiecesDo) {
  for (const std::string& gbk : longGbkTexts(3000)) {
    const std::u16string u = gbkToU16(gbk);
    ASSERT_EQ(u, utf8ToU16(gbkToUtf8(gbk))) << testing::PrintToString(gbk);
    std::u16string lineFeeds;
    for (size_t i = 0; i < u.size(); ++i) {
      if (u[i] != u'\r') {
        lineFeeds.push_back(u[i]);
        continue;
      }
      lineFeeds.push_back(u'\n');
      if (i + 1 < u.size() && u[i + 1] == u'\n') ++i;
    }
    ASSERT_EQ(gbkToU16WithLineFeeds(gbk), lineFeeds) << testing::PrintToString(gbk);
    ASSERT_EQ(throughEditBox(gbk), gbk) << testing::PrintToString(gbk);
  }
}

TEST(Encoding, EveryLineEndOfALongFileBecomesCrLfAndComesBack) {
  // Lines of every length up to a few sixteen-byte steps, ending in CR LF, LF or CR, with a
  // bare end first or last in the file too.
  std::mt19937 rng(5);
  const std::string line = G("第二段落包含数字") + " 2024 and more words " + G("以及更多的中文内容");
  const std::string_view ends[] = {"\r\n", "\n", "\r"};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes, expected;
    size_t count[3] = {};
    const int lines = static_cast<int>(rng() % 12);
    const bool oneStyle = round % 3 == 0;
    const size_t style = rng() % 3;
    for (int k = 0; k < lines; ++k) {
      size_t cut = 0;  // on a character boundary
      for (const size_t most = rng() % 50; cut + gbkCharLength(line, cut) <= most;) cut += gbkCharLength(line, cut);
      const std::string text = line.substr(0, cut);
      size_t end = oneStyle ? style : rng() % 3;
      // An empty line ended by LF after a CR would make one CR LF of the two.
      if (text.empty() && end == 1 && bytes.ends_with('\r')) end = 2;
      bytes += text;
      bytes += ends[end];
      expected += text + "\r\n";
      ++count[end];
    }
    // A last line without an end, sometimes.
    if (rng() % 2) {
      bytes += "tail";
      expected += "tail";
    }
    const DecodedFile f = decodeFileBytes(bytes);
    ASSERT_EQ(f.text, expected) << testing::PrintToString(bytes);
    const LineBreakStyle most = count[0] >= count[1] && count[0] >= count[2] ? LineBreakStyle::CrLf
                                : count[1] >= count[2]                       ? LineBreakStyle::Lf
                                                                             : LineBreakStyle::Cr;
    EXPECT_EQ(f.lineBreaks, most) << testing::PrintToString(bytes);
    KeptFileForm kept = f.kept;
    ASSERT_EQ(encodeFileText(f.text, f.encoding, f.lineBreaks, kept), bytes) << testing::PrintToString(bytes);
  }
}

// A file reads as UTF-8 when it has at least eight good characters for every bad spot, wherever
// the bad spots are: early ones must not make the reading give up on a file that has enough
// good characters further on.
TEST(Encoding, Utf8IsToldByTheWholeFile) {
  struct Case {
    const char* name;
    size_t good, bad;
    bool badFirst;
    FileEncoding encoding;
  };
  const Case cases[] = {
      {"eight for each, bad spots first", 80, 10, true, FileEncoding::Utf8},
      {"one short, bad spots first", 79, 10, true, FileEncoding::Gbk},
      {"eight for each, bad spots last", 80, 10, false, FileEncoding::Utf8},
      {"one short, bad spots last", 79, 10, false, FileEncoding::Gbk},
      {"long file, bad spots first", 8000, 1000, true, FileEncoding::Utf8},
      {"long file, one short", 7999, 1000, true, FileEncoding::Gbk},
      // Read to its end while being converted.
      {"past the first 64 KB, bad spots last", 80000, 10000, false, FileEncoding::Utf8},
      {"past the first 64 KB, one short", 79999, 10000, false, FileEncoding::Gbk},
  };
  for (const Case& c : cases) {
    std::string good, bad;
    for (size_t k = 0; k < c.good; ++k) good += k % 2 ? "中" : "é";
    for (size_t k = 0; k < c.bad; ++k) bad += "\xFF ";  // a byte that starts no character
    const std::string bytes = c.badFirst ? bad + good : good + bad;
    const DecodedFile f = decodeFileBytes(bytes);
    EXPECT_EQ(f.encoding, c.encoding) << c.name;
    // Each byte that is not text is counted once, in the encoding the file is read in, and
    // travels as one four-byte unit of the text.
    EXPECT_EQ(f.bytesNotText, (f.text.size() - gbkFileLength(f.text)) / 3) << c.name;
    EXPECT_TRUE(throughEditBox(bytes) == bytes) << c.name;
  }
}

}  // namespace
}  // namespace mofa
