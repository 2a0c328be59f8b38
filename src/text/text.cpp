#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {

// ---------------------------------------------------------------------------------------
// Boundary-aware search

bool equalIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  while (i < a.size()) {
    size_t la = gbkCharLength(a, i), lb = gbkCharLength(b, i);
    if (la != lb) return false;
    if (la == 1) {
      if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    } else if (std::memcmp(a.data() + i, b.data() + i, la) != 0) {
      return false;
    }
    i += la;
  }
  return true;
}

std::string foldAsciiCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    size_t l = gbkCharLength(s, i);
    if (l == 1) out[i] = static_cast<char>(asciiLower(out[i]));
    i += l;
  }
  return out;
}

TextFinder::TextFinder(std::string_view text, std::string_view pattern, bool ignoreCase, size_t start)
    : text_(text), pattern_(pattern), start_(std::min(start, text.size())), cursor_(start_), lastStart_(start_) {
  if (pattern.empty()) return;
  // A byte below 0x30 can never be part of a multi-byte character, so a match that starts
  // with one (a line break, a space, most punctuation) starts on a boundary.
  startIsBoundary_ = static_cast<unsigned char>(pattern[0]) < 0x30;
  if (!ignoreCase) return;
  auto isLetter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (size_t i = 0; i < pattern.size();) {
    size_t l = gbkCharLength(pattern, i);
    if (l == 1 && isLetter(pattern[i])) {
      fold_ = true;
    } else if (anchorOffset_ == npos) {
      anchorOffset_ = i;
    }
    i += l;
  }
  if (fold_ && anchorOffset_ == npos) {
    lower_ = static_cast<char>(asciiLower(pattern[0]));
    upper_ = static_cast<char>(lower_ - 32);
  }
}

size_t TextFinder::nextCandidate(size_t from) {
  const size_t n = text_.size(), m = pattern_.size();
  if (from + m > n) return npos;
  if (!fold_) return text_.find(pattern_, from);
  const char* base = text_.data();
  if (anchorOffset_ != npos) {
    const char* hit =
        static_cast<const char*>(std::memchr(base + from + anchorOffset_, pattern_[anchorOffset_], n - m + 1 - from));
    return hit ? static_cast<size_t>(hit - base) - anchorOffset_ : npos;
  }
  // Every byte is a letter: the next place where the first letter stands in either case. Each
  // case keeps its own look-ahead, so the text is scanned once per case at most.
  const char* at = base + from;
  const char* end = base + (n - m + 1);
  if (!nextLower_ || nextLower_ < at) nextLower_ = static_cast<const char*>(std::memchr(at, lower_, end - at));
  if (!nextUpper_ || nextUpper_ < at) nextUpper_ = static_cast<const char*>(std::memchr(at, upper_, end - at));
  if (!nextLower_) nextLower_ = end;
  if (!nextUpper_) nextUpper_ = end;
  const char* hit = std::min(nextLower_, nextUpper_);
  return hit >= end ? npos : static_cast<size_t>(hit - base);
}

bool TextFinder::atBoundary(size_t p) {
  if (p < cursor_) {
    // The forward walk below stepped over p: the character that starts at lastStart_ ends at
    // cursor_, so p is a boundary only when it is that character's start. Candidates never go
    // backwards past it; if one did, start again from the top.
    if (p > lastStart_) return false;
    if (p == lastStart_) return true;
    cursor_ = lastStart_ = start_;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(text_.data());
  // Bytes from 0x81 to 0xFE pair off as double-byte characters. Walk back over such a run to
  // a position known to start a character; p then starts one when the run before it has an
  // even length.
  size_t q = p;
  while (q > cursor_ && t[q - 1] >= 0x81 && t[q - 1] != 0xFF) --q;
  const bool runStartKnown = q == cursor_ || t[q - 1] < 0x30 || t[q - 1] > 0x39;
  if (runStartKnown) {
    if ((p - q) % 2 == 0) {
      cursor_ = lastStart_ = p;
      return true;
    }
    // p - 1 starts a character; it is a single byte only when what follows is no trail.
    cursor_ = lastStart_ = p - 1;
    if (gbkCharLength(text_, p - 1) != 1) return false;
    cursor_ = p;  // lastStart_ stays p - 1, the single byte before it
    return true;
  }
  // A digit before the run may belong to a four-byte character: walk forward instead,
  // starting from the nearest byte below 0x30, which always stands alone.
  if (p - cursor_ > 64) {
    size_t r = p;
    while (r > cursor_ && t[r - 1] >= 0x30) --r;
    cursor_ = lastStart_ = r;
  }
  while (cursor_ < p) {
    lastStart_ = cursor_;
    cursor_ += gbkCharLength(text_, cursor_);
  }
  return cursor_ == p;
}

bool TextFinder::matchesAt(size_t p) const {
  // Walk the pattern and the text in step: the characters must have the same lengths (so the
  // match ends on a boundary too), single bytes compared folded when case is ignored.
  size_t i = p, j = 0;
  while (j < pattern_.size()) {
    size_t a = gbkCharLength(text_, i), b = gbkCharLength(pattern_, j);
    if (a != b) return false;
    if (a == 1) {
      if (fold_ ? asciiLower(text_[i]) != asciiLower(pattern_[j]) : text_[i] != pattern_[j]) return false;
    } else if (std::memcmp(text_.data() + i, pattern_.data() + j, a) != 0) {
      return false;
    }
    i += a;
    j += b;
  }
  return true;
}

bool TextFinder::bytesMatchFolded(size_t p) const {
  for (size_t j = 0; j < pattern_.size(); ++j)
    if (asciiLower(text_[p + j]) != asciiLower(pattern_[j])) return false;
  return true;
}

size_t TextFinder::next(size_t from) {
  if (pattern_.empty()) return npos;
  for (size_t p = nextCandidate(from); p != npos; p = nextCandidate(p + 1)) {
    // The cheap byte comparison rejects most candidates before the boundary is looked at.
    if (fold_ && !bytesMatchFolded(p)) continue;
    if ((startIsBoundary_ || atBoundary(p)) && matchesAt(p)) return p;
  }
  return npos;
}

// ---------------------------------------------------------------------------------------
// Primitive operations

size_t gbkCharCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += gbkCharLength(s, i)) ++n;
  return n;
}

