/*
 * Tests RegexObject over GBK text: matches and groups read back through matchCount, matchText and
 * subMatchText, replace with its "$" forms, rejected patterns, indexes out of range, and copies.
 * Several tests build texts on which a pattern backtracks heavily at many start positions, and
 * check that execute either fails as a whole or keeps every result. plainEngineMatches runs
 * PCRE2's own match loop with the same options to produce the expected results for a random
 * comparison. The last section checks that a stray byte, kept as a lone surrogate, is searched as
 * one character.
 */
#include "text/regex_object.h"

// Must be defined before pcre2.h is included so the unprefixed PCRE2 names map to the 16-bit
// library; plainEngineMatches passes UTF-16 text.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <gtest/gtest.h>
#include <pcre2.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "regex_reference.h"
#include "test_support.h"
#include "text/encoding.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// Match indexes are 1-based and run to matchCount inclusive, so an object with no matches gives an
// empty vector.
std::vector<std::string> allMatches(const RegexObject& re) {
  std::vector<std::string> out;
  for (int i = 1; i <= re.matchCount(); ++i) out.push_back(re.matchText(i));
  return out;
}

// A GBK character whose trail byte is the backslash, and one whose trail byte is "a".
const std::string kTrailBackslash = H("95 5C");
const std::string kTrailA = H("81 61");
const std::string kEmoji = H("94 39 FC 36");  // 😀 in GB18030

