// The review of a rewrite: the character diff on Chinese text, the alignment of paragraphs
// when a rewrite kept, split or merged lines, and the change share.
#include "rewrite/rewrite_diff.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "text/encoding.h"

namespace mofa {
namespace {

using test::G;
using test::U;

// The changed passages of a paragraph, in UTF-8.
std::vector<std::string> changedPassages(const ComparedParagraph& p) {
  std::vector<std::string> out;
  for (const ByteRange& r : p.changed)
    out.push_back(U(p.text.substr(static_cast<size_t>(r.begin), static_cast<size_t>(r.length))));
  return out;
}

TEST(DiffCharacters, WholeCharactersOnly) {
  struct Case {
    const char* name;
    const char* a;
    const char* b;
    std::vector<std::string> removed, added;
    size_t common;
  } cases[] = {
      {"changed words", "今天天气很好", "今天天气不错", {"很好"}, {"不错"}, 4},
      // 啊 (B0 A1) and 阿 (B0 A2) share their first byte; they are still two different characters.
      {"shared lead byte", "啊哈", "阿哈", {"啊"}, {"阿"}, 1},
      // 侃 is C2 41: its trail byte is "A", which must not match the letter A.
      {"trail byte like a letter", "侃A", "A", {"侃"}, {}, 1},
      {"mixed text", "iPhone很好", "iPad很好", {"hone"}, {"ad"}, 4},
      {"emoji", "好😀", "好😁", {"😀"}, {"😁"}, 1},
      {"empty original", "", "新", {}, {"新"}, 0},
      {"identical", "一样", "一样", {}, {}, 2},
  };
  for (const Case& c : cases) {
    const Text a = G(c.a), b = G(c.b);
    const CharacterDiff d = diffCharacters(a, b);
    std::vector<std::string> removed, added;
    for (const ByteRange& r : d.removed)
      removed.push_back(U(a.substr(static_cast<size_t>(r.begin), static_cast<size_t>(r.length))));
    for (const ByteRange& r : d.added)
      added.push_back(U(b.substr(static_cast<size_t>(r.begin), static_cast<size_t>(r.length))));
    EXPECT_EQ(removed, c.removed) << c.name;
    EXPECT_EQ(added, c.added) << c.name;
    EXPECT_EQ(d.common, c.common) << c.name;
  }
}

// The rows as "original lines | rewritten lines".
std::vector<std::string> rowShape(const RewriteComparison& c) {
  std::vector<std::string> out;
  for (const ComparisonRow& row : c.rows) {
    std::string s;
    for (const auto& p : row.original) s += std::to_string(p.line) + " ";
    s += "|";
    for (const auto& p : row.rewritten) s += " " + std::to_string(p.line);
    out.push_back(s);
  }
  return out;
}

TEST(CompareRewrite, AlignsParagraphs) {
  struct Case {
    const char* name;
    const char* original;
    const char* rewritten;
    std::vector<std::string> rows;
  } cases[] = {
      {"line for line",
       "春天来了，花开了。\r\n夏天很热，我们去游泳。\r\n秋天的叶子是黄色的。",
       "春季到了，花儿开放。\r\n夏季炎热，我们去游泳池。\r\n秋季叶子变成黄色。\r\n",
       {"1 | 1", "2 | 2", "3 | 3"}},
      {"a line split in two",
       "春天来了，花开了。\r\n夏天很热，我们去海边游泳，晚上看星星。\r\n秋天的叶子是黄色的。",
       "春季到了，花儿开放。\r\n夏季很热，我们去海边游泳，\r\n晚上一起看星星。\r\n秋季叶子变成黄色。",
       {"1 | 1", "2 | 2 3", "3 | 4"}},
      {"two lines merged",
       "春天来了，花开了。\r\n夏天很热。\r\n我们去海边游泳。\r\n秋天的叶子是黄色的。",
       "春季到了，花儿开放。\r\n夏天很热，我们去海边游泳。\r\n秋季叶子变成黄色。",
       {"1 | 1", "2 3 | 2", "4 | 3"}},
      {"blank lines left out, line numbers kept",
       "第一段很好\r\n\r\n第二段也好",
       "第一段很棒\r\n\r\n\r\n第二段也棒",
       {"1 | 1", "3 | 4"}},
      {"a paragraph dropped",
       "开头的话。\r\n这一段被删掉了，什么都没有留下。\r\n结尾的话。",
       "开头的话。\r\n结尾的话。",
       {"1 | 1", "2 |", "3 | 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rowShape(compareRewrite(G(c.original), G(c.rewritten))), c.rows) << c.name;
}

// Long articles whose lines drift far from the diagonal: a block of new lines on one side, a
// block of dropped lines on the other, and lines split and merged in between. Only the cells
// near the diagonal are worked out, so a band too narrow (or not widened where the best path
// runs along its edge) would pair unrelated lines here and lose common characters.
TEST(CompareRewrite, AlignsLongArticlesWhoseLinesDrift) {
  // Each line draws on forty Chinese characters of its own, so only a line and its copy match.
  auto line = [](int k, int length) {
    std::u16string s;
    for (int c = 0; c < length; ++c) s += static_cast<char16_t>(0x4E00 + k * 40 + (c * c + c) % 40);
    return s;
  };
  struct Case {
    const char* name;
    int insertedAt, inserted, droppedAt, dropped;
  } cases[] = {
      {"forty lines added", 10, 40, -1, 0},
      {"forty lines dropped", -1, 0, 10, 40},
      {"lines added, then as many dropped", 10, 30, 50, 30},
  };
  for (const Case& c : cases) {
    std::u16string original, rewritten;
    std::vector<std::string> rows;
    int aLine = 0, bLine = 0;
    for (int k = 0; k < 90; ++k) {
      if (k == c.insertedAt)
        for (int q = 0; q < c.inserted; ++q) {
          rewritten += line(200 + q, 3) + u"\r\n";
          rows.push_back("| " + std::to_string(++bLine));
        }
      const std::u16string text = line(k, 60 + k % 5 * 20);
      original += text + u"\r\n";
      ++aLine;
      if (k >= c.droppedAt && k < c.droppedAt + c.dropped) {
        rows.push_back(std::to_string(aLine) + " |");
        continue;
      }
      rewritten += text + u"\r\n";
      rows.push_back(std::to_string(aLine) + " | " + std::to_string(++bLine));
    }
    const RewriteComparison r = compareRewrite(u16ToGbk(original), u16ToGbk(rewritten));
    EXPECT_EQ(rowShape(r), rows) << c.name;
  }
}

TEST(CompareRewrite, MarksTheChangedCharactersOnBothSides) {
  const RewriteComparison c = compareRewrite(G("夏天很热。\r\n我们去游泳。"), G("夏天很热，我们去游泳池。"));
  ASSERT_EQ(c.rows.size(), 1u);
  ASSERT_EQ(c.rows[0].original.size(), 2u);
  EXPECT_EQ(changedPassages(c.rows[0].original[0]), (std::vector<std::string>{"。"}));
  EXPECT_EQ(changedPassages(c.rows[0].original[1]), (std::vector<std::string>{}));
  EXPECT_EQ(changedPassages(c.rows[0].rewritten[0]), (std::vector<std::string>{"，", "池"}));
}

TEST(CompareRewrite, ChangeShare) {
  struct Case {
    const char* name;
    const char* original;
    const char* rewritten;
    const char* text;
  } cases[] = {
      {"identical", "一二三\r\n四五", "一二三\r\n四五", "改动 0.0%：原文 5 字，伪原创 5 字，相同 5 字"},
      {"half", "abcd", "abxy", "改动 50.0%：原文 4 字，伪原创 4 字，相同 2 字"},
      {"nothing in common", "甲乙", "丙丁戊", "改动 100.0%：原文 2 字，伪原创 3 字，相同 0 字"},
      {"both empty", "", "", "改动 0.0%：原文 0 字，伪原创 0 字，相同 0 字"},
      {"line breaks do not count", "天\r\n地", "天地", "改动 0.0%：原文 2 字，伪原创 2 字，相同 2 字"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(changeShareText(compareRewrite(G(c.original), G(c.rewritten)))), c.text) << c.name;
}

}  // namespace
}  // namespace mofa
