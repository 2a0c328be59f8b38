/*
 * Tests the forbidden-word tool: parseForbiddenWordList reads a UTF-8 list into words with
 * optional suggestions and exceptions, ForbiddenWordMatcher finds occurrences in GBK text, and
 * placesOf, forbiddenWordRows, boxRangesOf and replaceWithSuggestions turn those occurrences into
 * line/column places, per-word rows, edit-box ranges and replaced text. loadForbiddenWordList is
 * tested for writing the default list on first use and for failing without touching the file. The
 * matcher is checked on hand-written cases about GBK character boundaries and against a
 * brute-force search over random texts.
 */
#include "tools/forbidden_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::TempDir;
using test::U;

// A parse error fails the calling test but the parsed list is still returned, so the test goes on.
ForbiddenWordList listOf(std::string_view utf8) {
  ParsedWordList p = parseForbiddenWordList(utf8);
  EXPECT_TRUE(p.error.empty()) << p.error;
  return p.list;
}

// Each found occurrence as "word@line:column".
std::vector<std::string> found(std::string_view listText, std::string_view gbkText) {
  const ForbiddenWordList list = listOf(listText);
  const std::vector<ForbiddenOccurrence> occurrences = ForbiddenWordMatcher(list).find(gbkText);
  // placesOf gives one place per occurrence, in the same order.
  const std::vector<TextPlace> places = placesOf(gbkText, occurrences);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    // Each occurrence's bytes must equal its word, so a match never splits or overruns a
    // character.
    EXPECT_EQ(gbkText.substr(occurrences[i].position, occurrences[i].length), list.words[occurrences[i].word].word);
    out.push_back(U(list.words[occurrences[i].word].word) + "@" + std::to_string(places[i].line) + ":" +
                  std::to_string(places[i].column));
  }
  return out;
}

// The cases show that a BOM is skipped, CRLF and LF both end lines, spaces around a word and
// around "=" are trimmed, "#" starts a comment even after an entry, blank lines are skipped, "!"
// marks an exception, and an empty suggestion leaves the word without one.
TEST(ParseForbiddenWordList, EntriesSuggestionsExceptionsAndComments) {
  ParsedWordList p = parseForbiddenWordList(
      "\xEF\xBB\xBF# 注释\r\n"
      "最佳=较好\r\n"
      "  国家级  \n"
      "100% = 百分之九十九 # 行末注释\n"
      "\n"
      "!第一次\n"
      "最佳=别的\n"  // listed twice: the first entry stays
      "=较好\n"
      "!\n"
      "第一=\n");
  ASSERT_TRUE(p.error.empty());
  ASSERT_EQ(p.list.words.size(), 4u);
  EXPECT_EQ(U(p.list.words[0].word), "最佳");
  EXPECT_EQ(U(p.list.words[0].suggestion), "较好");
  EXPECT_EQ(U(p.list.words[1].word), "国家级");
  EXPECT_EQ(p.list.words[1].suggestion, "");
  EXPECT_EQ(U(p.list.words[2].word), "100%");
  EXPECT_EQ(U(p.list.words[2].suggestion), "百分之九十九");
  EXPECT_EQ(U(p.list.words[3].word), "第一");
  EXPECT_EQ(p.list.words[3].suggestion, "");
  ASSERT_EQ(p.list.exceptions.size(), 1u);
  EXPECT_EQ(U(p.list.exceptions[0]), "第一次");
  EXPECT_EQ(p.problems, (std::vector<std::string>{"第 8 行：“=”前没有词", "第 9 行：“!”后没有短语"}));
}

TEST(ParseForbiddenWordList, TextThatIsNotUtf8IsRefusedWhole) {
  // One bad encoding refuses the whole list rather than only the lines that fail.
  ParsedWordList p = parseForbiddenWordList(G("最佳=较好\n"));  // GBK bytes
  EXPECT_EQ(p.error, "不是 UTF-8 文本");
  EXPECT_TRUE(p.list.words.empty());
}

TEST(ParseForbiddenWordList, TheDefaultListNamesClaimsAndSparesOrdinaryWords) {
  ParsedWordList p = parseForbiddenWordList(defaultForbiddenWordListText());
  EXPECT_TRUE(p.error.empty());
  EXPECT_TRUE(p.problems.empty());
  EXPECT_GE(p.list.words.size(), 30u);
  // A Chinese character is three bytes in UTF-8, so every default word must be longer than one
  // such character.
  for (const ForbiddenWord& w : p.list.words) EXPECT_GT(U(w.word).size(), 3u) << U(w.word) << " is a single character";
  EXPECT_EQ(found(defaultForbiddenWordListText(), G("最近第一次用，最好不要错过。")), std::vector<std::string>{});
  // Columns count the full-width comma as one character, so 最佳 is at 6 and 100% is at 11.
  EXPECT_EQ(found(defaultForbiddenWordListText(), G("全网第一，最佳选择，100%有效")),
            (std::vector<std::string>{"第一@1:3", "最佳@1:6", "100%@1:11"}));
}