TEST(RegexObject, ExecuteTable) {
  struct Case {
    const char* name;
    std::string pattern, text;
    // Every entry below spells out all four flags, so these defaults are never used by the table.
    bool caseSensitive = false, multiline = true, global = true, quote = false;
    std::vector<std::string> matches;
  };
  // Worked cases: "x*" over two Chinese characters gives three empty matches (before each
  // character and at the end), so an empty match steps a whole character, not a byte; "^$" over
  // "a\r\n\r\nb" gives one empty line because each CR LF is a single break.
  const Case cases[] = {
      {"non-ASCII characters, each whole", "[^\\x20-\\x7f]", G("ab中文"), false, true, true, false, {G("中"), G("文")}},
      {"charset across a line break does not match",
       "<meta.+?charset=[^\\w]?([-\\w]+)",
       "<meta http-equiv=Content-Type\r\ncharset=gbk>",
       false,
       true,
       true,
       false,
       {}},
      {"case ignored by default", "b", "ABC", false, true, true, false, {"B"}},
      {"case kept when asked", "b", "ABC", true, true, true, false, {}},
      {"multiline anchors", "^\\w+", "ab\r\ncd\nef", false, true, true, false, {"ab", "cd", "ef"}},
      {"without multiline ^ is the start only", "^\\w+", "ab\r\ncd", false, false, true, false, {"ab"}},
      {"without multiline $ is the very end only", "a$", "a\r\n", false, false, true, false, {}},
      {"dot stops at CR", "a.b", "a\rb", false, true, true, false, {}},
      {"CR LF is one line break", "^$", "a\r\n\r\nb", false, true, true, false, {""}},
      {"not global: first match only", "\\d", "a1b2", false, true, false, false, {"1"}},
      {"quote placeholder",
       G("content=#引号(\\w+)#引号"),
       "content=\"abc\"",
       false,
       true,
       true,
       true,
       {"content=\"abc\""}},
      {"placeholder stays literal unless asked", G("#引号"), "\"", false, true, true, false, {}},
      {"\\u range of Han characters",
       "[\\u4e00-\\u9fa5]+",
       G("ab中文cd字"),
       false,
       true,
       true,
       false,
       {G("中文"), G("字")}},
      {"\\x escape", "\\x41", "zAa", false, true, true, false, {"A", "a"}},
      {"escaped surrogate pair is one character",
       "\\ud83d\\ude00",
       "a" + kEmoji + "b",
       false,
       true,
       true,
       false,
       {kEmoji}},
      {"dot takes a whole non-BMP character",
       "a.b",
       "a" + kEmoji + "b",
       false,
       true,
       true,
       false,
       {"a" + kEmoji + "b"}},
      {"empty matches step one character", "x*", G("中文"), false, true, true, false, {"", "", ""}},
      {"[] matches nothing", "[]", "abc", false, true, true, false, {}},
      {"[^] matches any character, line breaks too", "[^]", "a\r\n", false, true, true, false, {"a", "\r", "\n"}},
      {"\\v is the vertical tab only", "\\v", "a\nb\x0b", false, true, true, false, {"\x0b"}},
      {"unset group backreference matches empty", "(a)?\\1b", "b", false, true, true, false, {"b"}},
      {"\\d is ASCII", "\\d", G("１2"), false, true, true, false, {"2"}},
      {"\\s covers the full-width space", "\\s+", G("a　b"), false, true, true, false, {G("　")}},
      {"\\S outside a class excludes it", "\\S+", G("a　b"), false, true, true, false, {"a", "b"}},
      {"backslash trail byte is not a backslash", "\\\\", kTrailBackslash + "\\", false, true, true, false, {"\\"}},
      {"letter trail byte is not a letter", "a", kTrailA, false, true, true, false, {}},
  };
  for (const auto& c : cases) {
    RegexObject re;
    // ASSERT returns from the whole test at the first case that fails to compile.
    ASSERT_TRUE(re.execute(c.pattern, c.text, c.caseSensitive, c.multiline, c.global, c.quote)) << c.name;
    std::vector<std::string> got = allMatches(re);
    // The size check is an ASSERT so the loop below never indexes past either vector.
    ASSERT_EQ(got.size(), c.matches.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(U(got[i]), U(c.matches[i])) << c.name << " match " << i + 1;
  }
}

// The pattern is lower case while the page is upper case; execute ignores case by default, yet
// group 1 keeps the text's own "UTF-8".
TEST(RegexObject, CharsetOfAPageKeepsItsLetterCase) {
  RegexObject re;
  ASSERT_TRUE(
      re.execute("<meta.+?charset=[^\\w]?([-\\w]+)", "<META http-equiv=Content-Type content=text/html;CHARSET=UTF-8>"));
  EXPECT_EQ(re.matchCount(), 1);
  EXPECT_EQ(re.subMatchCount(), 1);
  EXPECT_EQ(re.subMatchText(1, 1), "UTF-8");
}

// Each run first succeeds with "(a)" so that results exist, then checks that a rejected pattern
// clears all of them: counts, texts and pattern, and replace gives "" instead of the text.
TEST(RegexObject, RejectedPatterns) {
  const char* patterns[] = {"(", "[a", "a{2,1}", "\\ud83d", "*a"};
  for (const char* p : patterns) {
    RegexObject re;
    ASSERT_TRUE(re.execute("(a)", "a"));
    EXPECT_FALSE(re.execute(p, "a")) << p;
    EXPECT_EQ(re.matchCount(), 0) << p;
    EXPECT_EQ(re.subMatchCount(), 0) << p;
    EXPECT_EQ(re.matchText(1), "") << p;
    EXPECT_EQ(re.pattern(), "") << p;
    EXPECT_EQ(re.replace("x"), "") << p;
  }
}

// Forty "a" then "!" make "(a+)+$" try exponentially many splits before failing; execute reports
// failure and keeps no matches.
TEST(RegexObject, RunawayBacktrackingFailsInsteadOfHanging) {
  RegexObject re;
  EXPECT_FALSE(re.execute("(a+)+$", std::string(40, 'a') + "!"));
  EXPECT_EQ(re.matchCount(), 0);
}

// Runs of 21 "a", each closed by "!", over 5,000 characters: "(a+)+$" tries two million ways
// to split a run from its start, and half as many from the next position, each within the
// engine's limit for one start position, so a search bounded only per position runs for
// seconds.
std::string runawayText() {
  // 227 runs of 22 bytes fit (4994 bytes), since a 228th would reach 5016.
  std::string s;
  while (s.size() + 22 <= 5000) s += std::string(21, 'a') + "!";
  return s;
}

// Each pattern stays within the per-position limit at any one start, but the text holds hundreds
// of costly starts, so only a bound on the whole search makes it fail. The prior success checks
// that the failure also clears the pattern.
TEST(RegexObject, SearchCostlyAtManyStartPositionsFailsInsteadOfRunningForSeconds) {
  struct Case {
    const char* name;
    const char* pattern;
  };
  const Case cases[] = {
      {"nested repeat", "(a+)+$"},
      {"alternatives that overlap", "(a|a)+$"},
      {"word characters", "(\\w+)+$"},
      // Patterns whose calls cannot be restarted mid-text share the budget out per position.
      {"with a backtracking verb", "(*MARK:m)(a+)+$"},
      {"with \\G in one branch", "\\Gx|(a+)+$"},
  };
  for (const auto& c : cases) {
    RegexObject re;
    ASSERT_TRUE(re.execute("(a)", "a"));
    EXPECT_FALSE(re.execute(c.pattern, runawayText())) << c.name;
    EXPECT_EQ(re.matchCount(), 0) << c.name;
    EXPECT_EQ(re.pattern(), "") << c.name;
  }
}

// A search in which a few start positions need far more work than the others keeps its
// results: such a position is tried again on its own with more, and the search goes on after
// it where the engine's own loop would have.
TEST(RegexObject, CostlyStartPositionsKeepTheirResults) {
  const std::string as17(17, 'a');  // "(a+)+$" tries 2^17 ways to split it: costly, within budget
  // At least 300000 bytes of mixed Chinese and ASCII lines, so lazy scans to a closing marker
  // cover a long stretch.
  std::string article;
  while (article.size() < 300000) article += G("　　自媒体写作已经成为很多人的日常工作。Writers paste text.\r\n");
  const std::string meta1 = "<meta http-equiv=X-UA-Compatible content=IE=edge>";
  const std::string meta2 = "<meta http-equiv=Content-Type content=\"text/html; charset=gbk\">";
  // One line of over 200000 bytes: "." does not cross a line break, so nothing stops a lazy scan
  // before the end of the line.
  const std::string oneLinePage = "<html><head>" + meta1 + meta2 +
                                  "<meta name=keywords content=x><meta name=viewport content=y></head><body>" +
                                  std::string(200000, 'x') + "</body></html>";
  struct Case {
    const char* name;
    std::string pattern, text;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {"lazy extraction between markers",
       "<div>([\\s\\S]*?)</div>",
       "<p>a</p><div>" + article + "</div><p>b</p>",
       {"<div>" + article + "</div>"}},
      {"several costly matches",
       "<p>[\\s\\S]*?</p>",
       "<p>" + article + "</p>\r\n<p>" + article + "</p>",
       {"<p>" + article + "</p>", "<p>" + article + "</p>"}},
      // The meta tags after the match each scan lazily to the end of the one long line.
      {"charset on a one-line page",
       "<meta.+?charset=[^\\w]?([-\\w]+)",
       oneLinePage,
       {meta1 + meta2.substr(0, meta2.find("gbk") + 3)}},
      {"costly failures before cheap matches", "(a+)+$|!", as17 + "!" + as17 + "!", {"!", "!"}},
      // The engine skips the LF of a CR LF after an attempt at the CR; "^" would match before the LF.
      {"no start between CR and LF after a costly CR", "[^a][^a](a+)+$|^", "b\r\n" + as17 + "!", {"", ""}},
      // Finding the costly "!" cuts the text in two; the cut never falls between a CR and its LF.
      {"no start between CR and LF where the search is cut",
       "(?<=\\W)\\R|[^a](a+)+$",
       [] {
         // A "b" precedes every CR, so the lookbehind fails there; a match could only appear at an
         // LF if a search started between CR and LF. The 13 "a" after "!" make that start costly,
         // and the final "b" keeps "$" from matching.
         std::string lines;
         for (int i = 0; i < 8; ++i) lines += "b\r\n";
         return lines + "!" + std::string(13, 'a') + "b";
       }(),
       {}},
      {"no start inside a character after a costly emoji", "[^a](a+)+$|b", kEmoji + as17 + "!b", {"b"}},
      {"an anchored pattern tries no other start", "\\G(?:x(a+)+$|a)", "x" + as17 + "!", {}},
      {"a backtracking verb ends the search at a costly start", "y(a+)+!|y(*COMMIT)z|a", "y" + as17 + "?", {}},
  };
  // Unlike the earlier tests, these cases run with execute's default flags.
  for (const auto& c : cases) {
    RegexObject re;
    ASSERT_TRUE(re.execute(c.pattern, c.text)) << c.name;
    ASSERT_EQ(re.matchCount(), static_cast<int>(c.matches.size())) << c.name;
    for (size_t i = 0; i < c.matches.size(); ++i) {
      const std::string got = re.matchText(static_cast<int>(i) + 1);
      // Compares with EXPECT_TRUE, so a failure reports the two sizes rather than printing texts
      // of hundreds of kilobytes.
      EXPECT_TRUE(got == c.matches[i]) << c.name << " match " << i + 1 << ": " << got.size() << " bytes, expected "
                                       << c.matches[i].size();
    }
  }
  // The first meta tag has no charset, so the lazy ".+?" runs on through it and group 1 takes the
  // value in the second tag.
  RegexObject charset;
  ASSERT_TRUE(charset.execute("<meta.+?charset=[^\\w]?([-\\w]+)", oneLinePage));
  EXPECT_EQ(charset.subMatchText(1, 1), "gbk");
}

// The engine's own loop over a text with RegexObject's options and PCRE2's default limits,
// which apply to each start position alone: every match, or nothing when the engine gave up.
std::optional<std::vector<std::u16string>> plainEngineMatches(const std::string& pattern, const std::u16string& s,
                                                              bool multiline) {
  // Widens each byte to one code unit, which keeps a pattern unchanged only when it is ASCII, as
  // every pattern passed here is.
  const std::u16string p(pattern.begin(), pattern.end());
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  // ANYCRLF makes CR, LF and CR LF each one line break, as the table cases for dot, "^" and "$"
  // expect of RegexObject.
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                                   PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                                       PCRE2_DOLLAR_ENDONLY | PCRE2_CASELESS | (multiline ? PCRE2_MULTILINE : 0),
                                   &error, &offset, context);
  pcre2_compile_context_free(context);
  // The caller ASSERTs on the result, so every compared pattern must compile.
  if (!code) return std::nullopt;
  // The result is not checked because pcre2_match uses the interpreter when no JIT code is
  // present.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* matchContext = pcre2_match_context_create(nullptr);
  // A JIT stack that can grow to 64 MiB, so long repeats such as those in the random texts do not
  // run out of stack.
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 64 << 20, nullptr);
  pcre2_jit_stack_assign(matchContext, nullptr, stack);
  // Starts engaged with an empty vector, so "no matches" is distinct from nullopt, which means the
  // engine gave up.
  std::optional<std::vector<std::u16string>> out(std::in_place);
  size_t from = 0;
  // "<=" lets the loop try the empty position after the last character.
  while (from <= s.size()) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, 0, data, matchContext);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // Any error other than no match, such as a hit limit, discards every match found so far, so
    // partial results are never compared.
    if (rc < 0) {
      out.reset();
      break;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    out->push_back(s.substr(ov[0], ov[1] - ov[0]));
    from = mofa::test::nextSearchStart(s, ov[0], ov[1]);
    // npos from nextSearchStart ends the loop.
    if (from == std::u16string_view::npos) break;
  }
  // Frees everything in the reverse order of creation.
  pcre2_jit_stack_free(stack);
  pcre2_match_context_free(matchContext);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return out;
}

