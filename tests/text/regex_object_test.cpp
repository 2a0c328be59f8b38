#include "text/regex_object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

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
    bool caseSensitive = false, multiline = true, global = true, quote = false;
    std::vector<std::string> matches;
  };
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
    ASSERT_TRUE(re.execute(c.pattern, c.text, c.caseSensitive, c.multiline, c.global, c.quote)) << c.name;
    std::vector<std::string> got = allMatches(re);
    ASSERT_EQ(got.size(), c.matches.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(U(got[i]), U(c.matches[i])) << c.name << " match " << i + 1;
  }
}

TEST(RegexObject, CharsetOfAPageKeepsItsLetterCase) {
  RegexObject re;
  ASSERT_TRUE(
      re.execute("<meta.+?charset=[^\\w]?([-\\w]+)", "<META http-equiv=Content-Type content=text/html;CHARSET=UTF-8>"));
  EXPECT_EQ(re.matchCount(), 1);
  EXPECT_EQ(re.subMatchCount(), 1);
  EXPECT_EQ(re.subMatchText(1, 1), "UTF-8");
}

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

TEST(RegexObject, RunawayBacktrackingFailsInsteadOfHanging) {
  RegexObject re;
  EXPECT_FALSE(re.execute("(a+)+$", std::string(40, 'a') + "!"));
  EXPECT_EQ(re.matchCount(), 0);
}

TEST(RegexObject, RepeatedGroupOverALongLine) {
  // Each repetition of a capturing group takes room on the matcher's stack.
  const std::string line(200000, 'a');
  RegexObject re;
  ASSERT_TRUE(re.execute("(a|b)*", line));
  ASSERT_EQ(re.matchCount(), 2) << "the whole line, then the empty match at its end";
  EXPECT_EQ(re.matchText(1).size(), line.size());
  EXPECT_EQ(re.subMatchText(1, 1), "a");
}

TEST(RegexObject, ReplaceTable) {
  struct Case {
    const char* name;
    std::string pattern, text, replacement;
    bool global;
    std::string expected;
  };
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
    ASSERT_TRUE(re.execute(c.pattern, c.text, false, true, c.global)) << c.name;
    EXPECT_EQ(U(re.replace(c.replacement)), U(c.expected)) << c.name;
  }
}

TEST(RegexObject, IndexesOutsideTheCollectionGiveEmptyResults) {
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
  EXPECT_EQ(re.subMatchText(1, 1), "") << "group that did not take part";
  EXPECT_EQ(re.subMatchText(1, 2), "b");
  EXPECT_EQ(re.subMatchText(2, 1), "a");
  const std::pair<int, int> outside[] = {{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}, {1, -2}};
  for (auto [m, g] : outside) EXPECT_EQ(re.subMatchText(m, g), "") << m << "," << g;
  EXPECT_EQ(re.matchText(0), "");
  EXPECT_EQ(re.matchText(3), "");

  ASSERT_TRUE(re.execute("(z)", "abc"));
  EXPECT_EQ(re.subMatchCount(), 0) << "no first match, so no groups";
  EXPECT_EQ(re.pattern(), "(z)");
}

TEST(RegexObject, CopyKeepsItsResultsWhenTheSourceRunsAgain) {
  RegexObject re;
  ASSERT_TRUE(re.execute("\\d", "a1b2"));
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