int compare(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (r != 0) return r < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int find(std::string_view text, std::string_view searched, int start, bool ignoreCase) {
  if (start < 1) start = 1;
  if (searched.empty() || static_cast<size_t>(start - 1) > text.size()) return -1;
  // The start is taken as a character's first byte: the search reads the text from there on
  // only, so a loop of finds over a long text costs one pass over it.
  TextFinder f(text, searched, ignoreCase, static_cast<size_t>(start - 1));
  size_t p = f.next(static_cast<size_t>(start - 1));
  return p == TextFinder::npos ? -1 : static_cast<int>(p + 1);
}

Text left(std::string_view text, int n) {
  if (n <= 0) return {};
  return Text(text.substr(0, static_cast<size_t>(n)));
}

Text right(std::string_view text, int n) {
  if (n <= 0) return {};
  size_t k = std::min(text.size(), static_cast<size_t>(n));
  return Text(text.substr(text.size() - k));
}

Text mid(std::string_view text, int start, int n) {
  if (n <= 0) return {};
  if (start < 1) start = 1;
  size_t s = static_cast<size_t>(start - 1);
  if (s >= text.size()) return {};
  return Text(text.substr(s, static_cast<size_t>(n)));
}

Text replace(std::string_view text, std::string_view searched, std::string_view replacement, bool caseSensitive,
             int start, int maxCount) {
  if (start < 1) start = 1;
  size_t from = static_cast<size_t>(start - 1);
  if (searched.empty() || from > text.size() || maxCount == 0) return Text(text);
  TextFinder f(text, searched, !caseSensitive);
  Text out;
  size_t copied = 0;
  int done = 0;
  for (size_t p = f.next(from); p != TextFinder::npos; p = f.next(p + searched.size())) {
    if (out.empty()) out.reserve(text.size() + (replacement.size() > searched.size() ? text.size() / 8 : 0));
    out.append(text.data() + copied, p - copied);
    out.append(replacement);
    copied = p + searched.size();
    if (maxCount > 0 && ++done >= maxCount) break;
  }
  if (copied == 0 && out.empty()) return Text(text);
  out.append(text.data() + copied, text.size() - copied);
  return out;
}

TextList split(std::string_view text, std::string_view separator) {
  TextList pieces;
  if (separator.empty()) {
    pieces.emplace_back(text);
    return pieces;
  }
  TextFinder f(text, separator, false);
  size_t from = 0;
  for (size_t p = f.next(0); p != TextFinder::npos; p = f.next(p + separator.size())) {
    pieces.emplace_back(text.substr(from, p - from));
    from = p + separator.size();
  }
  pieces.emplace_back(text.substr(from));
  return pieces;
}

Text join(const TextList& pieces, std::string_view separator) {
  Text out;
  size_t total = 0;
  for (const auto& p : pieces) total += p.size() + separator.size();
  out.reserve(total);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

Text trim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return Text(text.substr(b, e - b + 1));
}

Text removeSpaces(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out;
}

// ---------------------------------------------------------------------------------------
// Shared operations

Text resolveQuotePlaceholder(std::string_view text) { return replace(text, kQuotePlaceholder, "\"", true); }

Text textBefore(std::string_view text, std::string_view marker, int start, bool ignoreCase) {
  int p = find(text, marker, start < 1 ? 1 : start, ignoreCase);
  if (p < 1) return {};
  return left(text, p - 1);
}

Text textBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker, int start,
                 bool ignoreCase) {
  Text l = resolveQuotePlaceholder(leftMarker);
  Text r = resolveQuotePlaceholder(rightMarker);
  int p = find(text, l, start < 1 ? 1 : start, ignoreCase);
  if (p < 1) return {};
  int from = p + static_cast<int>(l.size());
  int q = find(text, r, from, ignoreCase);
  if (q < 1) return {};
  return mid(text, from, q - from);
}

