// Character-boundary-aware substring search over GBK/GB18030 text, shared by find, replace,
// count and split, and by anything else that must not match inside a double-byte character;
// with it the byte-level helpers that such readers share (case folding, trimming blanks).
#pragma once

#include <string>
#include <string_view>

namespace mofa {

inline unsigned char asciiLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

// s without the blanks (spaces and tabs) at its beginning and end: how header names and
// values, proxy settings and INI keys are read. Tabs count because HTTP and INI files allow
// them around a value; multi-byte characters are never touched.
inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// True when a and b are the same characters, single-byte ASCII letters compared without
// regard to case; bytes of multi-byte characters always compare exactly.
bool equalIgnoreCase(std::string_view a, std::string_view b);

// The text with its single-byte ASCII letters lower-cased; multi-byte characters unchanged.
std::string foldAsciiCase(std::string_view s);

// Finds successive occurrences of one pattern in one text. Calls to next() must not go
// backwards (each `from` at or after the previous result or `from`), which lets the finder
// keep track of character boundaries in a single pass over the text.
class TextFinder {
 public:
  // start: a position known to begin a character; the finder reads nothing before it, so
  // searches from there cost only the text after it.
  TextFinder(std::string_view text, std::string_view pattern, bool ignoreCase, std::size_t start = 0);

  // 0-based position of the first match at or after `from` that begins and ends on a
  // character boundary, or npos. An empty pattern never matches.
  std::size_t next(std::size_t from);

  static constexpr std::size_t npos = std::string_view::npos;

 private:
  bool atBoundary(std::size_t p);
  bool matchesAt(std::size_t p) const;
  bool bytesMatchFolded(std::size_t p) const;

  std::string_view text_;
  std::string_view pattern_;
  std::size_t nextCandidate(std::size_t from);

  bool fold_ = false;             // case is ignored and the pattern has a letter to fold
  bool startIsBoundary_ = false;  // the pattern starts with a byte that is always a character
  // When case is ignored, candidates are found by one byte that compares exactly (a non-letter
  // or a byte of a multi-byte character) at this offset in the pattern; npos when every byte
  // is a single-byte letter, and then by the first letter in either case.
  std::size_t anchorOffset_ = npos;
  char lower_ = 0, upper_ = 0;
  const char* nextLower_ = nullptr;
  const char* nextUpper_ = nullptr;
  std::size_t start_ = 0;      // the first position the finder may read
  std::size_t cursor_ = 0;     // a position known to be a character boundary
  std::size_t lastStart_ = 0;  // the start of the character that ends at cursor_ (or cursor_)
};

}  // namespace mofa