struct MatchCase {
  const char* name;
  const char* list;
  std::string text;  // GBK
  std::vector<std::string> expected;
};

TEST(ForbiddenWordMatcher, FindsWordsOnCharacterBoundaries) {
  const std::string emoji = H("94 39 FC 36");    // 😀, its second byte is the digit "9"
  const std::string digits = H("81 30 81 30");   // the first four-byte character: bytes "0" in it
  const std::string notText = H("84 32 A4 31");  // a kept stray byte 0xFF: a unit that is not text
  // Together the cases fix the rules: the longest word at a place wins, the leftmost of
  // overlapping matches wins and blocks any match starting inside it, an exception hides a word it
  // fully covers wherever it starts, and matches begin and end only on GBK character boundaries,
  // so ASCII-valued bytes inside a character never match.
  const MatchCase cases[] = {
      {"plain", "最佳\n", G("这是最佳的"), {"最佳@1:3"}},
      {"every occurrence", "最佳\n", G("最佳最佳"), {"最佳@1:1", "最佳@1:3"}},
      {"longest at one place wins", "世界级\n世界级水平\n", G("世界级水平和世界级"), {"世界级水平@1:1", "世界级@1:7"}},
      {"leftmost of overlapping words wins", "顶级\n级品\n", G("顶级品，级品"), {"顶级@1:1", "级品@1:5"}},
      {"a word inside a longer found word is not counted twice", "国家级\n家级\n", G("国家级"), {"国家级@1:1"}},
      {"exception covers the word", "第一\n!第一次\n", G("第一次第一"), {"第一@1:4"}},
      {"exception beginning before the word", "一流\n!第一流\n", G("第一流，一流"), {"一流@1:5"}},
      {"exception that does not cover the word", "第一\n!一次\n", G("第一次"), {"第一@1:1"}},
      {"never inside a double-byte character",
       "\xE6\xB6\x8C\n",  // 涌 = D3 BF
       G("佑客") /* D3 D3 BF CD: D3 BF straddles two characters */,
       {}},
      {"ascii inside a double-byte character", "@\n", G("丂") /* 81 40 */ + "@", {"@@1:2"}},
      {"digits inside four-byte characters", "9\n0\n", emoji + digits + "9", {"9@1:3"}},
      {"next to bytes that are not text", "最佳\n", notText + G("最佳") + notText + "\xFF", {"最佳@1:2"}},
      {"word at line ends and lines",
       "最佳\n",
       G("甲最佳\r\n最佳\r\n\r\n乙最佳"),
       {"最佳@1:2", "最佳@2:1", "最佳@4:2"}},
      {"lone CR and LF end lines too", "最佳\n", G("甲\n乙\r最佳"), {"最佳@3:1"}},
      {"columns count characters", "最佳\n", G("a") + emoji + G("中最佳"), {"最佳@1:4"}},
      {"case is exact", "VIP\n", "vip VIP", {"VIP@1:5"}},
      {"word at the very end", "100%\n", "2100%", {"100%@1:2"}},
  };
  for (const MatchCase& c : cases) EXPECT_EQ(found(c.list, c.text), c.expected) << c.name;
}