// The bound on the whole search changes no result the engine reaches within its limits for
// each start position: random texts of runs of "a" (costly from about ten on for most of the
// patterns below), line breaks, emoji and other characters, searched by RegexObject and by
// the engine's own loop. The patterns need no rewriting into the engine's dialect.
TEST(RegexObject, SameMatchesAsTheEnginesOwnLoop) {
  // Several patterns hold a backtracking verb or "\G", whose search cannot be restarted from the
  // middle of the text.
  const char* patterns[] = {
      "(a+)+$",
      "(a+)+!|b",
      "^(a+)+$",
      "[^a](a+)+$|^",
      "[^a][^a](a+)+$|^",
      "(a|a)+b|$",
      "\\G(a+)+$",
      "(?:a+)+\\b",
      ".(a+)+$|\\r",
      "(a+)+(?=\\n)|^$",
      "a*|(a+)+c",
      "(?<=\\r)|(a+)+$",
      "\\Gb|(a+)+$",
      "(*COMMIT)b|(a+)+$",
      "(a+)+$(*SKIP)x|.",
      "(a+)+$|(*COMMIT)x",
      "(?<=\\W)\\R|[^a](a+)+$",
  };
  const std::string pieces[] = {"b", "!", "\r\n", "\r", "\n", kEmoji, G("中")};
  // A fixed seed gives the same texts on every run, so a failing case reproduces.
  std::mt19937 random(20241213);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    // Between one and eight runs of up to 13 "a"; every run but the last is followed by a piece,
    // and the last one is followed by one half the time.
    const int count = std::uniform_int_distribution<int>(1, 8)(random);
    for (int k = 0; k < count; ++k) {
      text += std::string(std::uniform_int_distribution<size_t>(0, 13)(random), 'a');
      if (k + 1 < count || random() % 2) text += pieces[random() % std::size(pieces)];
    }
    // The reference engine works on UTF-16, so the text is converted once per round.
    const std::u16string chars = gbkToU16(text);
    for (const char* pattern : patterns) {
      for (bool multiline : {true, false}) {
        const auto expected = plainEngineMatches(pattern, chars, multiline);
        // Only texts on which the engine stays within its own limits at every start are compared.
        ASSERT_TRUE(expected) << pattern;
        RegexObject re;
        ASSERT_TRUE(re.execute(pattern, text, false, multiline)) << pattern << " over " << U(text);
        std::vector<std::string> got = allMatches(re);
        ASSERT_EQ(got.size(), expected->size()) << pattern << " multiline " << multiline << " over " << U(text);
        for (size_t i = 0; i < got.size(); ++i)
          EXPECT_EQ(got[i], u16ToGbk((*expected)[i])) << pattern << " match " << i + 1 << " over " << U(text);
      }
    }
  }
}

