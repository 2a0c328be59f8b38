/*
 * Encodes bytes into the dash variant of Base64 and decodes them back. Encoding indexes
 * kBase64DashAlphabet directly; decoding uses a 256-entry reverse table that is built from the
 * alphabet at compile time.
 */
#include "rewrite/base64_dash.h"

#include <array>

namespace mofa {
namespace {

constexpr std::array<signed char, 256> decodeTable() {
  std::array<signed char, 256> t{};
  // Every byte outside the alphabet, "=" included, stays -1, and the decoder treats -1 as the end
  // of a group.
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < kBase64DashAlphabet.size(); ++i)
    t[static_cast<unsigned char>(kBase64DashAlphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kDecode = decodeTable();

}  // namespace

Text base64DashEncode(std::string_view bytes) {
  Text out;
  // Four characters for each started group of three bytes, so 4 bytes reserve (4 + 2) / 3 × 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out.push_back(kBase64DashAlphabet[(v >> 18) & 63]);
    out.push_back(kBase64DashAlphabet[(v >> 12) & 63]);
    out.push_back(kBase64DashAlphabet[(v >> 6) & 63]);
    out.push_back(kBase64DashAlphabet[v & 63]);
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One byte 0x61 ("a") gives v = 0x610000 and the indexes 24 and 16, so the output is "YQ==".
    const unsigned v = p[i] << 16;
    out.push_back(kBase64DashAlphabet[(v >> 18) & 63]);
    out.push_back(kBase64DashAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
    out.push_back(kBase64DashAlphabet[(v >> 18) & 63]);
    out.push_back(kBase64DashAlphabet[(v >> 12) & 63]);
    out.push_back(kBase64DashAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

Bytes base64DashDecode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    // Only a CR directly followed by LF is dropped. A lone CR or LF stays and, since it is not in
    // the alphabet, ends its group.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    clean.push_back(text[i]);
  }
  Bytes out;
  out.reserve(clean.size() / 4 * 3 + 3);
  int lastValid = 4;
  for (size_t g = 0; g < clean.size(); g += 4) {
    unsigned idx[4] = {0, 0, 0, 0};
    int valid = 0;
    // An invalid character stops the group, and any characters after it in the same four are
    // skipped because g still advances by 4.
    for (; valid < 4 && g + valid < clean.size(); ++valid) {
      const signed char v = kDecode[static_cast<unsigned char>(clean[g + valid])];
      if (v < 0) break;
      idx[valid] = static_cast<unsigned>(v);
    }
    out.push_back(static_cast<char>(((idx[0] << 2) | (idx[1] >> 4)) & 0xFF));
    out.push_back(static_cast<char>(((idx[1] << 4) | (idx[2] >> 2)) & 0xFF));
    out.push_back(static_cast<char>(((idx[2] << 6) | idx[3]) & 0xFF));
    // Only the last group's count survives the loop, so earlier groups always give three bytes.
    // For "YQ==" valid is 2, so one byte of the three is kept.
    lastValid = valid;
  }
  // The last group keeps only the bytes its valid characters make whole.
  if (!out.empty() && lastValid < 4) out.resize(out.size() - static_cast<size_t>(lastValid >= 2 ? 4 - lastValid : 3));
  return out;
}

}  // namespace mofa
