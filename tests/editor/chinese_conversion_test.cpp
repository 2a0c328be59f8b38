/*
 * Tests convertChineseText, the conversion names, and convertChineseCommand. The direction tests
 * use a real OpenCC-backed converter: input text is made GBK with G, and results are made UTF-8
 * with U before comparing. Failures must return ok false with a message and change no text. The
 * command tests pair a FakeEditor with a FakeChineseConverter that has a small phrase table, so
 * selection handling, undo and the error dialog are checked without OpenCC.
 */
#include "editor/chinese_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "editor_fakes.h"
#include "platform/fake_chinese_converter.h"
#include "platform/opencc_chinese_converter.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::FakeEditor;
using test::G;
using test::H;
using test::U;

// The program's converter: OpenCC as Debian installs it (libopencc1.1, libopencc-data).
OpenccChineseConverter& opencc() {
  // Function-local static, constructed on the first call and shared by every test that calls
  // opencc().
  static OpenccChineseConverter converter;
  return converter;
}

struct DirectionCase {
  const char* name;
  ChineseConversion conversion;
  const char* in;
  const char* out;
};

// Phrase-level conversion: the same simplified character becomes different traditional ones
// by the word it stands in (头发 → 頭髮 but 发展 → 發展), and s2twp changes the vocabulary.
TEST(ConvertChineseText, EachDirectionByPhrase) {
  // Both columns are UTF-8 literals: the input goes through G on the way in and the result through
  // U on the way out.
  const DirectionCase cases[] = {
      {"s2t hair vs develop", ChineseConversion::S2T, "头发在发展", "頭髮在發展"},
      {"s2t dry vs do", ChineseConversion::S2T, "干杯后来", "乾杯後來"},
      {"s2t keeps software", ChineseConversion::S2T, "软件", "軟件"},
      {"s2tw forms", ChineseConversion::S2TW, "里面的信息", "裡面的信息"},
      {"s2twp vocabulary", ChineseConversion::S2TWP, "软件和头发，鼠标里面的信息", "軟體和頭髮，滑鼠裡面的資訊"},
      {"s2twp printer", ChineseConversion::S2TWP, "打印机", "印表機"},
      {"s2hk forms", ChineseConversion::S2HK, "里面的头发", "裏面的頭髮"},
      {"t2s", ChineseConversion::T2S, "頭髮乾杯後來", "头发干杯后来"},
      {"tw2s", ChineseConversion::TW2S, "裡面的頭髮", "里面的头发"},
      {"hk2s", ChineseConversion::HK2S, "裏面的頭髮", "里面的头发"},
      {"ascii and line breaks stay", ChineseConversion::S2T, "abc 123\r\n头发\r\n", "abc 123\r\n頭髮\r\n"},
      {"empty", ChineseConversion::T2S, "", ""},
  };
  for (const DirectionCase& c : cases) {
    ChineseTextResult r = convertChineseText(&opencc(), c.conversion, G(c.in));
    ASSERT_TRUE(r.ok) << c.name << ": " << r.error;
    EXPECT_EQ(U(r.text), c.out) << c.name;
  }
}

// The command line converts the files of a batch on several threads with one converter.
TEST(ConvertChineseText, SeveralThreadsAtOnce) {
  // A separate instance, so the four threads share a converter no other test has used.
  OpenccChineseConverter converter;
  std::string text;
  // 2000 copies of one line, each ending in CR LF.
  for (int i = 0; i < 2000; ++i) text += "软件和头发，鼠标里面的信息。\r\n";
  // The single-threaded result is the reference that every threaded result must equal.
  const std::string expected = U(convertChineseText(&converter, ChineseConversion::S2TWP, G(text)).text);
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::string& r : results)
    threads.emplace_back([&] { r = U(convertChineseText(&converter, ChineseConversion::S2TWP, G(text)).text); });
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, expected);
  // The reference must itself be a real s2twp result, so threads that all failed alike cannot
  // pass.
  EXPECT_NE(expected.find("軟體和頭髮，滑鼠裡面的資訊。"), std::string::npos);
}

TEST(ConvertChineseText, NamesRoundTrip) {
  // Each name must parse and map back to the same string through chineseConversionName.
  for (const char* name : {"s2t", "s2tw", "s2twp", "s2hk", "t2s", "tw2s", "hk2s"}) {
    std::optional<ChineseConversion> c = parseChineseConversion(name);
    ASSERT_TRUE(c) << name;
    EXPECT_EQ(chineseConversionName(*c), name);
  }
  EXPECT_FALSE(parseChineseConversion("s2jp"));
  // Names outside the list are rejected, including one with a path prefix.
  EXPECT_FALSE(parseChineseConversion("../s2t"));
}

