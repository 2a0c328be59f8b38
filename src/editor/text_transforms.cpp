#include "editor/text_transforms.h"

#include <array>
#include <string>

#include "text/encoding.h"

namespace mofa {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr unsigned char kFullWidthSpaceByte = 0xA1;  // 　 is A1 A1

bool isFullWidthSpaceAt(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == kFullWidthSpaceByte &&
         static_cast<unsigned char>(s[i + 1]) == kFullWidthSpaceByte;
}

// The next "\r\n" at or after `from`. CR and LF are never part of a double-byte or four-byte
// character (their bytes are below 0x30), so every byte match is a character match and the
// search needs no boundary tracking; the line commands run on whole 10 MB articles.
std::size_t findLineBreak(std::string_view text, std::size_t from) { return text.find(kCrLf, from); }

// Calls f with each line: the pieces between "\r\n" pairs, the piece after the last included.
template <class F>
void forEachLine(std::string_view text, F f) {
  std::size_t from = 0;
  for (std::size_t p = findLineBreak(text, 0); p != std::string_view::npos; p = findLineBreak(text, p + 2)) {
    f(text.substr(from, p - from));
    from = p + 2;
  }
  f(text.substr(from));
}

// Every "\r\n" replaced by `with`.
Text replaceLineBreaks(std::string_view text, std::string_view with) {
  Text out;
  out.reserve(text.size() + (with.size() > 2 ? text.size() / 8 : 0));
  std::size_t from = 0;
  for (std::size_t p = findLineBreak(text, 0); p != std::string_view::npos; p = findLineBreak(text, p + 2)) {
    out.append(text.data() + from, p - from);
    out.append(with);
    from = p + 2;
  }
  out.append(text.data() + from, text.size() - from);
  return out;
}

// A line is "short" when it holds at most one byte; the line-rebuilding commands drop it.
bool isShortLine(std::string_view line) { return line.size() <= 1; }

// The line without its leading and trailing spaces of both widths. `line` starts on a
// character boundary (a line always does), so stepping over whole spaces from the front stays
// on boundaries. At the back a half-width space byte is always a character of its own, but the
// bytes A1 A1 may be the trail of one character and the lead of the next, so the characters
// are walked from the front before a full-width space is taken off the end.
std::string_view trimLineSpaces(std::string_view line) {
  std::size_t b = 0, e = line.size();
  for (;;) {
    if (b < e && line[b] == ' ') {
      ++b;
    } else if (e - b >= 2 && isFullWidthSpaceAt(line, b)) {
      b += 2;
    } else {
      break;
    }
  }
  while (e > b && line[e - 1] == ' ') --e;
  if (e - b >= 2 && isFullWidthSpaceAt(line, e - 2)) {
    std::string_view rest = line.substr(0, e);
    std::size_t keep = b;  // end of the last character that is not a space
    for (std::size_t i = b; i < e;) {
      std::size_t l = gbkCharLength(rest, i);
      bool space = (l == 1 && rest[i] == ' ') || (l == 2 && isFullWidthSpaceAt(rest, i));
      i += l;
      if (!space) keep = i;
    }
    e = keep;
  }
  return line.substr(b, e - b);
}

// The full-width forms of the printable ASCII characters and the space, in GBK, and the way
// back. They are taken from the converter rather than from a byte rule: GBK keeps ＄ and ～ in
// row A1 (A1 E7, A1 AB), while A3 A4 and A3 FE, where a byte rule would look, are ￥ and ￣.
struct WidthTables {
  std::array<std::string, 128> fullOf;        // indexed by the ASCII byte; empty when it has none
  std::array<unsigned char, 65536> halfOf{};  // indexed by lead * 256 + trail; 0 when none

  WidthTables() {
    for (char16_t c = 0x21; c <= 0x7E; ++c)
      add(static_cast<unsigned char>(c), static_cast<char16_t>(0xFF01 + c - 0x21));
    add(' ', 0x3000);
  }
  void add(unsigned char ascii, char16_t full) {
    Text bytes = u16ToGbk(std::u16string(1, full));
    if (bytes.size() != 2) return;
    fullOf[ascii] = bytes;
    halfOf[static_cast<unsigned char>(bytes[0]) * 256 + static_cast<unsigned char>(bytes[1])] = ascii;
  }
};

const WidthTables& widthTables() {
  static const WidthTables tables;
  return tables;
}

}  // namespace

Text indentFirstLines(std::string_view document) { return replaceLineBreaks(document, "\r\n    "); }

Text insertBlankLines(std::string_view document) { return replaceLineBreaks(document, "\r\n\r\n"); }

Text trimAllLines(std::string_view document) {
  Text out;
  out.reserve(document.size() + 2);
  forEachLine(document, [&](std::string_view line) {
    if (isShortLine(line)) return;
    out.append(trimLineSpaces(line));
    out.append(kCrLf);
  });
  return out;
}

Text deleteBlankLines(std::string_view document) {
  Text out;
  out.reserve(document.size() + 2);
  forEachLine(document, [&](std::string_view line) {
    if (isShortLine(line)) return;
    out.append(line);
    out.append(kCrLf);
  });
  return out;
}

Text deleteAllOccurrences(std::string_view text, std::string_view searched) { return replace(text, searched, ""); }

Text joinLines(std::string_view text) { return replaceLineBreaks(text, ""); }

FindReplaceInput splitFindReplaceInput(std::string_view input) {
  // A byte 0x20 is never part of a double-byte or four-byte character, so the first one is
  // the first half-width space.
  std::size_t s = input.find(' ');
  if (s == std::string_view::npos) return {Text(), Text(input)};
  return {Text(input.substr(0, s)), Text(input.substr(s + 1))};
}

Text findAndReplace(std::string_view text, const FindReplaceInput& input) {
  return replace(text, input.searched, input.replacement, true);
}

Text toHalfWidth(std::string_view text) {
  const WidthTables& t = widthTables();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  Text out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t l = gbkCharLength(text, i);
    if (l == 2) {
      unsigned char half = t.halfOf[p[i] * 256 + p[i + 1]];
      if (half) {
        out.push_back(static_cast<char>(half));
        i += 2;
        continue;
      }
    }
    out.append(text.data() + i, l);
    i += l;
  }
  return out;
}

Text toFullWidth(std::string_view text) {
  const WidthTables& t = widthTables();
  Text out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t l = gbkCharLength(text, i);
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (l == 1 && c < 0x80 && !t.fullOf[c].empty()) {
      out.append(t.fullOf[c]);
    } else {
      out.append(text.data() + i, l);
    }
    i += l;
  }
  return out;
}

std::size_t countLines(std::string_view text) {
  return static_cast<std::size_t>(countOccurrences(text, kCrLf, true)) + 1;
}

Text countStatusText(std::size_t characters, std::size_t lines) {
  static const Text head = utf8ToGbk("字数/行数统计结果：\r\n\r\n  字数： ");
  static const Text middle = utf8ToGbk("\r\n  行数： ");
  return head + std::to_string(characters) + middle + std::to_string(lines);
}

// The count is of the document's GBK bytes: a byte that is not text counts as the one byte
// it is saved as.
Text documentCountText(std::string_view document) {
  return countStatusText(gbkFileLength(document), countLines(document));
}

}  // namespace mofa
