/*
 * Checks the text transforms on their own by comparing the byte strings they return. Most tests
 * pass a table of named cases to expectAll with one transform, and the cases keep returning to the
 * same edges: only CR directly followed by LF is a line break, trail bytes of two-byte characters
 * can look like ASCII or like half of a full-width space, and four-byte characters outside GBK
 * must pass through whole. Find-and-replace input is split into search and replacement first and
 * then applied, and the count tests check the status text built from byte and line counts.
 */
#include "editor/text_transforms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// "　" in GBK, and a character outside GBK (😀, GB18030 94 39 FC 36) whose second and fourth
// bytes are the digits 9 and 6.
const std::string kFullSpace = H("A1 A1");
const std::string kEmoji = H("94 39 FC 36");

struct Case {
  const char* name;
  std::string input, expected;
};

void expectAll(const std::vector<Case>& cases, Text (*transform)(std::string_view)) {
  for (const Case& c : cases) EXPECT_EQ(U(transform(c.input)), U(c.expected)) << c.name;
}

// Four spaces follow every CR LF, the trailing one included, so even an empty text after the last
// break gets them.
TEST(IndentFirstLines, FourSpacesAfterEveryLineBreak) {
  expectAll(
      {
          {"every later line, the trailing break too", G("甲\r\n乙\r\n"), G("甲\r\n    乙\r\n    ")},
          {"a single line gets nothing", G("只有一行"), G("只有一行")},
          {"empty document", "", ""},
          {"empty and indented lines too", G("甲\r\n\r\n    乙"), G("甲\r\n    \r\n        乙")},
          {"a lone LF is no line break", "a\nb\rc", "a\nb\rc"},
      },
      indentFirstLines);
}

TEST(InsertBlankLines, DoublesEveryLineBreak) {
  expectAll(
      {
          {"one becomes two", G("甲\r\n乙"), G("甲\r\n\r\n乙")},
          {"two become four", G("甲\r\n\r\n乙"), G("甲\r\n\r\n\r\n\r\n乙")},
          {"lone CR and LF untouched", "a\nb\r", "a\nb\r"},
      },
      insertBlankLines);
}

// A line of at most one byte before trimming is dropped, while longer lines are trimmed of half-
// and full-width spaces at both ends and kept even if that leaves them empty, so two spaces become
// an empty line but one space disappears. Every kept line, the last included, ends with CR LF.
TEST(TrimAllLines, TrimsBothSpaceWidthsAndDropsShortLines) {
  expectAll(
      {
          {"title, empty line, single letter, text with full-width space", G("  标题\r\n\r\na\r\n正文") + kFullSpace,
           G("标题\r\n正文\r\n")},
          {"CR LF at the end gives no extra line", G("标题\r\n"), G("标题\r\n")},
          {"a line of two spaces becomes empty", G("甲\r\n  \r\n乙"), G("甲\r\n\r\n乙\r\n")},
          {"a line of one space is dropped", G("甲\r\n \r\n乙"), G("甲\r\n乙\r\n")},
          {"a line of one full-width space becomes empty", G("甲\r\n") + kFullSpace + G("\r\n乙"),
           G("甲\r\n\r\n乙\r\n")},
          {"a single Chinese character is two bytes and stays", G("一\r\n二"), G("一\r\n二\r\n")},
          {"mixed widths on both sides", kFullSpace + " " + kFullSpace + G("Win10 系统 ") + kFullSpace + " ",
           G("Win10 系统\r\n")},
          {"spaces inside a line stay", G(" 甲 乙 "), G("甲 乙\r\n")},
          {"tabs are not spaces", "\tab\t", "\tab\t\r\n"},
          {"empty document", "", ""},
          {"a lone LF does not end a line", " a\nb ", "a\nb\r\n"},
          {"outside GBK, before a full-width space", kEmoji + kFullSpace, kEmoji + "\r\n"},
          // 啊 is B0 A1; followed by a stray A1 byte the line ends in A1 A1, which is not a
          // full-width space there: taking it off would cut 啊 in two.
          {"A1 A1 straddling a character is no space", H("B0 A1 A1"), H("B0 A1 A1 0D 0A")},
      },
      trimAllLines);
}

