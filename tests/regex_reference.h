// What the plain PCRE2 loops that RegexObject is checked and measured against share: where a
// global search goes on after a match.
#pragma once

#include <cstddef>
#include <string_view>

namespace mofa::test {

// After the match [start, end) of a global search over s, the position of the next attempt:
// the end of a non-empty match, one character further after an empty one (a surrogate pair
// and a CR LF count as one character), or npos when the search is over.
inline std::size_t nextSearchStart(std::u16string_view s, std::size_t start, std::size_t end) {
  if (end > start) return end;
  if (end >= s.size()) return std::u16string_view::npos;
  std::size_t from = end + 1;
  if (from < s.size() && ((s[end] >= 0xD800 && s[end] <= 0xDBFF) || (s[end] == u'\r' && s[from] == u'\n'))) ++from;
  return from;
}

}  // namespace mofa::test
