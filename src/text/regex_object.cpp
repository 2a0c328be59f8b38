#include "text/regex_object.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text/encoding.h"

namespace mofa {
namespace {

using U16 = std::u16string;

bool isHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return c - u'A' + 10;
}

// The value of "\uXXXX" starting at p[i] (the backslash), or -1.
long unicodeEscapeAt(const U16& p, size_t i) {
  if (i + 6 > p.size() || p[i] != u'\\' || p[i + 1] != u'u') return -1;
  long v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    if (!isHex(p[k])) return -1;
    v = v * 16 + hexValue(p[k]);
  }
  return v;
}

// Bytes that are not text (a damaged byte of a file) arrive from the GBK side as lone
// surrogate units, which the engine refuses in UTF mode. For the search each becomes a
// private-use character of its own, U+F000 + (unit - U+D800), so that it matches only itself
// (the same byte in a pattern), "." and negated classes; the texts handed back carry the
// byte again.
constexpr char16_t kSurrogateFirst = 0xD800;
constexpr char16_t kStraySearchBase = 0xF000;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Replaces the lone surrogate units of s by their search characters; true when there were any.
bool substituteStrayUnits(std::u16string& s) {
  bool any = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (isHighSurrogate(c) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
      ++i;  // a pair: one character
      continue;
    }
    if (isHighSurrogate(c) || isLowSurrogate(c)) {
      s[i] = static_cast<char16_t>(kStraySearchBase + (c - kSurrogateFirst));
      any = true;
    }
  }
  return any;
}

// The characters JavaScript's \s matches, written for the inside of a character class.
constexpr std::u16string_view kJsSpaces =
    u"\\t\\n\\x0b\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";

// Rewrites the few escapes whose JavaScript meaning PCRE2 does not share (see the header):
// surrogate-pair escapes, \s, \S outside classes and \v. Everything else is passed through.
U16 translatePattern(const U16& p) {
  U16 out;
  out.reserve(p.size() + 16);
  bool inClass = false;
  size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    if (c == u'\\' && i + 1 < p.size()) {
      const char16_t d = p[i + 1];
      const long hi = unicodeEscapeAt(p, i);
      if (hi >= 0xD800 && hi <= 0xDBFF) {
        const long lo = unicodeEscapeAt(p, i + 6);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
          // The character itself: a non-BMP character is never special in a pattern.
          out.push_back(static_cast<char16_t>(hi));
          out.push_back(static_cast<char16_t>(lo));
          i += 12;
          continue;
        }
      }
      if (d == u's') {
        if (!inClass) out.push_back(u'[');
        out.append(kJsSpaces);
        if (!inClass) out.push_back(u']');
      } else if (d == u'S' && !inClass) {
        out.append(u"[^");
        out.append(kJsSpaces);
        out.push_back(u']');
      } else if (d == u'v') {
        out.append(u"\\x0b");
      } else {
        out.push_back(c);
        out.push_back(d);
      }
      i += 2;
      continue;
    }
    out.push_back(c);
    ++i;
    if (!inClass && c == u'[') {
      inClass = true;
      // "[]" and "[^]" end at once (PCRE2_ALLOW_EMPTY_CLASS), so copy the "^" here and let
      // a "]" right after it close the class below.
      if (i < p.size() && p[i] == u'^') {
        out.push_back(u'^');
        ++i;
      }
      if (i < p.size() && p[i] == u']') {
        out.push_back(u']');
        ++i;
        inClass = false;
      }
    } else if (inClass && c == u']') {
      inClass = false;
    }
  }
  return out;
}

struct CodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

// The JIT's default 32 KB stack ends a repeated group after a few thousand repetitions
// ("(a|b)*" over a long line), which a JavaScript engine matches without complaint. A run
// that hits it is repeated once with a stack that grows up to 64 MB (reserved, not used,
// until the match needs it).
constexpr size_t kLargeJitStack = 64u << 20;