// Kept lines are written unchanged with CR LF after each, so in the single-letter case the final
// d, one byte without a break, goes as well.
TEST(DeleteBlankLines, DropsLinesOfAtMostOneByte) {
  expectAll(
      {
          {"two spaces stay, one space goes", G("甲\r\n  \r\n \r\n乙"), G("甲\r\n  \r\n乙\r\n")},
          {"a full-width space is two bytes and stays", G("甲\r\n") + kFullSpace + G("\r\n\r\n乙"),
           G("甲\r\n") + kFullSpace + G("\r\n乙\r\n")},
          {"a single letter goes like an empty line", "a\r\nbc\r\n\r\nd", "bc\r\n"},
          {"lines kept unchanged, CR LF at the end", G("  甲 \r\n乙\r\n"), G("  甲 \r\n乙\r\n")},
          {"only blank lines", "\r\n\r\n\r\n", ""},
      },
      deleteBlankLines);
}

// Matching is case-sensitive and only at character starts, and an empty text to delete leaves the
// input as it is.
TEST(DeleteAllOccurrences, RemovesEveryOccurrenceAtCharacterBoundaries) {
  EXPECT_EQ(U(deleteAllOccurrences(G("我的书的"), G("的"))), "我书");
  EXPECT_EQ(U(deleteAllOccurrences(G("我的书"), "")), "我的书");
  EXPECT_EQ(deleteAllOccurrences("aAa", "a"), "A");
  // 乤 is 81 61: its trail byte is the letter a, which must not be taken for one.
  EXPECT_EQ(deleteAllOccurrences(H("81 61") + "a", "a"), H("81 61"));
}

TEST(JoinLines, RemovesEveryLineBreak) {
  EXPECT_EQ(U(joinLines(G("甲\r\n乙 \r\n丙"))), "甲乙 丙");
  EXPECT_EQ(joinLines("a\nb\r\n"), "a\nb");
}

// Only the first half-width space splits; without one the search text is empty and the whole input
// becomes the replacement.
TEST(FindAndReplace, SplitsTheInputAtTheFirstHalfWidthSpace) {
  struct SplitCase {
    const char* name;
    std::string input, searched, replacement;
  };
  const std::vector<SplitCase> cases = {
      {"search and replacement", G("电脑 计算机"), G("电脑"), G("计算机")},
      {"further spaces belong to the replacement", "a b c", "a", "b c"},
      {"no space: all replacement", G("电脑"), "", G("电脑")},
      {"leading space: empty search", G(" 电脑"), "", G("电脑")},
      {"trailing space: empty replacement", G("电脑 "), G("电脑"), ""},
      {"a full-width space does not split", G("电脑") + kFullSpace + G("计算机"), "",
       G("电脑") + kFullSpace + G("计算机")},
      {"empty input", "", "", ""},
  };
  for (const auto& c : cases) {
    FindReplaceInput in = splitFindReplaceInput(c.input);
    EXPECT_EQ(U(in.searched), U(c.searched)) << c.name;
    EXPECT_EQ(U(in.replacement), U(c.replacement)) << c.name;
  }
}