TEST(RegexObject, RepeatedGroupOverALongLine) {
  // Each repetition of a capturing group takes room on the matcher's stack.
  const std::string line(200000, 'a');
  RegexObject re;
  ASSERT_TRUE(re.execute("(a|b)*", line));
  ASSERT_EQ(re.matchCount(), 2) << "the whole line, then the empty match at its end";
  EXPECT_EQ(re.matchText(1).size(), line.size());
  // A repeated group keeps the capture of its last repetition, the final "a".
  EXPECT_EQ(re.subMatchText(1, 1), "a");
}

TEST(RegexObject, ReplaceTable) {
  struct Case {
    const char* name;
    std::string pattern, text, replacement;
    bool global;
    std::string expected;
  };
  // Worked cases: with ten groups "$10" names group 10 ("j") but "$11" reads as "$1" then "1"
  // ("a1"); with one group "$2", "$0" and a lone "$" stay literal; "$$", "$&", "$`" and "$'" give
  // "$", the match, the text before and the text after.
  const Case cases[] = {
      {"whitespace removed", "\\s", G("a b\tc\r\nd　e"), "", true, G("abcde")},
      {"no match keeps the text", "x", G("中文"), "y", true, G("中文")},
      {"first only without global", "\\d", "a1b2", "#", false, "a#b2"},
      {"groups swapped", "(\\w+)@(\\w+)", "a@b c@d", "$2#$1", true, "b#a d#c"},
      {"dollar escapes", "b", "abc", "[$$|$&|$`|$']", true, "a[$|b|a|c]c"},
      {"group beyond the count stays literal", "(b)", "abc", "$2$0$", true, "a$2$0$c"},
      {"two digits when they name a group", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10|$11", true, "j|a1"},
      {"unset group gives nothing", "(x)?b", "abc", "[$1]", true, "a[]c"},
      {"empty matches between characters", "x*", G("中文"), "-", true, G("-中-文-")},
      {"Chinese replacement", "o", "foo", G("哦"), true, G("f哦哦")},
  };
  for (const auto& c : cases) {
    RegexObject re;
    // The case's global flag, set by execute, decides whether replace changes every match or only
    // the first.
    ASSERT_TRUE(re.execute(c.pattern, c.text, false, true, c.global)) << c.name;
    EXPECT_EQ(U(re.replace(c.replacement)), U(c.expected)) << c.name;
  }
}

TEST(RegexObject, IndexesOutsideTheCollectionGiveEmptyResults) {
  // A never-run object answers every query with zero or "".
  RegexObject fresh;
  EXPECT_EQ(fresh.matchCount(), 0);
  EXPECT_EQ(fresh.subMatchCount(), 0);
  EXPECT_EQ(fresh.matchText(1), "");
  EXPECT_EQ(fresh.pattern(), "");
  EXPECT_EQ(fresh.replace(""), "");

  RegexObject re;
  ASSERT_TRUE(re.execute("(a)|(b)", "b a"));
  EXPECT_EQ(re.matchCount(), 2);
  EXPECT_EQ(re.subMatchCount(), 2);
  // Match 1 is "b", taken by the second alternative, so group 1 did not take part and reads as "".
  EXPECT_EQ(re.subMatchText(1, 1), "") << "group that did not take part";
  EXPECT_EQ(re.subMatchText(1, 2), "b");
  EXPECT_EQ(re.subMatchText(2, 1), "a");
  const std::pair<int, int> outside[] = {{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}, {1, -2}};
  for (auto [m, g] : outside) EXPECT_EQ(re.subMatchText(m, g), "") << m << "," << g;
  EXPECT_EQ(re.matchText(0), "");
  EXPECT_EQ(re.matchText(3), "");

  // A pattern that compiles but finds nothing keeps its pattern, unlike a rejected one, and has no
  // groups because there is no first match.
  ASSERT_TRUE(re.execute("(z)", "abc"));
  EXPECT_EQ(re.subMatchCount(), 0) << "no first match, so no groups";
  EXPECT_EQ(re.pattern(), "(z)");
}

TEST(RegexObject, CopyKeepsItsResultsWhenTheSourceRunsAgain) {
  RegexObject re;
  ASSERT_TRUE(re.execute("\\d", "a1b2"));
  // The copy keeps its own results after the source runs again.
  RegexObject copy = re;
  ASSERT_TRUE(re.execute("x", "y"));
  EXPECT_EQ(copy.matchCount(), 2);
  EXPECT_EQ(copy.matchText(2), "2");
  EXPECT_EQ(copy.replace(""), "ab");
  EXPECT_EQ(copy.pattern(), "\\d");
  EXPECT_EQ(re.matchCount(), 0);
}

}  // namespace
}  // namespace mofa