// How much work one execute may do, in the engine's own steps (its match-limit count, about
// one per backtrack or per character a lazy repeat takes; a JIT step takes a few
// nanoseconds). The engine's limit counts afresh at every start position, so a pattern that
// is slow at many positions of a long text would run for minutes within it. Instead every
// start position may take kStepsPerStart steps, which ordinary patterns rarely need, and the
// few positions that need more are tried again with steps drawn from one budget for the whole
// search: ten million, the engine's own default for one position, and 256 more for each
// character of the text, so that a long page still has room for many long matches (a lazy
// ".+?" that runs to the end of a one-line page is charged two steps per character).
constexpr uint32_t kStepsPerStart = 1000;
constexpr uint64_t kBudgetBase = 10'000'000;
constexpr uint64_t kBudgetPerChar = 256;

// What the pattern holds that ties a match attempt to where the engine's call started or to
// the attempts before it: \G (the start of the call) and the backtracking verbs such as
// (*COMMIT) and (*SKIP), which end the search or skip start positions. A pattern with one of
// them is never restarted in the middle of the text. The scan is cautious: "(*" in a class or
// a quote counts too.
struct CallTies {
  bool startAnchor = false;
  bool verbs = false;
};

CallTies callTies(const U16& p) {
  CallTies t;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] == u'\\') {
      if (p[i + 1] == u'G') t.startAnchor = true;
      ++i;
    } else if (p[i] == u'(' && p[i + 1] == u'*') {
      t.verbs = true;
    }
  }
  return t;
}