TEST(FindAndReplace, ReplacesExactlyWithoutRescanning) {
  const std::string text = G("电脑和电脑，Aa");
  struct ReplaceCase {
    const char* name;
    std::string input, expected;
  };
  const std::vector<ReplaceCase> cases = {
      {"every occurrence", G("电脑 计算机"), G("计算机和计算机，Aa")},
      {"case-sensitive", "a b c", G("电脑和电脑，Ab c")},
      {"one word changes nothing", G("电脑"), text},
      {"leading space changes nothing", G(" 电脑"), text},
      {"trailing space deletes", G("电脑 "), G("和，Aa")},
      {"replacement holding the search text is not searched again", G("电脑 电脑电脑"), G("电脑电脑和电脑电脑，Aa")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U(findAndReplace(text, splitFindReplaceInput(c.input))), U(c.expected)) << c.name;
  // Matches are taken left to right without overlap and the output is not searched again: aa at
  // the start becomes b, and the last a alone is too short to match.
  EXPECT_EQ(findAndReplace("aaa", {"aa", "b"}), "ba");
  EXPECT_EQ(findAndReplace(H("81 61") + "a", {"a", "b"}), H("81 61") + "b");
}

TEST(WidthConversion, ToHalfWidth) {
  expectAll(
      {
          {"letters, digits and the full-width space", G("ＡＢ１　２"), "AB1 2"},
          {"dollar and tilde live in row A1 of GBK", G("＄～"), "$~"},
          {"yen and macron are not ASCII forms", G("￥５￣"), G("￥") + "5" + G("￣")},
          {"Chinese, line breaks and CJK punctuation unchanged", G("中文、。「」\r\n"), G("中文、。「」\r\n")},
          {"the full-width comma is an ASCII form", G("甲，乙"), G("甲") + "," + G("乙")},
          // 埃林 is B0 A3 C1 D6: the bytes A3 C1 (Ａ) straddle the two characters.
          {"no match across characters", G("埃林"), G("埃林")},
          {"outside GBK unchanged", kEmoji + G("！"), kEmoji + "!"},
          {"half-width text unchanged", "abc 1", "abc 1"},
      },
      toHalfWidth);
}

TEST(WidthConversion, ToFullWidth) {
  expectAll(
      {
          {"letter and digit", "a1", G("ａ１")},
          {"space becomes the full-width space", "a b", G("ａ　ｂ")},
          {"dollar and tilde", "$~", G("＄～")},
          {"line breaks and tabs unchanged", "\r\n\t", "\r\n\t"},
          // 丂 is 81 40 and 乤 81 61: their trail bytes are @ and a.
          {"trail bytes that look like ASCII", G("丂") + H("81 61") + "@", G("丂") + H("81 61") + G("＠")},
          // The four-byte form of 😀 holds the bytes 9 and 6.
          {"outside GBK unchanged", kEmoji + "9", kEmoji + G("９")},
          {"Chinese mixed with ASCII", G("第1章 Win"), G("第１章　Ｗｉｎ")},
      },
      toFullWidth);
}

TEST(WidthConversion, EveryPrintableAsciiCharacterRoundTrips) {
  std::string ascii;
  // Builds every printable ASCII character from space to tilde; stopping below 0x7F leaves out
  // DEL.
  for (char c = 0x20; c < 0x7F; ++c) ascii.push_back(c);
  Text full = toFullWidth(ascii);
  // Each ASCII character becomes exactly two bytes, and the first, the space, becomes the
  // full-width space.
  EXPECT_EQ(full.size(), ascii.size() * 2);
  EXPECT_EQ(U(full).substr(0, 3), "　");
  EXPECT_EQ(toHalfWidth(full), ascii);
}

TEST(Count, StatusTextOfADocument) {
  struct CountCase {
    const char* name;
    std::string document;
    const char* expected;
  };
  // The character count is in bytes: three Chinese characters take six, the CR LF two and abc
  // three, giving 11; lines are CR LF pairs plus one, so an empty document has one line. The
  // literal is split after \xFF because the hex escape would otherwise run on into cd; each stray
  // byte counts one, so ab, the stray byte, cd, CR LF and the last byte give 2+1+2+2+1 = 8.
  const std::vector<CountCase> cases = {
      {"Chinese and ASCII", G("一二三\r\nabc"), "字数/行数统计结果：\r\n\r\n  字数： 11\r\n  行数： 2"},
      {"empty document", "", "字数/行数统计结果：\r\n\r\n  字数： 0\r\n  行数： 1"},
      {"CR LF at the end starts a line", "a\r\n\r\n", "字数/行数统计结果：\r\n\r\n  字数： 5\r\n  行数： 3"},
      {"lone CR and LF are no lines", "a\rb\nc", "字数/行数统计结果：\r\n\r\n  字数： 5\r\n  行数： 1"},
      {"outside GBK counts four bytes", kEmoji, "字数/行数统计结果：\r\n\r\n  字数： 4\r\n  行数： 1"},
      {"a byte that is not text counts one",
       decodeFileBytes("ab\xFF"
                       "cd\r\n\xD6")
           .text,
       "字数/行数统计结果：\r\n\r\n  字数： 8\r\n  行数： 2"},
      {"a file of one stray byte", decodeFileBytes("\xFF").text, "字数/行数统计结果：\r\n\r\n  字数： 1\r\n  行数： 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(U(documentCountText(c.document)), c.expected) << c.name;
  // Only the middle CR LF pair counts; the lone CR before it and the LF after it do not, giving 1
  // + 1 = 2.
  EXPECT_EQ(countLines("\r\r\n\n"), 2u);
}

}  // namespace
}  // namespace mofa