Bytes gbkToUtf16(std::string_view text) {
  if (text.empty()) return {};
  std::u16string u = gbkToU16(text);
  Bytes out;
  out.resize(u.size() * 2 + 2);
  for (size_t i = 0; i < u.size(); ++i) {
    out[2 * i] = static_cast<char>(u[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(u[i] >> 8);
  }
  out[out.size() - 2] = out[out.size() - 1] = '\0';
  return out;
}

namespace {

struct Composition {
  char16_t base, mark, composed;
};

// The precomposed Latin letters a base letter and a combining mark fold into, so that text
// typed as decomposed pinyin (a + U+0304) reaches GBK as the single letter GBK has.
constexpr Composition kCompositions[] = {
    {u'A', 0x300, 0xC0},  {u'E', 0x300, 0xC8},  {u'I', 0x300, 0xCC},  {u'O', 0x300, 0xD2},  {u'U', 0x300, 0xD9},
    {u'a', 0x300, 0xE0},  {u'e', 0x300, 0xE8},  {u'i', 0x300, 0xEC},  {u'o', 0x300, 0xF2},  {u'u', 0x300, 0xF9},
    {0xFC, 0x300, 0x1DC}, {0xDC, 0x300, 0x1DB}, {u'A', 0x301, 0xC1},  {u'E', 0x301, 0xC9},  {u'I', 0x301, 0xCD},
    {u'O', 0x301, 0xD3},  {u'U', 0x301, 0xDA},  {u'Y', 0x301, 0xDD},  {u'a', 0x301, 0xE1},  {u'e', 0x301, 0xE9},
    {u'i', 0x301, 0xED},  {u'o', 0x301, 0xF3},  {u'u', 0x301, 0xFA},  {u'y', 0x301, 0xFD},  {0xFC, 0x301, 0x1D8},
    {0xDC, 0x301, 0x1D7}, {u'A', 0x302, 0xC2},  {u'E', 0x302, 0xCA},  {u'I', 0x302, 0xCE},  {u'O', 0x302, 0xD4},
    {u'U', 0x302, 0xDB},  {u'a', 0x302, 0xE2},  {u'e', 0x302, 0xEA},  {u'i', 0x302, 0xEE},  {u'o', 0x302, 0xF4},
    {u'u', 0x302, 0xFB},  {u'A', 0x303, 0xC3},  {u'N', 0x303, 0xD1},  {u'O', 0x303, 0xD5},  {u'a', 0x303, 0xE3},
    {u'n', 0x303, 0xF1},  {u'o', 0x303, 0xF5},  {u'A', 0x304, 0x100}, {u'a', 0x304, 0x101}, {u'E', 0x304, 0x112},
    {u'e', 0x304, 0x113}, {u'I', 0x304, 0x12A}, {u'i', 0x304, 0x12B}, {u'O', 0x304, 0x14C}, {u'o', 0x304, 0x14D},
    {u'U', 0x304, 0x16A}, {u'u', 0x304, 0x16B}, {0xFC, 0x304, 0x1D6}, {0xDC, 0x304, 0x1D5}, {u'A', 0x308, 0xC4},
    {u'E', 0x308, 0xCB},  {u'I', 0x308, 0xCF},  {u'O', 0x308, 0xD6},  {u'U', 0x308, 0xDC},  {u'a', 0x308, 0xE4},
    {u'e', 0x308, 0xEB},  {u'i', 0x308, 0xEF},  {u'o', 0x308, 0xF6},  {u'u', 0x308, 0xFC},  {u'y', 0x308, 0xFF},
    {u'A', 0x30A, 0xC5},  {u'a', 0x30A, 0xE5},  {u'A', 0x30C, 0x1CD}, {u'a', 0x30C, 0x1CE}, {u'E', 0x30C, 0x11A},
    {u'e', 0x30C, 0x11B}, {u'I', 0x30C, 0x1CF}, {u'i', 0x30C, 0x1D0}, {u'O', 0x30C, 0x1D1}, {u'o', 0x30C, 0x1D2},
    {u'U', 0x30C, 0x1D3}, {u'u', 0x30C, 0x1D4}, {0xFC, 0x30C, 0x1DA}, {0xDC, 0x30C, 0x1D9}, {u'C', 0x327, 0xC7},
    {u'c', 0x327, 0xE7},
};

}  // namespace

Text utf16ToGbk(std::string_view utf16le) {
  std::u16string u;
  u.reserve(utf16le.size() / 2);
  for (size_t i = 0; i + 1 < utf16le.size(); i += 2) {
    char16_t c = static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                       (static_cast<unsigned char>(utf16le[i + 1]) << 8));
    if (c == 0) break;
    if (c >= 0x300 && c <= 0x36F && !u.empty()) {
      bool composed = false;
      for (const auto& k : kCompositions)
        if (k.mark == c && k.base == u.back()) {
          u.back() = k.composed;
          composed = true;
          break;
        }
      if (composed) continue;
    }
    u.push_back(c);
  }
  return u16ToGbk(u);
}

namespace {

const char* charsetOfCodePage(int codePage) {
  switch (codePage) {
    case kCodePageAnsi:
    case kCodePageGbk:
    case kCodePageGb18030:
    case 20936:
      return "GBK";
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageUtf16Le:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 950:
      return "BIG5";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 1252:
      return "CP1252";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      return nullptr;
  }
}

}  // namespace

Text convertText(std::string_view text, int fromCodePage, int toCodePage) {
  const char* from = charsetOfCodePage(fromCodePage);
  const char* to = charsetOfCodePage(toCodePage);
  if (!from || !to) return {};
  std::string out;
  convertCharset(text, from, to, out);
  return out;
}

Text utf8BytesToGbk(std::string_view bytes, int codePage) {
  if (bytes.empty()) return {};
  return convertText(bytes, kCodePageUtf8, codePage);
}

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
void appendPercent(Text& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 15]);
}
}  // namespace