namespace mofa {
namespace {

// A byte that is no character in the text's encoding, as the editor keeps it (a damaged byte of
// the file it opened).
Text strayByte(char16_t byte) {
  // Places the byte in a lone low surrogate (0xFF gives 0xDCFF) and converts it with surrogates
  // kept, giving the Text form the editor uses for such a byte.
  return u16ToGbkKeepingSurrogates(std::u16string(1, static_cast<char16_t>(0xDC00 + byte)));
}

TEST(RegexObject, AStrayByteIsACharacterOfItsOwn) {
  const Text stray = strayByte(0xFF);
  const Text text = test::G("天下") + stray + test::G("文章\r\nabc");
  // The negated class also takes CR and LF, which lie below 0x20, and stops only at "abc".
  const struct Case {
    const char* name;
    Text pattern;
    int matches;
    Text first;
  } cases[] = {
      {"the rest of the text is searched", test::G("文章"), 1, test::G("文章")},
      {"negated classes take it", "[^\\x20-\\x7f]+", 1, test::G("天下") + stray + test::G("文章\r\n")},
      {"dot takes it", test::G("下.文"), 1, test::G("下") + stray + test::G("文")},
      {"it matches itself", stray, 1, stray},
      {"but no other byte", strayByte(0xFE), 0, ""},
      {"and no word character", "\\w+", 1, "abc"},
  };
  for (const Case& c : cases) {
    RegexObject re;
    ASSERT_TRUE(re.execute(c.pattern, text)) << c.name;
    EXPECT_EQ(re.matchCount(), c.matches) << c.name;
    EXPECT_EQ(re.matchText(1), c.first) << c.name;
  }
  RegexObject re;
  ASSERT_TRUE(re.execute(test::G("文章"), text));
  // Replacing around the stray byte leaves it in place unchanged.
  EXPECT_EQ(re.replace("X"), test::G("天下") + stray + "X\r\nabc");
}

}  // namespace
}  // namespace mofa
