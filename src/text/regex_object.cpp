#include "text/regex_object.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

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

}  // namespace

struct RegexObject::Compiled {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
  Text pattern;  // GBK, after placeholder replacement
  int groups = 0;
};

struct RegexObject::Matches {
  U16 subject;
  // Per match: the start and end of the whole match, then of each group (-1 when unset),
  // in UTF-16 units.
  std::vector<std::vector<long>> spans;
  int groups = 0;

  Text piece(long start, long end) const {
    if (start < 0 || end < start) return {};
    return u16ToGbk(std::u16string_view(subject).substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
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
  const U16 source = translatePattern(gbkToU16(gbkPattern));

  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
  if (!context) return false;
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  uint32_t options =
      PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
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
  matches->groups = compiled->groups;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(compiled->code.get(), nullptr));
  if (!data) return false;

  const U16& subject = matches->subject;
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> largeStackContext;
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> largeStack;
  size_t from = 0;
  uint32_t checked = 0;  // the subject's UTF-16 is checked on the first call only
  while (from <= subject.size()) {
    int rc =
        pcre2_match(compiled->code.get(), text, subject.size(), from, checked, data.get(), largeStackContext.get());
    checked = PCRE2_NO_UTF_CHECK;
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && !largeStackContext) {
      largeStackContext.reset(pcre2_match_context_create(nullptr));
      largeStack.reset(pcre2_jit_stack_create(32 * 1024, kLargeJitStack, nullptr));
      if (!largeStackContext || !largeStack) return false;
      pcre2_jit_stack_assign(largeStackContext.get(), nullptr, largeStack.get());
      rc = pcre2_match(compiled->code.get(), text, subject.size(), from, checked, data.get(), largeStackContext.get());
    }
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) return false;  // backtracking or stack limit: no trustworthy result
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
  const std::u16string_view subject = m.subject;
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
  return u16ToGbk(out);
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
