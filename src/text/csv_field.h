// One field of a CSV line as the lists the editor exports write them (UTF-8, RFC 4180 quoting):
// a field holding a comma, a quote or a line break is quoted, with its quotes doubled.
#pragma once

#include <string>
#include <string_view>

namespace mofa {

inline std::string csvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace mofa