// The scan skips the places where no word can begin; it must find exactly what looking at
// every character boundary finds. Random texts of Chinese characters, emoji, four-byte forms
// with digit bytes, stray bytes, ASCII and line breaks, against random lists (short words,
// words sharing their first bytes, exceptions).
TEST(ForbiddenWordMatcher, FindsWhatLookingEverywhereFinds) {
  const std::vector<std::string> pieces = {
      G("最"), G("佳"), G("第"), G("一"), G("次"),          G("佑"),          G("客"), G("涌"), "a",     "1",
      "0",     "%",     " ",     "\r\n",  H("94 39 FC 36"), H("81 30 81 30"), "\xFF",  "\x81",  G("丂"), "@"};
  const std::size_t wordPieces = pieces.size() - 4;  // no stray bytes or line breaks in words
  // The fixed seed replays the same 400 rounds on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(42);
  // Uniform in [0, n-1]; n must not be zero.
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int round = 0; round < 400; ++round) {
    ForbiddenWordList list;
    // Between 1 and 12 words, and three more strings that become exceptions; duplicates are
    // dropped, so the list may hold fewer words.
    const std::size_t words = 1 + pick(12);
    for (std::size_t w = 0; w < words + 3; ++w) {
      std::string word;
      for (std::size_t n = 1 + pick(3); n > 0; --n) {
        std::size_t i = pick(wordPieces);
        // The space and the line break lie within the first wordPieces entries, so they are
        // replaced by the first piece here.
        if (pieces[i] == "\r\n" || pieces[i] == " ") i = 0;
        word += pieces[i];
      }
      // Every other round lists only words of four bytes or more, which the scan filters
      // differently.
      if (round % 2 == 1)
        while (word.size() < 4) word += G("佳");
      if (w < words) {
        bool seen = false;
        for (const ForbiddenWord& x : list.words) seen = seen || x.word == word;
        if (!seen) list.words.push_back({word, ""});
      } else {
        // An exception that is also a word counts as the word; keep the two apart here.
        const std::string exception = word + pieces[pick(wordPieces)];
        bool isWord = false;
        for (const ForbiddenWord& x : list.words) isWord = isWord || x.word == exception;
        if (!isWord) list.exceptions.push_back(exception);
      }
    }
    std::string text;
    // Up to 299 pieces, so the text may be empty.
    for (std::size_t n = pick(300); n > 0; --n) text += pieces[pick(pieces.size())];

    // Every word and exception at every character boundary, ending on one.
    std::vector<bool> boundary(text.size() + 1, false);
    // gbkCharLength steps from one character start to the next; the end of the text counts as a
    // boundary as well.
    for (std::size_t i = 0; i < text.size(); i += gbkCharLength(text, i)) boundary[i] = true;
    boundary[text.size()] = true;
    std::vector<ForbiddenOccurrence> all, covers;
    for (std::size_t b = 0; b < text.size(); ++b) {
      if (!boundary[b]) continue;
      for (std::size_t w = 0; w < list.words.size(); ++w) {
        const Text& word = list.words[w].word;
        if (text.compare(b, word.size(), word) == 0 && b + word.size() <= text.size() && boundary[b + word.size()])
          all.push_back({b, word.size(), w});
      }
      for (const Text& e : list.exceptions)
        if (text.compare(b, e.size(), e) == 0 && b + e.size() <= text.size() && boundary[b + e.size()])
          covers.push_back({b, e.size(), 0});
    }
    // By position, and by longer first at the same position, so the longest word at a place is
    // taken first.
    std::sort(all.begin(), all.end(), [](const ForbiddenOccurrence& x, const ForbiddenOccurrence& y) {
      return x.position != y.position ? x.position < y.position : x.length > y.length;
    });
    std::vector<ForbiddenOccurrence> expected;
    std::size_t end = 0;
    for (const ForbiddenOccurrence& o : all) {
      bool covered = false;
      for (const ForbiddenOccurrence& c : covers)
        covered = covered || (c.position <= o.position && c.position + c.length >= o.position + o.length);
      // Greedy, left to right: for 顶级品, 顶级 at byte 0 is taken and ends at 4, so 级品 at byte 2 is
      // skipped as starting before end.
      if (covered || o.position < end) continue;
      expected.push_back(o);
      end = o.position + o.length;
    }
    // The matcher must return exactly this list, in this order.
    ASSERT_EQ(ForbiddenWordMatcher(list).find(text), expected) << "round " << round;
  }
}

TEST(ForbiddenWordMatcher, ManyWordsSharingPrefixesAndSuffixes) {
  std::string list;
  // 300 words, 最0级 to 最299级, all sharing 最 and 级, plus the bare 级.
  for (int i = 0; i < 300; ++i) list += "最" + std::to_string(i) + "级\n";
  list += "级\n";
  const std::vector<std::string> got = found(list, G("最12级最7级 级"));
  // 最12级 is four characters, so 最7级 starts at column 5 and the lone 级 at 9, after the space at 8;
  // the 级 inside the longer matches is not reported.
  EXPECT_EQ(got, (std::vector<std::string>{"最12级@1:1", "最7级@1:5", "级@1:9"}));
}

