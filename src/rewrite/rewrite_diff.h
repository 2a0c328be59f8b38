// Reviewing a rewrite (逐字文章对比): the text before and after, paragraph set against
// paragraph, with the characters each side does not share with the other marked.
//
// Paragraphs are the lines of each text (blank lines carry nothing to compare and are left
// out). They are aligned in order, one to one where the rewrite kept its lines, and one to two
// or three (or the other way round) where it split or merged them: of all such alignments the
// one that leaves the fewest characters without a counterpart in their row wins, a split or
// merge paying a small surcharge so that it is chosen only where it clearly fits better. Within each aligned row the
// characters are compared with an O(NP) shortest-edit-script diff (dtl), character by character: a Chinese character is
// one unit, never half of one.
//
// The change share is the part of all characters of both texts that is not common to both:
// 1 - 2 × common ÷ (original + rewritten), so 0 for identical texts and 1 for texts with
// nothing in common. Line breaks are not counted.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace mofa {

// A run of bytes inside a paragraph: its first byte (from 0) and its length.
struct ByteRange {
  int begin = 0;
  int length = 0;
  bool operator==(const ByteRange& o) const { return begin == o.begin && length == o.length; }
};

struct ComparedParagraph {
  int line = 0;  // its line number in its text, from 1
  Text text;
  std::vector<ByteRange> changed;  // the characters the other side does not have, in order
};

// Paragraphs of the original and of the rewrite that belong together (either side may be
// empty when a paragraph has no counterpart).
struct ComparisonRow {
  std::vector<ComparedParagraph> original, rewritten;
};

struct RewriteComparison {
  std::vector<ComparisonRow> rows;
  std::size_t originalCharacters = 0;
  std::size_t rewrittenCharacters = 0;
  std::size_t commonCharacters = 0;
  // 0 to 1; 0 when both texts are empty.
  double changeShare() const;
};

RewriteComparison compareRewrite(std::string_view original, std::string_view rewritten);

// The line above the comparison: "改动 37.5%：原文 1200 字，伪原创 1180 字，相同 750 字".
Text changeShareText(const RewriteComparison& comparison);

// The character diff of two texts: what of a is not in b, what of b is not in a, and how many
// characters they share (their longest common subsequence).
struct CharacterDiff {
  std::vector<ByteRange> removed;  // ranges of a
  std::vector<ByteRange> added;    // ranges of b
  std::size_t common = 0;
};
CharacterDiff diffCharacters(std::string_view a, std::string_view b);

}  // namespace mofa