// The search of one compiled pattern over one subject within the budget above: the engine's
// calls with their limits, and the stack a deep match may need.
//
// A call that runs out of steps says only that some start position from where it began needs
// more than its allowance. That position is found with calls that stop at a given start
// position, then tried again on its own (with the line breaks before it, when it follows
// some) with more steps from the budget, and the search goes on after it as the engine's own
// loop would have. A pattern tied to where a call started (see CallTies) cannot be restarted
// in the middle of the text: its start positions get an equal share of the budget each
// instead.
class Search {
 public:
  Search(const pcre2_code* code, const U16& subject, pcre2_match_data* data, const U16& pattern)
      : code_(code),
        subject_(subject),
        data_(data),
        context_(pcre2_match_context_create(nullptr)),
        budget_(kBudgetBase + kBudgetPerChar * subject.size()) {
    uint32_t value = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &value);
    anchored_ = (value & PCRE2_ANCHORED) != 0;
    const CallTies ties = callTies(pattern);
    retryAlone_ = !ties.verbs && (!ties.startAnchor || anchored_);
    perStart_ =
        retryAlone_
            ? kStepsPerStart
            : static_cast<uint32_t>(std::clamp<uint64_t>(budget_ / (subject.size() + 1), kStepsPerStart, UINT32_MAX));
  }

  bool ok() const { return context_ != nullptr; }

  // The first match that starts at from or after it, as pcre2_match gives it (the match is in
  // the match data); PCRE2_ERROR_NOMATCH when there is none, PCRE2_ERROR_MATCHLIMIT when the
  // budget is spent, or another error of the engine's.
  int find(size_t from) {
    for (;;) {
      int rc = PCRE2_ERROR_MATCHLIMIT;
      // Right after a costly position the next is often costly too (each of many long lazy
      // matches, or every position of a slow pattern): look for it at once, which costs no
      // more than a call over the text when there is none.
      if (!afterCostly_ || anchored_) rc = run(from, PCRE2_UNSET, perStart_);
      afterCostly_ = false;
      if (rc != PCRE2_ERROR_MATCHLIMIT || !retryAlone_) return rc;
      size_t first = from, last = from;
      if (!anchored_) {
        rc = findCostlyStart(from, first, last);
        if (rc != PCRE2_ERROR_MATCHLIMIT) return rc;
      }
      rc = retryWithMore(first, last);
      afterCostly_ = rc >= 0 || rc == PCRE2_ERROR_NOMATCH;
      // No match there; an anchored pattern has no other start to try.
      if (rc != PCRE2_ERROR_NOMATCH || anchored_) return rc;
      from = last + 1;  // a clean cut, or past the end
      if (from > subject_.size()) return PCRE2_ERROR_NOMATCH;
    }
  }

 private:
  // One call of the engine from start, trying start positions up to lastStart (PCRE2_UNSET:
  // to the end), each with at most limit steps.
  int run(size_t start, size_t lastStart, uint32_t limit) {
    if (limit != limit_) pcre2_set_match_limit(context_.get(), limit_ = limit);
    if (lastStart != lastStart_) pcre2_set_offset_limit(context_.get(), lastStart_ = lastStart);
    int rc = call(start);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !largeStack_) {
      largeStack_.reset(pcre2_jit_stack_create(32 * 1024, kLargeJitStack, nullptr));
      if (!largeStack_) return rc;
      pcre2_jit_stack_assign(context_.get(), nullptr, largeStack_.get());
      rc = call(start);
    }
    return rc;
  }

  int call(size_t start) {
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject_.data()), subject_.size(), start, checked_,
                               data_, context_.get());
    checked_ = PCRE2_NO_UTF_CHECK;  // the subject's UTF-16 is checked on the first call only
    return rc;
  }

  // The first start position from `from` on whose attempt needs more than kStepsPerStart
  // steps, where `from` is where the failed call began: found as [first, last] with
  // first == last, or as the few positions around it when the text there holds only line
  // breaks and lead surrogates, which no call may end on. Calls over windows that double in
  // size find the window that holds it, as cheaply as a search that ends right after it;
  // halving the window then finds the position. Returns PCRE2_ERROR_MATCHLIMIT, or the
  // engine's result for a call that ended otherwise: a match (the first from `from` on, as
  // the windows before it had none) or no match in the rest of the text.
  int findCostlyStart(size_t from, size_t& first, size_t& last) {
    const size_t end = subject_.size();
    size_t lo = from, hi = from, width = 1;
    for (;;) {
      hi = std::min(end, lo + width - 1);
      while (!cutsCleanly(hi)) ++hi;
      const int rc = run(lo, hi, kStepsPerStart);
      if (rc == PCRE2_ERROR_MATCHLIMIT) break;
      if (rc != PCRE2_ERROR_NOMATCH || hi >= end) return rc;
      lo = hi + 1;
      width *= 2;
    }
    while (lo < hi) {
      // A clean cut in [lo, hi - 1], the one nearest the middle from below, else from above.
      const size_t middle = lo + (hi - lo - 1) / 2;
      size_t mid = middle;
      while (mid > lo && !cutsCleanly(mid)) --mid;
      if (!cutsCleanly(mid)) {
        mid = middle;
        while (mid + 1 < hi && !cutsCleanly(mid)) ++mid;
        if (!cutsCleanly(mid)) break;
      }
      const int rc = run(lo, mid, kStepsPerStart);
      if (rc == PCRE2_ERROR_MATCHLIMIT) {
        hi = mid;
      } else if (rc == PCRE2_ERROR_NOMATCH) {
        lo = mid + 1;
      } else {
        return rc;
      }
    }
    first = lo;
    last = hi;
    return PCRE2_ERROR_MATCHLIMIT;
  }

  // The start positions first to last again, with more steps each drawn from the budget each
  // time (four times as many as the last) until the call ends or the budget is spent. A try
  // that runs out of steps is wasted work, so the first gets enough for a lazy scan to the end
  // of the text (about a step for each character left; twice that), or fewer when the last
  // costly position needed fewer. Each try is charged in full for each position, since the
  // steps a call took are not known.
  int retryWithMore(size_t first, size_t last) {
    const uint64_t positions = last - first + 1;
    uint64_t steps = std::max<uint64_t>(4 * uint64_t{kStepsPerStart},
                                        std::min<uint64_t>(firstRetry_, 2 * (subject_.size() - first + 1)));
    for (bool firstTry = true;; firstTry = false) {
      const uint64_t granted = std::min({steps, budget_ / positions, uint64_t{UINT32_MAX}});
      if (granted == 0) return PCRE2_ERROR_MATCHLIMIT;
      budget_ -= granted * positions;
      const int rc = run(first, last, static_cast<uint32_t>(granted));
      if (rc != PCRE2_ERROR_MATCHLIMIT) {
        // The next costly position starts where this one ended, or lower when this one needed
        // no more than its first try, so that a run of cheaper ones is not charged for long
        // for a dear one before them.
        firstRetry_ = firstTry ? granted / 2 : granted;
        return rc;
      }
      steps = granted * 4;
    }
  }

  // Whether a call that tries start positions up to p and a call that begins at p + 1
  // together try what one call would. Not after a lead surrogate, nor after a CR or an LF: the
  // engine skips the LF of a CR LF after an attempt at the CR, and its JIT code compares a
  // position with the last one a call may try before that skip, so that a call ending on such
  // an LF tries the position after it.
  bool cutsCleanly(size_t p) const {
    if (p >= subject_.size()) return true;
    const char16_t c = subject_[p];
    return c != u'\r' && c != u'\n' && !isHighSurrogate(c);
  }

  const pcre2_code* code_;
  const U16& subject_;
  pcre2_match_data* data_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> largeStack_;
  uint64_t budget_;
  uint64_t firstRetry_ = UINT64_MAX;
  uint32_t perStart_ = kStepsPerStart;
  uint32_t checked_ = 0;
  uint32_t limit_ = 0;  // the context's match limit and offset limit, once set
  size_t lastStart_ = PCRE2_UNSET;
  bool anchored_ = false;
  bool retryAlone_ = true;
  bool afterCostly_ = false;
};

}  // namespace