// A character GBK lacks keeps its four-byte GB18030 form, and a damaged file's bytes that are
// no character stay where they were: saving writes them back unchanged.
TEST(ConvertChineseText, KeepsFourByteCharactersAndBytesThatAreNotText) {
  const std::string emoji = H("94 39 FC 36");  // 😀
  const std::string rare = H("95 32 82 36");   // 𠀀, an ideograph beyond GBK
  ChineseTextResult r = convertChineseText(&opencc(), ChineseConversion::S2T, G("头发") + emoji + rare + G("发展"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.text, G("頭髮") + emoji + rare + G("發展"));

  // A GBK file with a stray byte FF between two phrases.
  const std::string file = G("头发") + "\xFF" + G("后来") + "\r\n";
  // decodeFileBytes counts the stray byte and keeps it in the text. Encoding the result with the
  // recorded encoding and line breaks puts it back between the converted phrases.
  DecodedFile decoded = decodeFileBytes(file);
  ASSERT_EQ(decoded.bytesNotText, 1u);
  r = convertChineseText(&opencc(), ChineseConversion::S2T, decoded.text);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(encodeFileText(r.text, decoded.encoding, decoded.lineBreaks), G("頭髮") + "\xFF" + G("後來") + "\r\n");
}

TEST(ConvertChineseText, FailuresChangeNothing) {
  // A null converter gives ok false with the unavailable message.
  ChineseTextResult r = convertChineseText(nullptr, ChineseConversion::S2T, G("头发"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "简繁转换不可用。");

  // A converter given a library name that cannot be found still returns ok false, with a message
  // naming the packages to install.
  OpenccChineseConverter missing("libopencc-not-here.so.9");
  r = convertChineseText(&missing, ChineseConversion::S2T, G("头发"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error,
            "未找到简繁转换库 OpenCC，请安装 libopencc1.1 libopencc-data（sudo apt install libopencc1.1 "
            "libopencc-data）。");
  // A configuration name shaped like a path is refused.
  EXPECT_FALSE(opencc().convert("../../etc/passwd", "x").ok);
}

struct CommandFixture {
  FakeEditor e;
  FakeChineseConverter converter;
  // Only s2t has phrases. 头发 is listed as a whole, so it maps to 頭髮 rather than character by
  // character.
  CommandFixture() { converter.setPhrases("s2t", {{"头发", "頭髮"}, {"发", "發"}, {"后", "後"}}); }
};

TEST(ConvertChineseCommand, SelectionOnlyOrWholeDocumentAsOneUndoStep) {
  {
    CommandFixture f;
    f.e.box.setContent(G("头发\r\n发后"));
    // Positions count characters with CR LF as one: 头 0, 发 1, the break 2, then 发 at 3.
    f.e.box.setSelectionStart(3);  // 发后 on the second line
    f.e.box.setSelectionLength(2);
    // Only the selection is converted, and one undo restores the whole text.
    convertChineseCommand(f.e.context, &f.converter, ChineseConversion::S2T);
    EXPECT_EQ(U(f.e.box.content()), "头发\r\n發後");
    f.e.box.undo();
    EXPECT_EQ(U(f.e.box.content()), "头发\r\n发后");
  }
  {
    CommandFixture f;
    f.e.box.setContent(G("头发\r\n发后"));
    convertChineseCommand(f.e.context, &f.converter, ChineseConversion::S2T);
    EXPECT_EQ(U(f.e.box.content()), "頭髮\r\n發後");
    // The whole document goes to the converter in a single call.
    EXPECT_EQ(f.converter.calls(), std::vector<std::string>{"s2t"});
    f.e.box.undo();
    EXPECT_EQ(U(f.e.box.content()), "头发\r\n发后");
  }
}

TEST(ConvertChineseCommand, AFailureIsShownAndTheDocumentStays) {
  CommandFixture f;
  // After failWith, each convert call returns that message.
  f.converter.failWith("未找到简繁转换库 OpenCC");
  f.e.box.setContent(G("头发"));
  convertChineseCommand(f.e.context, &f.converter, ChineseConversion::S2T);
  EXPECT_EQ(U(f.e.box.content()), "头发");
  // One message box, carrying the converter's text under a fixed title, and the document is left
  // as it was.
  ASSERT_EQ(f.e.dialogs.messages.size(), 1u);
  EXPECT_EQ(U(f.e.dialogs.messages[0].text), "未找到简繁转换库 OpenCC");
  EXPECT_EQ(U(f.e.dialogs.messages[0].title), "简繁转换");

  // A null converter shows the unavailable message the same way.
  convertChineseCommand(f.e.context, nullptr, ChineseConversion::T2S);
  EXPECT_EQ(U(f.e.dialogs.messages.back().text), "简繁转换不可用。");
}

}  // namespace
}  // namespace mofa
