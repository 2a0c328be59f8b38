// Runs arbitrary patterns over arbitrary texts, as GBK byte strings, through every query of
// the regular-expression object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/regex_object.h"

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

  mofa::RegexObject re;
  if (!re.execute(pattern, text, flags & 1, flags & 2, flags & 4, flags & 8)) return 0;
  (void)re.pattern();
  (void)re.replace("[$1$&$$]");
  const int matches = re.matchCount();
  const int groups = re.subMatchCount();
  for (int m = 0; m <= matches + 1 && m < 64; ++m) {
    (void)re.matchText(m);
    for (int g = 0; g <= groups + 1 && g < 16; ++g) (void)re.subMatchText(m, g);
  }
  return 0;
}
