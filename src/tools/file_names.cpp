/*
 * Turns a GBK text into a single file name by replacing refused one-byte characters and every
 * "..".
 */
#include "tools/file_names.h"

namespace mofa {

Text safeFileName(std::string_view name) {
  constexpr std::string_view kRefused = "/\\:*?\"<>|";
  Text safe;
  safe.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t n = gbkCharLength(name, i);
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Only one-byte characters are checked, so a GBK trail byte such as 0x5C stays as it is and is
    // not taken for a backslash.
    const bool refused =
        n == 1 && (c < 0x20 || c == 0x7F || kRefused.find(static_cast<char>(c)) != std::string_view::npos);
    if (refused)
      safe += '_';
    else
      safe.append(name.substr(i, n));
    i += n;
  }
  return replace(safe, "..", "__");
}

}  // namespace mofa