TEST(ForbiddenWordRows, OneRowPerWordWithItsLines) {
  const ForbiddenWordList list = listOf("最佳=较好\n第一\n");
  const Text text = G("第一\r\n最佳 最佳\r\n第一最佳");
  const auto occurrences = ForbiddenWordMatcher(list).find(text);
  const auto rows = forbiddenWordRows(occurrences, placesOf(text, occurrences));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(U(list.words[rows[0].word].word), "第一");
  EXPECT_EQ(rows[0].occurrences.size(), 2u);
  EXPECT_EQ(rows[0].lines, (std::vector<int>{1, 3}));
  EXPECT_EQ(U(list.words[rows[1].word].word), "最佳");
  EXPECT_EQ(rows[1].occurrences.size(), 3u);
  EXPECT_EQ(rows[1].lines, (std::vector<int>{2, 3}));
}

// Ranges are in edit-box characters, not GBK bytes, and are half-open: the two-character word
// starting at 4 ends at 6.
TEST(ForbiddenWordRanges, BoxCharactersCountBreaksOnceAndEmojiTwice) {
  const ForbiddenWordList list = listOf("最佳\n");
  const Text text = G("a\r\n") + H("94 39 FC 36") + G("最佳");
  const auto ranges = boxRangesOf(text, ForbiddenWordMatcher(list).find(text));
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].start, 4);  // a, break, two units of the emoji
  EXPECT_EQ(ranges[0].end, 6);
}

TEST(ReplaceWithSuggestions, ReplacesOnlyWordsWithASuggestion) {
  const ForbiddenWordList list = listOf("最佳=较好\n国家级\n第一=领先\n!第一次\n");
  const Text text = G("最佳的国家级产品，第一次就第一。") + H("94 39 FC 36");
  const Text out = replaceWithSuggestions(text, ForbiddenWordMatcher(list).find(text), list);
  // 国家级 has no suggestion and 第一 inside the exception 第一次 is not an occurrence, so both stay; the
  // trailing emoji passes through byte for byte.
  EXPECT_EQ(out, G("较好的国家级产品，第一次就领先。") + H("94 39 FC 36"));
}

TEST(LoadForbiddenWordList, WritesTheDefaultListOnFirstUseOnly) {
  TempDir dir;
  const std::string path = dir.file("违禁词.txt");
  // With the file missing and the last argument true, the default list is written to the path and
  // served.
  LoadedWordList l = loadForbiddenWordList(realFileSystem(), path, true);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_EQ(readFileBytes(path), std::string(defaultForbiddenWordListText()));

  ASSERT_TRUE(writeFileAtomic(path, "自家词=换个说法\n").ok());
  // An existing file is read as it is and not overwritten with the default.
  l = loadForbiddenWordList(realFileSystem(), path, true);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.list.words.size(), 1u);
  EXPECT_EQ(readFileBytes(path), "自家词=换个说法\n");
}

TEST(LoadForbiddenWordList, ADefaultThatCannotBeWrittenStillServes) {
  TempDir dir;
  FakeFileSystem files;
  // Every write fails, yet the load succeeds with the default and no file appears at the path.
  files.failWrites(FakeFileSystem::Fault::PermissionDenied);
  LoadedWordList l = loadForbiddenWordList(files, dir.file("违禁词.txt"), true);
  EXPECT_TRUE(l.ok);
  EXPECT_FALSE(fileExists(dir.file("违禁词.txt")));
}

// A list that cannot serve says why and is left exactly as it was.
TEST(LoadForbiddenWordList, EmptyBrokenOrMissingListsFailClearly) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", "中没有违禁词"},
      {"only comments and exceptions", "# 无\n!第一次\n", "中没有违禁词"},
      {"GBK instead of UTF-8", G("最佳=较好\n"), "不是 UTF-8 文本，请另存为 UTF-8 后再检测"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("list.txt");
    ASSERT_TRUE(writeFileAtomic(path, c.content).ok());
    LoadedWordList l = loadForbiddenWordList(realFileSystem(), path, true);
    EXPECT_FALSE(l.ok) << c.name;
    // Each error names the list's path after 词库, followed by the reason.
    EXPECT_EQ(l.error, "词库 " + path + " " + c.error) << c.name;
    EXPECT_EQ(readFileBytes(path), c.content) << c.name;
  }
  // With the last argument false, a missing file is not replaced by the default: the load fails,
  // and no file is created.
  LoadedWordList missing = loadForbiddenWordList(realFileSystem(), dir.file("none.txt"), false);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "无法读取词库 " + dir.file("none.txt") + "：文件不存在");
  EXPECT_FALSE(fileExists(dir.file("none.txt")));
}

}  // namespace
}  // namespace mofa
