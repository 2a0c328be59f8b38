/*
 * Tests the byte-based text functions on GBK and GB18030 text, where a lead byte pairs with the
 * following bytes, so a match must begin and end on character boundaries and case folding never
 * touches a trail byte. Positions are 1-based byte offsets, and -1 means none. Also covers
 * slicing, comparison, conversion between UTF-16 and code pages, URL encoding, merging of cookie
 * jars, and a random check that find and countOccurrences agree with a walk over characters using
 * gbkCharLength.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <random>

#include "test_support.h"
#include "text/text_search.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// 乤 is GBK 81 61: its trail byte is the letter "a". 丄 is 81 41 ("A").
// 😀 is GB18030 94 39 FC 36: its second and fourth bytes are the digits "9" and "6".
const std::string kTrailA = H("81 61");
const std::string kTrailUpperA = H("81 41");
const std::string kEmoji = H("94 39 FC 36");

// A start of 0 or below counts as 1, a start past the end and an empty search both give -1, and
// "中文" takes 4 bytes, so "abc" after it is at 5.
TEST(TextFind, Table) {
  struct Case {
    const char* name;
    std::string text, searched;
    int start;
    bool ignoreCase;
    int expected;
  };
  const Case cases[] = {
      {"simple", "hello world", "world", 1, false, 7},
      {"at start", "abc", "a", 1, false, 1},
      {"from start position", "abcabc", "abc", 2, false, 4},
      {"start 0 means 1", "abc", "a", 0, false, 1},
      {"negative start means 1", "abc", "a", -5, false, 1},
      {"start beyond end", "abc", "a", 10, false, -1},
      {"not found", "abc", "x", 1, false, -1},
      {"empty searched", "abc", "", 1, false, -1},
      {"empty text", "", "a", 1, false, -1},
      {"case sensitive", "ABC", "b", 1, false, -1},
      {"ignore case", "ABC", "b", 1, true, 2},
      {"chinese positions count bytes", G("中文abc"), "abc", 1, false, 5},
      {"chinese found", G("甲乙丙"), G("丙"), 1, false, 5},
      {"letter inside double-byte char is not a match", kTrailA, "a", 1, false, -1},
      {"letter after double-byte char is a match", kTrailA + "a", "a", 1, false, 3},
      {"ignore case never folds a trail byte", kTrailA, "A", 1, true, -1},
      {"ignore case: trail byte A vs a differ", kTrailUpperA, kTrailA, 1, true, -1},
      {"ignore case on a char with an upper-case trail", kTrailUpperA + "X", kTrailUpperA + "x", 1, true, 1},
      {"digit inside four-byte char", kEmoji, "9", 1, false, -1},
      {"four-byte char found whole", "a" + kEmoji + "b", kEmoji, 1, false, 2},
      {"match may not end inside a char", G("中") + kTrailA, H("D0 81"), 1, false, -1},
      {"a lead byte at the end of the pattern does not match the start of a char", kTrailA, H("81"), 1, false, -1},
      {"line break found after chinese", G("中文\r\n下"), "\r\n", 1, false, 5},
      {"trail byte match skipped, real one found", kTrailA + "xa", "a", 1, false, 4},
      {"no match across a four-byte and a double-byte char", kEmoji + G("中文"), H("D0 CE"), 1, false, -1},
      {"double-byte char after a four-byte char", kEmoji + G("中文"), G("文"), 1, false, 7},
      {"lead byte without a trail stands alone", H("D6 D0 81") + "0abc", "0abc", 1, false, 4},
      {"digit inside a four-byte char after another", H("81 30 81 30 81 30 81 30"), "0", 1, false, -1},
      {"lead byte before a line break stands alone", H("81 0D 0A"), "\r\n", 1, false, 2},
      {"0xFF stands alone", H("FF 61"), "a", 1, false, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(find(c.text, c.searched, c.start, c.ignoreCase), c.expected) << c.name;
}

TEST(TextFind, LongRunBeforeMatchKeepsBoundaries) {
  // Thousands of double-byte characters with letter trail bytes, then the letter itself: the
  // finder's resynchronisation must not lose track of where characters begin.
  std::string text;
  // 5000 two-byte characters take 10000 bytes, so the appended "a" is at 10001, and at 10002 after
  // a one-byte prefix.
  for (int i = 0; i < 5000; ++i) text += kTrailA;
  EXPECT_EQ(find(text, "a"), -1);
  text += "a";
  EXPECT_EQ(find(text, "a"), 10001);
  std::string odd = "x" + text;  // shifted by one byte
  EXPECT_EQ(find(odd, "a"), 10002);
}

// A find from a start position reads nothing before it: whatever bytes stand there (here ones
// that would pair differently with the text after them), the result is that of the text after
// the start alone. So a loop of finds over a long text costs one pass over it.
TEST(TextFind, FromAStartReadsNothingBeforeIt) {
  std::string chinese;
  for (int i = 0; i < 3000; ++i) chinese += G("中文");
  const std::string pieces[] = {G("中文"), chinese + G("甲"), kEmoji + G("文") + kTrailA + "a",
                                G("文字") + "\r\n" + G("字")};
  const std::string before[] = {"", H("D6"), H("81 30 81"), G("中") + H("D6"), chinese + H("CE")};
  const std::string patterns[] = {G("文"), G("甲"), "a", G("字"), H("D0 CE")};
  for (const std::string& piece : pieces) {
    for (const std::string& junk : before) {
      for (const std::string& pattern : patterns) {
        const int alone = mofa::find(piece, pattern);
        // The piece begins at byte junk.size() + 1, so a hit at position p in the piece alone is
        // expected at p + start - 1; empty junk gives start 1 and the same result.
        const int start = static_cast<int>(junk.size()) + 1;
        EXPECT_EQ(mofa::find(junk + piece, pattern, start), alone < 0 ? -1 : alone + start - 1)
            << testing::PrintToString(junk) << " / " << testing::PrintToString(pattern);
      }
    }
  }
}

TEST(TextPrimitives, LeftRightMid) {
  EXPECT_EQ(left("abc", 2), "ab");
  EXPECT_EQ(left("abc", 5), "abc");
  EXPECT_EQ(left("abc", 0), "");
  // A negative count gives "" rather than counting from the end.
  EXPECT_EQ(left("abc", -1), "");
  EXPECT_EQ(right("abc", 2), "bc");
  EXPECT_EQ(right("abc", 9), "abc");
  EXPECT_EQ(right("abc", 0), "");
  EXPECT_EQ(mid("abcdef", 2, 3), "bcd");
  EXPECT_EQ(mid("abcdef", 5, 10), "ef");
  // A start past the end gives "".
  EXPECT_EQ(mid("abcdef", 7, 1), "");
  EXPECT_EQ(mid("abcdef", 2, 0), "");
}

TEST(TextPrimitives, Compare) {
  EXPECT_EQ(compare("", std::string()), 0);
  EXPECT_EQ(compare("abc", "abc"), 0);
  EXPECT_LT(compare("ab", "abc"), 0);
  EXPECT_GT(compare("abd", "abc"), 0);
  // The lead byte D6 sorts after "z", so bytes compare as unsigned values.
  EXPECT_GT(compare(H("D6 D0"), "z"), 0) << "bytes compare unsigned";
}

TEST(TextReplace, Table) {
  struct Case {
    const char* name;
    std::string text, searched, replacement;
    bool caseSensitive;
    int start, maxCount;
    std::string expected;
  };
  // The replacement is never searched again, so "aaa" becomes "aaaaaa"; a start of 3 skips the "-"
  // at 2; a maxCount of 1 stops after one, and -1 in these cases replaces all.
  const Case cases[] = {
      {"all occurrences", "a-b-c", "-", "+", true, 1, -1, "a+b+c"},
      {"no overlap, not searched again", "aaa", "a", "aa", true, 1, -1, "aaaaaa"},
      {"non-overlapping scan", "aaaa", "aa", "b", true, 1, -1, "bb"},
      {"empty searched leaves text", "abc", "", "x", true, 1, -1, "abc"},
      {"case sensitive", "aA", "a", "x", true, 1, -1, "xA"},
      {"case insensitive", "aA", "a", "x", false, 1, -1, "xx"},
      {"from start position", "a-b-c", "-", "+", true, 3, -1, "a-b+c"},
      {"max count", "a-b-c", "-", "+", true, 1, 1, "a+b-c"},
      {"chinese", G("电脑和电脑"), G("电脑"), G("计算机"), true, 1, -1, G("计算机和计算机")},
      {"never inside a double-byte char", kTrailA + "a", "a", "b", true, 1, -1, kTrailA + "b"},
      {"ignore case never folds a trail byte", kTrailA + "A", "a", "b", false, 1, -1, kTrailA + "b"},
      {"never inside a four-byte char", kEmoji + "9", "9", "x", true, 1, -1, kEmoji + "x"},
      {"delete", G("的的a的"), G("的"), "", true, 1, -1, "a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U(replace(c.text, c.searched, c.replacement, c.caseSensitive, c.start, c.maxCount)), U(c.expected))
        << c.name;
}

TEST(TextSplit, Table) {
  struct Case {
    const char* name;
    std::string text, separator;
    TextList expected;
  };
  const Case cases[] = {
      {"lines", "a\r\nb\r\nc", "\r\n", {"a", "b", "c"}},
      {"trailing separator gives empty piece", "a\r\n", "\r\n", {"a", ""}},
      {"adjacent separators", "a;;b", ";", {"a", "", "b"}},
      {"empty text", "", ";", {""}},
      {"no separator", "abc", ";", {"abc"}},
      {"not inside a double-byte char", kTrailA + "a" + kTrailA, "a", {kTrailA, kTrailA}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text, c.separator), c.expected) << c.name;
}

TEST(TextPrimitives, TrimAndRemoveSpaces) {
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(removeSpaces(" a b c "), "abc");
}

TEST(TextBefore, Table) {
  EXPECT_EQ(textBefore("Set-Cookie: a=1", ": "), "Set-Cookie");
  EXPECT_EQ(textBefore("Set-Cookie: a=1", "xyz"), "");
  // "Set" is found at position 1, so the text before it is empty.
  EXPECT_EQ(textBefore("Set-Cookie: a=1", "Set"), "");
  // A start of 3 skips the ":" at 2; the fourth argument ignores case.
  EXPECT_EQ(textBefore("a:b:c", ":", 3), "a:b");
  EXPECT_EQ(textBefore("ABC", "b", 0, true), "A");
}

TEST(TextBetween, Table) {
  struct Case {
    const char* name;
    std::string text, l, r;
    int start;
    std::string expected;
  };
  const std::string q = G("#引号");
  const Case cases[] = {
      {"quote placeholder", "a=\"x\"", "a=" + q, q, 1, "x"},
      {"right missing after left", "]x[a", "[", "]", 1, ""},
      {"left missing", "abc", "[", "]", 1, ""},
      {"start 0 is 1", "[x]", "[", "]", 0, "x"},
      {"adjacent markers", "[]", "[", "]", 1, ""},
      {"from start", "[a][b]", "[", "]", 2, "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(textBetween(c.text, c.l, c.r, c.start), c.expected) << c.name;
}

TEST(TextConversions, Utf16) {
  // UTF-16 comes out little-endian with a two-byte zero terminator, and utf16ToGbk stops at the
  // first zero unit, so the "B" after it is dropped.
  EXPECT_EQ(gbkToUtf16("A" + G("中")), H("41 00 2D 4E 00 00"));
  EXPECT_EQ(gbkToUtf16(""), "");
  EXPECT_EQ(utf16ToGbk(H("41 00 00 00 42 00")), "A");
  EXPECT_EQ(utf16ToGbk(H("2D 4E")), H("D6 D0"));
  EXPECT_EQ(utf16ToGbk(H("3D D8 00 DE")), kEmoji) << "a character outside GBK keeps its GB18030 form";
  EXPECT_EQ(utf16ToGbk(H("3D D8 41 00")), "?A") << "an unpaired surrogate becomes ?";
  // a + combining macron is the pinyin letter GBK has as A8 A1.
  EXPECT_EQ(utf16ToGbk(H("61 00 04 03")), H("A8 A1"));
  EXPECT_EQ(gbkToUtf16(kEmoji), H("3D D8 00 DE 00 00"));
}

TEST(TextConversions, ConvertText) {
  EXPECT_EQ(convertText("\xE4\xB8\xAD", kCodePageUtf8, kCodePageGbk), H("D6 D0"));
  EXPECT_EQ(convertText(H("D6 D0"), kCodePageGbk, kCodePageUtf8), "\xE4\xB8\xAD");
  EXPECT_EQ(convertText("\xE4\xB8\xAD"), H("D6 D0")) << "defaults are UTF-8 to ANSI (GBK)";
  // An unknown code page gives "", while a byte that does not decode becomes "?".
  EXPECT_EQ(convertText("abc", 12345, kCodePageGbk), "") << "unknown code page";
  EXPECT_EQ(convertText("a\xFF"
                        "b",
                        kCodePageUtf8, kCodePageGbk),
            "a?b")
      << "invalid input never crashes";
  EXPECT_EQ(utf8BytesToGbk(H("E4 B8 AD")), H("D6 D0"));
  EXPECT_EQ(utf8BytesToGbk(""), "");
}

TEST(TextUrlEncode, Table) {
  EXPECT_EQ(urlEncodeUtf8("a b&c=" + G("中")), "a b&c=%E4%B8%AD");
  EXPECT_EQ(urlEncodeUtf8("~"), "%7E");
  EXPECT_EQ(urlEncodeUtf8("z"), "z");
  // Passing false as the second argument encodes letters too ("ab" gives "%61%62"); passing true
  // keeps letters, "-" and ".", but encodes "_" and "~"; the third argument selects UTF-8 over GBK
  // bytes.
  EXPECT_EQ(urlEncode("a b", true, false), "a%20b");
  EXPECT_EQ(urlEncode("-._~", true, false), "-.%5F%7E");
  EXPECT_EQ(urlEncode("ab", false, false), "%61%62");
  EXPECT_EQ(urlEncode(G("中"), true, true), "%E4%B8%AD");
  EXPECT_EQ(urlEncode(G("中"), true, false), "%D6%D0");
  EXPECT_EQ(urlEncode("", true, true), "");
}

TEST(TextReplaceMany, Table) {
  EXPECT_EQ(replaceMany("a b a b", std::nullopt, 1, false, {{"a", "x"}, {"b", "y"}}), "x y x y");
  // The second argument limits each pair to one replacement, and the third is the start: 2 skips
  // the first "a" in "a a a".
  EXPECT_EQ(replaceMany("a a", 1, 1, false, {{"a", "x"}}), "x a");
  EXPECT_EQ(replaceMany("A a", std::nullopt, 1, false, {{"a", "x"}}), "x x") << "ignores case by default";
  EXPECT_EQ(replaceMany("A a", std::nullopt, 1, true, {{"a", "x"}}), "A x");
  EXPECT_EQ(replaceMany("abc", std::nullopt, 1, false, {{"", "x"}}), "abc");
  // Pairs apply in order to the previous result, so "a" becomes "b" and then "c".
  EXPECT_EQ(replaceMany("aXa", std::nullopt, 0, false, {{"a", "b"}, {"b", "c"}}), "cXc")
      << "each pair on the previous result";
  EXPECT_EQ(replaceMany("a a a", std::nullopt, 2, false, {{"a", "x"}}), "a x x");
}

TEST(TextCount, Table) {
  // Occurrences do not overlap, so "aa" in "aaaa" counts 2; the third argument makes the count
  // case-sensitive.
  EXPECT_EQ(countOccurrences("aaaa", "aa"), 2);
  EXPECT_EQ(countOccurrences("", "a"), 0);
  EXPECT_EQ(countOccurrences("abc", ""), 0);
  EXPECT_EQ(countOccurrences("aAa", "a"), 3);
  EXPECT_EQ(countOccurrences("aAa", "a", true), 2);
  EXPECT_EQ(countOccurrences(kTrailA + kTrailA + "a", "a"), 1);
  EXPECT_EQ(countOccurrences(G("一二\r\n三\r\n"), "\r\n"), 2);
}

TEST(TextCookies, MergeCookieJar) {
  Text jar = "a=1; b=2", received = "b=3; c=deleted";
  // Received cookies come first, then the stored ones they do not replace; "c=deleted" is dropped;
  // the jar is updated in place, and the received text is rewritten without spaces after ";".
  EXPECT_EQ(mergeCookieJar(jar, received), "b=3; a=1");
  EXPECT_EQ(jar, "b=3; a=1");
  EXPECT_EQ(received, "b=3;c=deleted");

  jar = "y=2";
  received = "x=1; x=1";
  // The repeated "x=1" is kept once.
  EXPECT_EQ(mergeCookieJar(jar, received), "x=1; y=2");

  struct Case {
    const char* name;
    std::string jar, received, expected;
  };
  const Case cases[] = {
      {"both empty", "", "", ""},
      {"nothing received", "a=1", "", "a=1"},
      {"nothing stored", "", "b=3; ", "b=3"},
      {"trailing semicolons", "a=1;", "b=2;", "b=2; a=1"},
  };
  for (const auto& c : cases) {
    jar = c.jar;
    received = c.received;
    EXPECT_EQ(mergeCookieJar(jar, received), c.expected) << c.name;
    EXPECT_EQ(jar, c.expected) << c.name;
  }
}

TEST(TextSearchHelpers, EqualIgnoreCase) {
  EXPECT_TRUE(equalIgnoreCase("Section", "sECTION"));
  EXPECT_FALSE(equalIgnoreCase(kTrailA, kTrailUpperA));
  // Only ASCII letters fold: the trail byte of the double-byte character stays upper case.
  EXPECT_EQ(foldAsciiCase("AB" + kTrailUpperA), "ab" + kTrailUpperA);
}

// Emoji-dense text has long stretches without a byte that always stands alone, and its
// four-byte forms hold ASCII digits: every search must still agree with walking the
// characters one by one from the start.
TEST(TextFind, AgreesWithACharacterWalkOnEmojiDenseText) {
  const std::string pieces[] = {kEmoji, H("95 32 82 36"), "9", "6", "a", "A", kTrailA, kTrailUpperA, G("中"), "\r\n"};
  const std::string patterns[] = {"9", "96", "a", "A", kEmoji, G("中"), H("39 FC"), "\r\n9"};
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 40);
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    std::vector<bool> boundary(text.size() + 1, false);
    // Marks every character start by stepping gbkCharLength from byte 0, plus the end, so the
    // reference never depends on the search's own resynchronisation.
    for (size_t i = 0; i < text.size(); i += gbkCharLength(text, i)) boundary[i] = true;
    boundary[text.size()] = true;
    for (const std::string& pattern : patterns) {
      for (bool ignoreCase : {false, true}) {
        int expectedCount = 0, expectedFirst = -1;
        // A hit needs both ends on boundaries and skips past itself, so the reference counts
        // non-overlapping hits as countOccurrences does.
        for (size_t p = 0; p + pattern.size() <= text.size();) {
          bool hit = boundary[p] && boundary[p + pattern.size()] &&
                     (ignoreCase ? equalIgnoreCase(text.substr(p, pattern.size()), pattern)
                                 : text.compare(p, pattern.size(), pattern) == 0);
          if (hit) {
            if (expectedFirst < 0) expectedFirst = static_cast<int>(p) + 1;
            ++expectedCount;
            p += pattern.size();
          } else {
            ++p;
          }
        }
        const std::string what = testing::PrintToString(text) + " / " + testing::PrintToString(pattern);
        // countOccurrences takes case sensitivity, the opposite of ignoreCase.
        ASSERT_EQ(countOccurrences(text, pattern, !ignoreCase), expectedCount) << what;
        ASSERT_EQ(find(text, pattern, 1, ignoreCase), expectedFirst) << what;
      }
    }
  }
}

}  // namespace
}  // namespace mofa