struct RegexObject::Compiled {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  Text pattern;  // GBK, after placeholder replacement
  int groups = 0;
};

struct RegexObject::Matches {
  U16 subject;   // what the engine searched (stray bytes as their search characters)
  U16 original;  // the text's own units when it held stray bytes; empty otherwise
  const U16& text() const { return original.empty() ? subject : original; }
  // Per match: the start and end of the whole match, then of each group (-1 when unset),
  // in UTF-16 units.
  std::vector<std::vector<long>> spans;
  int groups = 0;

  Text piece(long start, long end) const {
    if (start < 0 || end < start) return {};
    return u16ToGbkKeepingSurrogates(
        std::u16string_view(text()).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
  }
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject&) = default;
RegexObject& RegexObject::operator=(const RegexObject&) = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

bool RegexObject::execute(std::string_view pattern, std::string_view searched, bool caseSensitive, bool multiline,
                          bool global, bool quotePlaceholder) {
  compiled_.reset();
  matches_.reset();
  searched_.clear();

  Text gbkPattern = quotePlaceholder ? resolveQuotePlaceholder(pattern) : Text(pattern);
  U16 patternUnits = gbkToU16(gbkPattern);
  substituteStrayUnits(patternUnits);
  const U16 source = translatePattern(patternUnits);

  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  if (!context) return false;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                     PCRE2_DOLLAR_ENDONLY | PCRE2_USE_OFFSET_LIMIT;
  if (!caseSensitive) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  int error = 0;
  PCRE2_SIZE errorOffset = 0;
  auto compiled = std::make_shared<Compiled>();
  compiled->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error,
                                     &errorOffset, context.get()));
  if (!compiled->code) return false;
  // Without JIT support (or memory for it) the interpreter gives the same results.
  pcre2_jit_compile(compiled->code.get(), PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(compiled->code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  compiled->groups = static_cast<int>(captures);
  compiled->pattern = std::move(gbkPattern);

  auto matches = std::make_shared<Matches>();
  matches->subject = gbkToU16(searched);
  if (std::any_of(matches->subject.begin(), matches->subject.end(),
                  [](char16_t c) { return isHighSurrogate(c) || isLowSurrogate(c); })) {
    matches->original = matches->subject;
    if (!substituteStrayUnits(matches->subject)) matches->original.clear();
  }
  matches->groups = compiled->groups;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  if (!data) return false;

  const U16& subject = matches->subject;
  Search search(compiled->code.get(), subject, data.get(), source);
  if (!search.ok()) return false;
  size_t from = 0;
  while (from <= subject.size()) {
    const int rc = search.find(from);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;  // budget spent, stack or other limit: no trustworthy result
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    std::vector<long> spans(2 * (static_cast<size_t>(compiled->groups) + 1), -1);
    for (int g = 0; g <= compiled->groups; ++g) {
      if (g < rc && ov[2 * g] != PCRE2_UNSET) {
        spans[2 * g] = static_cast<long>(ov[2 * g]);
        spans[2 * g + 1] = static_cast<long>(ov[2 * g + 1]);
      }
    }
    const size_t start = ov[0], end = ov[1];
    matches->spans.push_back(std::move(spans));
    if (!global) break;
    if (end > start) {
      from = end;
    } else {
      // An empty match: go on one character further, taking both units of a surrogate pair
      // and both characters of a CR LF line break, so "^$" finds an empty line once.
      if (end >= subject.size()) break;
      from = end + 1;
      if (from < subject.size() &&
          ((subject[end] >= 0xD800 && subject[end] <= 0xDBFF && subject[from] >= 0xDC00 && subject[from] <= 0xDFFF) ||
           (subject[end] == u'\r' && subject[from] == u'\n')))
        ++from;
    }
  }

  compiled_ = std::move(compiled);
  matches_ = std::move(matches);
  searched_.assign(searched);
  return true;
}

Text RegexObject::pattern() const { return compiled_ ? compiled_->pattern : Text(); }

Text RegexObject::replace(std::string_view replacement) const {
  if (!matches_) return {};
  const Matches& m = *matches_;
  const U16 rep = gbkToU16(replacement);
  const std::u16string_view subject = m.text();
  U16 out;
  out.reserve(subject.size());
  size_t last = 0;
  auto group = [&](const std::vector<long>& s, int g) -> std::u16string_view {
    if (s[2 * g] < 0) return {};
    return subject.substr(static_cast<size_t>(s[2 * g]), static_cast<size_t>(s[2 * g + 1] - s[2 * g]));
  };
  for (const auto& s : m.spans) {
    const size_t start = static_cast<size_t>(s[0]), end = static_cast<size_t>(s[1]);
    out.append(subject.substr(last, start - last));
    for (size_t i = 0; i < rep.size(); ++i) {
      const char16_t c = rep[i];
      if (c != u'$' || i + 1 >= rep.size()) {
        out.push_back(c);
        continue;
      }
      const char16_t d = rep[i + 1];
      if (d == u'$') {
        out.push_back(u'$');
        ++i;
      } else if (d == u'&') {
        out.append(subject.substr(start, end - start));
        ++i;
      } else if (d == u'`') {
        out.append(subject.substr(0, start));
        ++i;
      } else if (d == u'\'') {
        out.append(subject.substr(end));
        ++i;
      } else if (d >= u'0' && d <= u'9') {
        // Two digits when they name a group, else one digit when it does, else literal.
        const int one = d - u'0';
        const int two =
            (i + 2 < rep.size() && rep[i + 2] >= u'0' && rep[i + 2] <= u'9') ? one * 10 + (rep[i + 2] - u'0') : -1;
        if (two >= 1 && two <= m.groups) {
          out.append(group(s, two));
          i += 2;
        } else if (one >= 1 && one <= m.groups) {
          out.append(group(s, one));
          i += 1;
        } else {
          out.push_back(c);
        }
      } else {
        out.push_back(c);
      }
    }
    last = end;
  }
  out.append(subject.substr(last));
  return u16ToGbkKeepingSurrogates(out);
}

int RegexObject::matchCount() const { return matches_ ? static_cast<int>(matches_->spans.size()) : 0; }

Text RegexObject::matchText(int matchIndex) const {
  if (!matches_ || matchIndex < 1 || static_cast<size_t>(matchIndex) > matches_->spans.size()) return {};
  const auto& s = matches_->spans[static_cast<size_t>(matchIndex) - 1];
  return matches_->piece(s[0], s[1]);
}

Text RegexObject::subMatchText(int matchIndex, int groupIndex) const {
  if (!matches_ || matchIndex < 1 || static_cast<size_t>(matchIndex) > matches_->spans.size()) return {};
  if (groupIndex < 1 || groupIndex > matches_->groups) return {};
  const auto& s = matches_->spans[static_cast<size_t>(matchIndex) - 1];
  return matches_->piece(s[2 * static_cast<size_t>(groupIndex)], s[2 * static_cast<size_t>(groupIndex) + 1]);
}

int RegexObject::subMatchCount() const {
  if (!matches_ || matches_->spans.empty()) return 0;
  return matches_->groups;
}

}  // namespace mofa
