#include "rewrite/translation_rules.h"

#include <cstdint>

#include "text/encoding.h"

namespace mofa {
namespace {

bool isHan(char16_t c) { return c >= 0x4E00 && c <= 0x9FA5; }
bool isUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isLower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool isLetter(char16_t c) { return isUpper(c) || isLower(c); }
bool isWordCharacter(char16_t c) { return isLetter(c) || isHan(c); }

bool hasNonAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

bool containsHanCharacter(std::string_view text) {
  if (!hasNonAscii(text)) return false;  // the common English line costs no conversion
  for (char16_t c : gbkToU16(text))
    if (isHan(c)) return true;
  return false;
}

Text lettersOnly(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = gbkCharLength(text, i);
    // Only a character of one byte can be a letter: the trail byte of a double-byte character
    // may look like one, and is skipped with its character.
    if (n == 1 && isLetter(static_cast<unsigned char>(text[i]))) out.push_back(text[i]);
    i += n;
  }
  return out;
}

Text handleEnglishText(std::string_view text) {
  const std::u16string in = gbkToU16(text);
  std::u16string runs;
  runs.reserve(in.size() + 8);
  for (size_t i = 0; i < in.size();) {
    if (!isWordCharacter(in[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < in.size() && isWordCharacter(in[j])) ++j;
    runs.append(in, i, j - i).push_back(u' ');
    i = j;
  }
  if (runs.empty()) return {};

  for (size_t i = 0; i + 1 < runs.size(); ++i) {
    if (!isUpper(runs[i]) || !isLower(runs[i + 1])) continue;
    size_t j = i + 1;
    while (j < runs.size() && isLower(runs[j])) ++j;
    const std::u16string word = runs.substr(i, j - i);
    const size_t at = runs.find(word);  // its first occurrence
    runs.replace(at, word.size(), u" " + word + u" ");
    break;
  }

  std::u16string out;
  out.reserve(runs.size());
  for (size_t k = 0; k < runs.size();) {
    if (runs[k] == u' ' && k + 1 < runs.size() && runs[k + 1] == u' ') {
      out.push_back(u' ');
      k += 2;
    } else {
      out.push_back(runs[k++]);
    }
  }
  return u16ToGbk(out);
}

Text googleRequestToken(std::string_view text) {
  // The seed 406398.(561666268 + 1526272306). The rule's arithmetic is on 32-bit patterns:
  // additions and left shifts wrap, ">>>" shifts in zeros, so unsigned arithmetic is exact.
  constexpr std::uint32_t h = 406398;
  constexpr std::uint32_t k = 561666268u + 1526272306u;
  std::uint32_t a = h;
  for (unsigned char b : gbkToUtf8(text)) {
    a += b;
    a += a << 10;  // "+-a"
    a ^= a >> 6;   // "^+6"
  }
  a += a << 3;   // "+-3"
  a ^= a >> 11;  // "^+b"
  a += a << 15;  // "+-f"
  a ^= k;
  // A negative 32-bit result is taken as its unsigned pattern, which a already is.
  const std::uint32_t m = a % 1000000u;
  return std::to_string(m) + "." + std::to_string(m ^ h);
}

}  // namespace mofa
