// The files an unchanged document must save byte for byte, shared by the encoding, document
// and window tests: mixed line breaks, the Unicode line and paragraph separators, a UTF-16
// file's odd last byte, the private-use characters iconv has no GB18030 form for, damaged
// bytes, and random byte soups as a damaged file might hold.
#pragma once

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace mofa::test {

using NamedFile = std::pair<std::string, std::string>;  // name, bytes

inline const std::vector<NamedFile>& unchangedFiles() {
  static const std::vector<NamedFile> files = {
      {"CR LF with bare LF", "第一行\r\n第二行\n第三行\r\n\n末行"},
      {"CR LF with bare CR", G("甲\r\n乙\r丙\r\n\r\r\n")},
      {"all three styles", "a\rb\nc\r\nd\n\r"},
      {"LF with a CR LF at the end", "中\n文\n\r\n"},
      {"U+2028 and U+2029 in UTF-8", "第一段\u2029第二段\u2028同段\r\n末\u2028"},
      {"U+2029 only, with a BOM", "\xEF\xBB\xBF段一\u2029段二\u2029"},
      {"UTF-16 with an odd last byte", H("FF FE 2D 4E 0A 00 41")},
      {"UTF-16 BE with an odd last byte and mixed breaks", H("FE FF 4E 2D 00 0D 00 0A 00 41 00 0A 28 29 7F")},
      {"UTF-16 with U+2028", H("FF FE 2D 4E 28 20 41 00 0D 00 0A 00")},
      {"UTF-16 private-use characters", H("FF FE 2D 4E 8D E7 64 E8 16 E8 55 E8 0D 00 0A 00 96 E7")},
      {"UTF-8 private-use characters", "中文\uE78D\uE81E\uE816\uE855\n"},
      {"GBK with the private-use characters' forms", G("中") + H("84 31 82 36 82 35 91 34")},
      {"GBK with a bad byte and mixed breaks", "ab\xFF cd\r\n" + G("中文") + "\n\xD6"},
  };
  return files;
}

// Every pair of bytes (and a space after it) from a lead byte on, in one GBK file.
inline std::string everyBytePair() {
  std::string gbk;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
    for (unsigned trail = 1; trail <= 0xFF; ++trail) gbk += {static_cast<char>(lead), static_cast<char>(trail), ' '};
  return gbk;
}

// count short random byte strings without zero bytes, the same ones on every run.
inline std::vector<std::string> byteSoups(int count) {
  std::vector<std::string> soups;
  std::mt19937 rng(11);
  for (int round = 0; round < count; ++round) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) bytes.push_back(static_cast<char>(1 + rng() % 255));
    soups.push_back(std::move(bytes));
  }
  return soups;
}

}  // namespace mofa::test
