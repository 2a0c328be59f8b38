// A compiled regular expression, the text it last ran over and its matches, queried by index.
//
// The page fetch uses it to find the character set a page declares, the originality check to
// keep only the non-ASCII characters of a passage. Patterns follow the JavaScript (ECMAScript)
// dialect and match over characters, not GBK bytes: the pattern and the searched text are
// converted to UTF-16 for the engine (PCRE2 in UTF mode, JIT-compiled where available) and
// every text that comes back is GBK again.
//
// Dialect, as the product's rule texts expect it:
//   - case is ignored unless execute() is asked otherwise; "^" and "$" match at line breaks
//     when multiline is on, and "$" otherwise matches only at the very end;
//   - "." never matches a line break: CR and LF are line breaks, and after an empty match the
//     search steps over a whole CR LF, so "^$" finds each empty line of the document once;
//   - \d, \w and \b are ASCII as in JavaScript; \s and its complement outside a character
//     class cover the Unicode spaces JavaScript counts (the full-width space U+3000 among
//     them); inside a class \S keeps the ASCII spaces only;
//   - \uXXXX and \xHH are character escapes, an escaped surrogate pair means the one character
//     it encodes; an escaped lone surrogate can match nothing in a text and is rejected;
//   - [] matches nothing and [^] any character; \v is the vertical tab;
//   - a byte of the text that is no character in its encoding (a damaged byte) is searched as
//     a character of its own: it matches only the same byte in the pattern, "." and negated
//     classes, and the texts handed back hold the byte as it was.
//
// A RegexObject belongs to the thread that uses it. Copies share the compiled pattern and the
// matches (both immutable) and are independent after that.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

namespace mofa {

class RegexObject {
 public:
  RegexObject();
  ~RegexObject();
  RegexObject(const RegexObject&);
  RegexObject& operator=(const RegexObject&);
  RegexObject(RegexObject&&) noexcept;
  RegexObject& operator=(RegexObject&&) noexcept;

  // Compiles pattern and runs it over searched, replacing the results of any earlier call.
  // With global, every match is collected (after an empty match the search goes on one
  // character further); without it only the first. With quotePlaceholder, "#引号" in the
  // pattern stands for a double quote. Returns true when the pattern compiled and ran, also
  // when nothing matched; false when the engine rejects the pattern or the search gives up,
  // after which every query gives its empty result. Beyond a small allowance at each start
  // position, a search shares one budget of backtracking for the whole call (ten million of
  // the engine's steps and 256 more for each character searched) and gives up when it is
  // spent, so that a pattern that backtracks heavily at many places of a long text fails early
  // instead of freezing the caller; the matches of a search that does not give up are the
  // ones the engine finds without the budget.
  bool execute(std::string_view pattern, std::string_view searched, bool caseSensitive = false, bool multiline = true,
               bool global = true, bool quotePlaceholder = false);

  // The pattern of the last successful execute (after placeholder replacement); empty
  // before, and after a failed one.
  Text pattern() const;

  // The searched text of the last execute with its matches replaced by replacement, in
  // which $1 to $99 stand for capture groups (a group that did not take part gives nothing),
  // $& for the match, $` and $' for the text before and after it, and $$ for "$"; a "$" in
  // any other position stays as it is. Every match when global was on, else the first.
  // Empty when nothing was executed or the last execute failed.
  Text replace(std::string_view replacement) const;

  // Number of matches of the last execute (at most 1 without global); 0 when none.
  int matchCount() const;

  // Text of match matchIndex (from 1); empty for an index outside the matches.
  Text matchText(int matchIndex) const;

  // Text of capture group groupIndex (from 1) of match matchIndex (from 1); empty when either
  // index is outside the collection or the group did not take part in the match.
  Text subMatchText(int matchIndex, int groupIndex) const;

  // Number of capture groups of the first match; 0 when there was no match.
  int subMatchCount() const;

 private:
  struct Compiled;
  struct Matches;
  std::shared_ptr<const Compiled> compiled_;
  std::shared_ptr<const Matches> matches_;
  Text searched_;
};

}  // namespace mofa