Text urlEncodeUtf8(std::string_view text) {
  std::string utf8 = gbkToUtf8(text);
  Text out;
  out.reserve(utf8.size() * 2);
  for (unsigned char c : utf8) {
    if (c <= 0x7A)
      out.push_back(static_cast<char>(c));
    else
      appendPercent(out, c);
  }
  return out;
}

Text urlEncode(std::string_view text, bool keepUnreserved, bool toUtf8) {
  if (text.empty()) return {};
  std::string bytes = toUtf8 ? convertText(text, kCodePageGbk, kCodePageUtf8) : std::string(text);
  Text out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    bool keep = keepUnreserved &&
                (c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (keep)
      out.push_back(static_cast<char>(c));
    else
      appendPercent(out, c);
  }
  return out;
}

Text replaceMany(std::string_view text, std::optional<int> maxCount, int start, bool caseSensitive,
                 const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
  Text current(text);
  size_t n = std::min<size_t>(pairs.size(), 5);
  for (size_t i = 0; i < n; ++i) {
    if (pairs[i].first.empty()) continue;
    current = replace(current, pairs[i].first, pairs[i].second, caseSensitive, start < 1 ? 1 : start,
                      maxCount ? std::max(*maxCount, 0) : -1);
  }
  return current;
}

int countOccurrences(std::string_view text, std::string_view searched, bool caseSensitive) {
  if (text.empty() || searched.empty()) return 0;
  TextFinder f(text, searched, !caseSensitive);
  int n = 0;
  for (size_t p = f.next(0); p != TextFinder::npos; p = f.next(p + searched.size())) ++n;
  return n;
}

Text mergeCookieJar(Text& jar, Text& received) {
  jar = removeSpaces(jar);
  received = removeSpaces(received);
  // An empty text, or a ";" at the end, holds no cookie: no empty entry may reach the
  // merged text, where it would show as a stray "; ".
  auto entries = [](const Text& cookies) {
    TextList list;
    for (auto& e : split(cookies, ";"))
      if (!e.empty()) list.push_back(std::move(e));
    return list;
  };
  TextList oldList = entries(jar);
  TextList newList = entries(received);
  auto nameOf = [](const Text& entry) {
    size_t eq = entry.find('=');
    return trim(eq == Text::npos ? std::string_view(entry) : std::string_view(entry).substr(0, eq));
  };
  std::unordered_set<Text> newNames;
  for (const auto& e : newList) newNames.insert(nameOf(e));
  // An old entry is appended only when no entry already in the new list (received, or an old
  // one appended before it) has its name.
  for (const auto& e : oldList)
    if (newNames.insert(nameOf(e)).second) newList.push_back(e);
  Text merged;
  for (const auto& e : newList) {
    if (e.size() >= 8 && e.compare(e.size() - 8, 8, "=deleted") == 0) continue;
    merged += e;
    merged += "; ";
  }
  if (merged.size() >= 2) merged.resize(merged.size() - 2);
  TextList kept;
  std::unordered_set<Text> seen;
  for (auto& e : split(merged, "; "))
    if (seen.insert(e).second) kept.push_back(std::move(e));
  jar = join(kept, "; ");
  return jar;
}

}  // namespace mofa
