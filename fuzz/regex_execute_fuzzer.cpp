// Runs arbitrary patterns over arbitrary texts, as GBK byte strings, through every query of
// the regular-expression object, and checks its matches against the engine's own loop over
// the same text wherever both reach a result: the bound on the whole search may give up on a
// search, never change what it finds.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/regex_reference.h"
#include "text/encoding.h"
#include "text/regex_object.h"
#include "text/text.h"

namespace {

// Whether the object hands the pattern (as characters) to the engine unchanged: it rewrites
// \s, \S, \v and escaped surrogate pairs into the engine's dialect.
bool passesUnchanged(std::u16string_view pattern) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != u'\\') continue;
    const char16_t next = pattern[i + 1];
    if (next == u's' || next == u'S' || next == u'v' || next == u'u') return false;
    ++i;
  }
  return true;
}

// Every match with its groups (in GBK, empty for a group that did not take part), as the
// engine's own loop finds them with the object's options and a limit for each start position,
// or nothing when the engine gave up or the text is too long to search that way quickly.
std::optional<std::vector<std::vector<std::string>>> engineMatches(std::string_view pattern, std::string_view text,
                                                                   bool caseSensitive, bool multiline, bool global) {
  const std::u16string p = mofa::gbkToU16(pattern);
  const std::u16string s = mofa::gbkToU16(text);
  if (s.size() > 2000) return std::nullopt;
  pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                    PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                        PCRE2_DOLLAR_ENDONLY | (caseSensitive ? 0 : PCRE2_CASELESS) | (multiline ? PCRE2_MULTILINE : 0),
                    &error, &offset, compileContext);
  pcre2_compile_context_free(compileContext);
  if (!code) return std::nullopt;
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 64 << 20, nullptr);
  pcre2_jit_stack_assign(context, nullptr, stack);
  pcre2_set_match_limit(context, 100000);
  uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  std::optional<std::vector<std::vector<std::string>>> out(std::in_place);
  size_t from = 0;
  while (from <= s.size()) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, 0, data, context);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      out.reset();
      break;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    std::vector<std::string> match;
    for (uint32_t g = 0; g <= groups; ++g) {
      const bool set = static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g];
      // A match may split a character past U+FFFF (\C takes one unit); the object keeps such a
      // half as a unit that is not text, as the edit box does.
      match.push_back(
          set ? mofa::u16ToGbkKeepingSurrogates(std::u16string_view(s).substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]))
              : std::string());
    }
    out->push_back(std::move(match));
    if (!global) break;
    from = mofa::test::nextSearchStart(s, ov[0], ov[1]);
    if (from == std::u16string_view::npos) break;
  }
  pcre2_jit_stack_free(stack);
  pcre2_match_context_free(context);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; the pattern runs up to the first zero byte, the
  // searched text is the rest (texts hold no zero byte, so none reaches the object).
  const uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = rest.find('\0');
  const std::string_view pattern = rest.substr(0, cut);
  std::string text(cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1));
  std::erase(text, '\0');

  const bool caseSensitive = flags & 1, multiline = flags & 2, global = flags & 4, quote = flags & 8;
  mofa::RegexObject re;
  if (!re.execute(pattern, text, caseSensitive, multiline, global, quote)) return 0;
  (void)re.pattern();
  (void)re.replace("[$1$&$$]");
  const int matches = re.matchCount();
  const int groups = re.subMatchCount();
  for (int m = 0; m <= matches + 1 && m < 64; ++m) {
    (void)re.matchText(m);
    for (int g = 0; g <= groups + 1 && g < 16; ++g) (void)re.subMatchText(m, g);
  }

  const std::string engineView = quote ? mofa::resolveQuotePlaceholder(pattern) : std::string(pattern);
  if (!passesUnchanged(mofa::gbkToU16(engineView))) return 0;
  const auto expected = engineMatches(engineView, text, caseSensitive, multiline, global);
  if (!expected) return 0;
  bool same = static_cast<size_t>(matches) == expected->size();
  for (int m = 1; same && m <= matches; ++m) {
    const auto& e = (*expected)[static_cast<size_t>(m) - 1];
    same = re.matchText(m) == e[0];
    for (size_t g = 1; same && g < e.size(); ++g) same = re.subMatchText(m, static_cast<int>(g)) == e[g];
  }
  if (!same) {
    std::fprintf(stderr, "RegexObject found %d matches, the engine's own loop %zu\n", matches, expected->size());
    std::abort();
  }
  return 0;
}
