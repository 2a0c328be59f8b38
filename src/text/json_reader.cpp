// The reader: the lenient JSON parser that fills a tree from GBK or UTF-16 text, with the
// escapes of keys and strings and the literals of numbers (see JsonDocument::parse).
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "text/encoding.h"
#include "text/json_document_internal.h"
#include "text/text.h"

namespace mofa::json_detail {
namespace {

// ---- Numbers --------------------------------------------------------------------------------

// Sets the node's value from a number literal that passed the reader's checks (ASCII, at
// least one digit).
void convertNumber(Node* n, std::string_view lit) {
  const char* b = lit.data();
  const char* e = b + lit.size();
  if (b < e && *b == '+') ++b;
  if (n->kind == JsonKind::Integer) {
    std::int64_t value = 0;
    auto r = std::from_chars(b, e, value);
    if (r.ec == std::errc::result_out_of_range)
      value = (*b == '-') ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    n->v.i = value;
  } else {
    double value = 0;
    auto r = std::from_chars(b, e, value);
    if (r.ec == std::errc::result_out_of_range) {
      const std::size_t ex = lit.find_first_of("eE");
      const bool tiny = ex != std::string::npos && ex + 1 < lit.size() && lit[ex + 1] == '-';
      value = tiny ? 0.0 : HUGE_VAL;
      if (*b == '-') value = -value;
    } else if (r.ec != std::errc()) {
      value = 0;
    }
    n->v.f = value;
  }
}

// ---- Characters -----------------------------------------------------------------------------

// Eight bytes at a time: the scans for the end of a quoted text and for ASCII run over long
// article bodies, where a byte at a time is most of the reading.
constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr bool kWordScan = std::endian::native == std::endian::little;

inline std::uint64_t loadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The top bit of each byte of w that equals b, and no other bit.
inline std::uint64_t bytesEqual(std::uint64_t w, unsigned b) {
  const std::uint64_t x = w ^ (kLowBits * b);
  return ~(((x & ~kHighBits) + ~kHighBits) | x | ~kHighBits);
}

// Characters of the text being read: GBK bytes (a character is one, two or four bytes, and
// a trail byte may look like "\" or "[") or UTF-16 units (each unit is taken on its own).
template <typename Ch>
struct Chars;

template <>
struct Chars<char> {
  static unsigned at(const char* p, std::size_t i) { return static_cast<unsigned char>(p[i]); }
  static std::size_t length(const char* p, std::size_t i, std::size_t n) {
    return static_cast<unsigned char>(p[i]) < 0x80 ? 1 : gbkCharLength(std::string_view(p, n), i);
  }
  static void append(U16& out, const char* p, std::size_t from, std::size_t to) {
    if (!isAscii(p, from, to)) {
      appendGbkAsU16(out, std::string_view(p + from, to - from));
      return;
    }
    const std::size_t at = out.size();
    out.resize(at + (to - from));
    widen(out.data() + at, p, from, to);
  }
  static bool isAscii(const char* p, std::size_t from, std::size_t to) {
    std::uint64_t seen = 0;
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) seen |= loadWord(p + i);
    for (; i < to; ++i) seen |= static_cast<unsigned char>(p[i]);
    return (seen & kHighBits) == 0;
  }
  // True when p[from, to) can be taken unit for unit: ASCII without a backslash.
  static bool isPlain(const char* p, std::size_t from, std::size_t to) {
    std::uint64_t bad = 0;
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
      const std::uint64_t w = loadWord(p + i);
      bad |= (w & kHighBits) | bytesEqual(w, '\\');
    }
    for (; i < to; ++i) {
      const unsigned c = static_cast<unsigned char>(p[i]);
      if (c >= 0x80 || c == '\\') return false;
    }
    return bad == 0;
  }
  static void widen(char16_t* out, const char* p, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) *out++ = static_cast<unsigned char>(p[i]);
  }
  // Whether the backslash byte at j, with a character starting at `from` (<= j), is the
  // trail byte of a two-byte character. Only a byte 0x81-0xFE right before it can be that
  // character's lead, and the byte before a run of such bytes always ends a character (it
  // is ASCII, 0x80 or 0xFF: a character of its own or the last byte of one, never a lead, and
  // never the second byte of a four-byte form, whose third and fourth bytes the run and the
  // backslash are not). The run therefore splits into two-byte characters from its start,
  // and the byte before j is a lead exactly when the run is odd. Counting stops at `from`,
  // which starts a character as the run's start does.
  static bool isTrailBackslash(const char* p, std::size_t from, std::size_t j) {
    std::size_t k = j;
    while (k > from && static_cast<unsigned char>(p[k - 1]) >= 0x81 && static_cast<unsigned char>(p[k - 1]) <= 0xFE)
      --k;
    return (j - k) % 2 == 1;
  }
  static int units(const char* p, std::size_t bytes) {
    return static_cast<int>(gbkToU16(std::string_view(p, bytes)).size());
  }
  // False when no byte of p[from, to) is a backslash; a true may come from a trail byte.
  static bool mayHoldBackslash(const char* p, std::size_t from, std::size_t to) {
    return std::memchr(p + from, '\\', to - from) != nullptr;
  }
  // The index of the first byte from i that is the quote or a backslash, or n. Quote bytes are never
  // trail bytes, so only a backslash byte calls for the careful walk.
  static std::size_t findQuoteOrBackslash(const char* p, std::size_t i, std::size_t n, unsigned quote) {
    if constexpr (kWordScan) {
      for (; i + 8 <= n; i += 8) {
        const std::uint64_t w = loadWord(p + i);
        const std::uint64_t hit = bytesEqual(w, quote) | bytesEqual(w, '\\');
        if (hit) return i + static_cast<std::size_t>(std::countr_zero(hit) / 8);
      }
    }
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == quote || c == '\\') return i;
    }
    return n;
  }
};

template <>
struct Chars<char16_t> {
  static unsigned at(const char16_t* p, std::size_t i) { return p[i]; }
  static std::size_t length(const char16_t*, std::size_t, std::size_t) { return 1; }
  static void append(U16& out, const char16_t* p, std::size_t from, std::size_t to) { out.append(p + from, to - from); }
  static int units(const char16_t*, std::size_t n) { return static_cast<int>(n); }
  static bool isPlain(const char16_t* p, std::size_t from, std::size_t to) { return !mayHoldBackslash(p, from, to); }
  static bool isTrailBackslash(const char16_t*, std::size_t, std::size_t) { return false; }
  static void widen(char16_t* out, const char16_t* p, std::size_t from, std::size_t to) {
    std::memcpy(out, p + from, (to - from) * sizeof(char16_t));
  }
  static bool mayHoldBackslash(const char16_t* p, std::size_t from, std::size_t to) {
    return std::find(p + from, p + to, u'\\') != p + to;
  }
  static std::size_t findQuoteOrBackslash(const char16_t* p, std::size_t i, std::size_t n, unsigned quote) {
    for (; i < n; ++i)
      if (p[i] == quote || p[i] == u'\\') return i;
    return n;
  }
};

bool isHexDigit(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
unsigned hexDigit(unsigned c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Resolves the escapes of p[from, to) into out (see the header). startAsLine: a \n with
// nothing before it gives LF alone (the start of a key). escapes, when given, holds the
// index of each backslash that starts an escape pair, in order, as the quoted text's first
// scan found them; without it the text is walked character by character to find them.
template <typename Ch>
void resolveEscapes(U16& out, const Ch* p, std::size_t from, std::size_t to, bool decodeUnicode, bool startAsLine,
                    const std::vector<std::size_t>* escapes = nullptr) {
  using C = Chars<Ch>;
  if (escapes ? escapes->empty() : !C::mayHoldBackslash(p, from, to)) {
    C::append(out, p, from, to);  // most texts have no escapes at all
    return;
  }
  const std::size_t base = out.size();
  std::size_t run = from;
  std::size_t i = from;
  std::size_t known = 0;
  while (true) {
    if (escapes) {
      while (known < escapes->size() && (*escapes)[known] < i) ++known;
      if (known == escapes->size()) break;
      i = (*escapes)[known++];
    } else {
      while (i < to && (C::at(p, i) != '\\' || i + 1 >= to)) i += C::length(p, i, to);
      if (i >= to) break;
    }
    C::append(out, p, run, i);
    const unsigned d = C::at(p, i + 1);
    std::size_t next = i + 2;
    switch (d) {
      case '\\':
      case '/':
      case '"':
        out.push_back(static_cast<char16_t>(d));
        break;
      case 'b':
        out.push_back(u'\b');
        break;
      case 't':
        out.push_back(u'\t');
        break;
      case 'r':
        out.push_back(u'\r');
        break;
      case 'f':
        out.push_back(u'\f');
        break;
      case 'n': {
        const bool afterCr = out.size() > base && out.back() == u'\r';
        const bool atStart = out.size() == base && startAsLine;
        if (!afterCr && !atStart) out.push_back(u'\r');
        out.push_back(u'\n');
        break;
      }
      case 'u':
        if (i + 6 <= to && isHexDigit(C::at(p, i + 2)) && isHexDigit(C::at(p, i + 3)) && isHexDigit(C::at(p, i + 4)) &&
            isHexDigit(C::at(p, i + 5))) {
          next = i + 6;
          if (decodeUnicode) {
            unsigned v = 0;
            for (std::size_t k = i + 2; k < i + 6; ++k) v = v * 16 + hexDigit(C::at(p, k));
            out.push_back(static_cast<char16_t>(v));
          } else {
            C::append(out, p, i, next);
          }
          break;
        }
        [[fallthrough]];
      default:
        // Any other pair stays as it is: the backslash now, the character with the next run.
        out.push_back(u'\\');
        next = i + 1;
        break;
    }
    i = next;
    run = next;
  }
  C::append(out, p, run, to);
}

bool isGapChar(unsigned c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// ---- Reader ---------------------------------------------------------------------------------

template <typename Ch>
class Reader {
  using C = Chars<Ch>;

 public:
  Reader(const Ch* p, std::size_t n, bool decodeUnicode) : p_(p), n_(n), decode_(decodeUnicode) {}

  // Fills root (already emptied). Returns kJsonOk or an error code with errorAt_ set.
  int read(Node* root) {
    if (n_ == 0) return fail(kJsonEmptyText, 0);
    std::size_t i = skipGap(0);
    if (i < n_ && (at(i) == '{' || at(i) == '[')) {
      setKind(root, at(i) == '{' ? JsonKind::Object : JsonKind::Array);
      stack_.reserve(1024);
      const bool object = root->kind == JsonKind::Object;
      stack_.push_back({root, object ? kExpectKey : kExpectValue, object});
      return readContainers(i + 1);
    }
    // Any other text is one value that becomes the root.
    Value v;
    if (int rc = scanValue(i, 0, v); rc != kJsonOk) return rc;
    if (v.first == kNone) return fail(kJsonBadValue, n_);
    Node* made = makeValue(v, n_);
    if (!made) return code_;
    setKind(root, made->kind);
    root->v = made->v;
    try {
      if (hasText(made)) assignText(root->p.text, textOf(made));
    } catch (const std::bad_alloc&) {
      release(made);
      return fail(kJsonValueNodeFailed, n_);
    }
    release(made);
    return kJsonOk;
  }

  std::size_t errorAt() const { return errorAt_; }

 private:
  enum State : unsigned char { kExpectKey, kExpectValue, kAfterContainer };
  struct Frame {
    Node* node;
    State state;
    bool object;  // node is an object (kept here, next to the state the loop reads anyway)
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // A value's extent: its characters run from first to last (end), and gap says whether
  // spaces outside quotes stand between them and must be taken out.
  struct Value {
    std::size_t first = kNone;
    std::size_t end = 0;
    bool gap = false;
  };

  unsigned at(std::size_t i) const { return C::at(p_, i); }
  std::size_t len(std::size_t i) const { return C::length(p_, i, n_); }

  int fail(int code, std::size_t at) {
    code_ = code;
    errorAt_ = at;
    return code;
  }

  std::size_t skipGap(std::size_t i) const {
    while (i < n_ && isGapChar(at(i))) ++i;
    return i;
  }

  // From i, the end of a quoted text opened by the quote at i (the index after its closing
  // quote), or kNone when the text ends first. escapes, when given, receives the index of
  // each backslash that starts an escape pair (see resolveEscapes).
  std::size_t skipQuoted(std::size_t i, std::vector<std::size_t>* escapes = nullptr) const {
    if (escapes) escapes->clear();
    const unsigned quote = at(i);
    ++i;
    // From one quote or backslash byte to the next (a quote byte is never part of a longer
    // character); i always starts a character.
    while (true) {
      const std::size_t j = C::findQuoteOrBackslash(p_, i, n_, quote);
      if (j >= n_) return kNone;
      if (at(j) == quote) return j + 1;
      if (C::isTrailBackslash(p_, i, j)) {
        i = j + 1;
        continue;
      }
      // An escape: the backslash takes the character after it along.
      if (escapes) escapes->push_back(j);
      if (j + 1 >= n_) return kNone;
      i = j + 1 + len(j + 1);
    }
  }

  // Reads a value from i up to "," or closer outside quotes (closer 0: to the end of the
  // text). On success v holds its extent and end_ the index of the terminator.
  int scanValue(std::size_t i, unsigned closer, Value& v) {
    bool pendingGap = false;
    while (i < n_) {
      const unsigned c = at(i);
      if (closer != 0 && (c == ',' || c == closer)) break;
      if (c <= ' ') {
        if (v.first != kNone) pendingGap = true;
        ++i;
        continue;
      }
      if (c == '{' || c == '[') return fail(v.first == kNone ? kJsonMisplacedContainer : kJsonBadValue, i);
      if (pendingGap) v.gap = true;
      pendingGap = false;
      const bool first = v.first == kNone;
      if (first) v.first = i;
      if (c == '"' || c == '\'') {
        // The escapes of a value's first quoted text are kept for making its string.
        const std::size_t e = skipQuoted(i, first ? &escapes_ : nullptr);
        if (e == kNone) return fail(kJsonUnclosed, n_);
        if (first) escapesOf_ = {i, e};
        i = e;
      } else {
        i += len(i);
      }
      v.end = i;
    }
    if (closer != 0 && i >= n_) return fail(kJsonUnclosed, n_);
    end_ = i;
    return kJsonOk;
  }

  // The value's characters without the spaces outside quotes.
  std::basic_string<Ch> compact(const Value& v) const {
    std::basic_string<Ch> out;
    std::size_t i = v.first;
    while (i < v.end) {
      const unsigned c = at(i);
      if (c <= ' ') {
        ++i;
        continue;
      }
      std::size_t e = (c == '"' || c == '\'') ? skipQuoted(i) : i + len(i);
      out.append(p_ + i, e - i);
      i = e;
    }
    return out;
  }

  // A node for the value's text (see the classification in the header); null with code_ set.
  Node* makeValue(const Value& v, std::size_t errorPos) {
    if (!v.gap) return classify(p_, v.first, v.end, errorPos);
    const std::basic_string<Ch> text = compact(v);
    return classify(text.data(), 0, text.size(), errorPos);
  }

  Node* classify(const Ch* s, std::size_t from, std::size_t to, std::size_t errorPos) {
    using CC = Chars<Ch>;
    const std::size_t n = to - from;
    const unsigned c0 = CC::at(s, from);
    if (c0 == '"' || c0 == '\'') {
      if (n < 2 || CC::at(s, to - 1) != c0) return failNode(kJsonBadValue, errorPos);
      if (CC::isPlain(s, from + 1, to - 1)) return plainTextNode(JsonKind::String, s, from + 1, to - 1, errorPos);
      buffer_.clear();
      const bool known = s == p_ && escapesOf_.first == from && escapesOf_.second == to;
      resolveEscapes(buffer_, s, from + 1, to - 1, decode_, false, known ? &escapes_ : nullptr);
      return textNode(JsonKind::String, errorPos);
    }
    auto is = [&](const char* word) {
      const std::size_t wl = std::strlen(word);
      if (n != wl) return false;
      for (std::size_t k = 0; k < wl; ++k)
        if (CC::at(s, from + k) != static_cast<unsigned char>(word[k])) return false;
      return true;
    };
    if (is("null") || is("true") || is("false")) {
      Node* node = newNode(c0 == 'n' ? JsonKind::Null : JsonKind::Bool);
      if (!node) return failNode(kJsonValueNodeFailed, errorPos);
      node->v.b = c0 == 't';
      return node;
    }
    if (!(c0 == '+' || c0 == '-' || c0 == '.' || (c0 >= '0' && c0 <= '9'))) return failNode(kJsonBadValue, errorPos);
    int digits = (c0 >= '0' && c0 <= '9') ? 1 : 0, dots = c0 == '.' ? 1 : 0, exponents = 0, signs = 0;
    for (std::size_t k = from + 1; k < to; ++k) {
      const unsigned c = CC::at(s, k);
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.') {
        if (++dots > 1) return failNode(kJsonBadValue, errorPos);
      } else if (c == 'e' || c == 'E') {
        if (++exponents > 1) return failNode(kJsonBadValue, errorPos);
      } else if (c == '+' || c == '-') {
        if (++signs > 1) return failNode(kJsonBadValue, errorPos);
      } else {
        return failNode(kJsonBadValue, errorPos);
      }
    }
    if (digits == 0) return failNode(kJsonBadValue, errorPos);
    // The literal is ASCII: it is its own text, and GBK text is its own ASCII form.
    Node* node =
        plainTextNode((dots || exponents || signs) ? JsonKind::Float : JsonKind::Integer, s, from, to, errorPos);
    if (!node) return nullptr;
    if constexpr (std::is_same_v<Ch, char>) {
      convertNumber(node, std::string_view(s + from, n));
    } else {
      literal_.resize(n);
      for (std::size_t k = 0; k < n; ++k) literal_[k] = static_cast<char>(CC::at(s, from + k));
      convertNumber(node, literal_);
    }
    return node;
  }

  // A node of the kind holding buffer_ as its text; null with code_ set.
  Node* textNode(JsonKind kind, std::size_t errorPos) {
    Node* node = newNode(kind);
    if (!node) return failNode(kJsonValueNodeFailed, errorPos);
    try {
      assignText(node->p.text, buffer_);
    } catch (const std::bad_alloc&) {
      release(node);
      return failNode(kJsonValueNodeFailed, errorPos);
    }
    return node;
  }

  // A node of the kind (a string or a number) holding s[from, to), which needs no escapes
  // resolved and no conversion (see Chars::isPlain): made in place, without going through
  // buffer_. Null with code_ set.
  Node* plainTextNode(JsonKind kind, const Ch* s, std::size_t from, std::size_t to, std::size_t errorPos) {
    Node* node = newNode(kind);
    if (!node) return failNode(kJsonValueNodeFailed, errorPos);
    NodeText& t = node->p.text;
    const std::size_t n = to - from;
    if (n <= NodeText::kInline) {
      C::widen(t.store, s, from, to);
    } else {
      auto* units = static_cast<char16_t*>(allocBlock(n * sizeof(char16_t)));
      if (!units) {
        release(node);
        return failNode(kJsonValueNodeFailed, errorPos);
      }
      C::widen(units, s, from, to);
      std::memcpy(t.store, &units, sizeof units);
    }
    t.size = static_cast<std::uint32_t>(n);
    return node;
  }

  Node* failNode(int code, std::size_t at) {
    fail(code, at);
    return nullptr;
  }

  // Stores child in the container of the top frame: appended to an array, or under key_
  // in an object (a repeated key keeps its first place and takes the new value). False (the
  // child released) when memory runs out.
  bool store(Node* child) {
    Node* container = stack_.back().node;
    try {
      if (container->kind == JsonKind::Array)
        appendElement(container, child);
      else
        putMemberNode(container, key_, child);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Reads a key at i (not a gap) into key_; returns the index after its ":".
  int readKey(std::size_t i, std::size_t& next) {
    key_.clear();
    const unsigned c = at(i);
    if (c == '"' || c == '\'') {
      const std::size_t e = skipQuoted(i, &escapes_);
      escapesOf_ = {kNone, kNone};
      if (e == kNone) return fail(kJsonUnclosed, n_);
      if (e - i == 2) return fail(kJsonBadKey, e - 1);
      resolveEscapes(key_, p_, i + 1, e - 1, decode_, true, &escapes_);
      const std::size_t k = skipGap(e);
      if (k >= n_) return fail(kJsonUnclosed, n_);
      if (at(k) != ':') return fail(kJsonBadKey, k);
      next = k + 1;
      return kJsonOk;
    }
    // Unquoted: the non-space characters up to ":".
    std::basic_string<Ch> raw;
    std::size_t k = i;
    while (k < n_) {
      const unsigned d = at(k);
      if (d == ':') break;
      if (d == '{' || d == '[') return fail(kJsonMisplacedContainer, k);
      if (d == '}' || d == ',') return fail(kJsonBadValue, k);
      const std::size_t l = len(k);
      if (d > ' ') raw.append(p_ + k, l);
      k += l;
    }
    if (k >= n_) return fail(kJsonUnclosed, n_);
    if (raw.empty()) return fail(kJsonBadKey, k);  // only control characters before the ":"
    resolveEscapes(key_, raw.data(), 0, raw.size(), decode_, true);
    next = k + 1;
    return kJsonOk;
  }

  int readContainers(std::size_t i) {
    while (true) {
      i = skipGap(i);
      if (i >= n_) return fail(kJsonUnclosed, n_);
      Frame& f = stack_.back();
      const bool isObject = f.object;
      const unsigned closer = isObject ? '}' : ']';
      const unsigned c = at(i);

      if (c == closer && (f.state != kExpectValue || !isObject)) {
        // Closes the container: also after a comma (a trailing comma is skipped).
        stack_.pop_back();
        ++i;
        if (stack_.empty()) {
          i = skipGap(i);
          if (i < n_) return fail(kJsonBadValue, i);
          return kJsonOk;
        }
        continue;
      }

      if (f.state == kAfterContainer) {
        if (c == ',') {
          f.state = isObject ? kExpectKey : kExpectValue;
          ++i;
          continue;
        }
        return fail(c == '{' || c == '[' ? kJsonMisplacedContainer : kJsonBadValue, i);
      }

      if (f.state == kExpectKey) {
        if (c == '{' || c == '[') return fail(kJsonMisplacedContainer, i);
        if (c == ',' || c == ':') return fail(kJsonBadKey, i);
        std::size_t next = 0;
        if (int rc = readKey(i, next); rc != kJsonOk) return rc;
        f.state = kExpectValue;
        i = next;
        continue;
      }

      // Expecting a value.
      if (c == '{' || c == '[') {
        const JsonKind kind = c == '{' ? JsonKind::Object : JsonKind::Array;
        Node* child = newNode(kind);
        if (!child) return fail(kJsonContainerNodeFailed, i);
        if (!store(child)) return fail(kJsonContainerNodeFailed, i);
        f.state = kAfterContainer;
        const bool object = kind == JsonKind::Object;
        stack_.push_back({child, object ? kExpectKey : kExpectValue, object});
        ++i;
        continue;
      }
      if (c == ',' || c == closer) {
        if (isObject) return fail(kJsonBadValue, i);  // a key without a value
        ++i;                                          // an empty array value is skipped
        continue;
      }
      Value v;
      if (int rc = scanValue(i, closer, v); rc != kJsonOk) return rc;
      if (v.first == kNone) {
        if (isObject) return fail(kJsonBadValue, end_);
        i = end_;
        continue;
      }
      const std::size_t terminator = end_;
      Node* node = makeValue(v, terminator);
      if (!node) return code_;
      if (!store(node)) return fail(kJsonValueNodeFailed, terminator);
      f.state = isObject ? kExpectKey : kExpectValue;
      // Past a comma; a closing bracket is handled at the top of the loop.
      i = at(terminator) == ',' ? terminator + 1 : terminator;
    }
  }

  const Ch* p_;
  std::size_t n_;
  bool decode_;
  std::vector<Frame> stack_;
  U16 key_;
  // The escapes (see skipQuoted) of the quoted text from escapesOf_.first to .second.
  std::vector<std::size_t> escapes_;
  std::pair<std::size_t, std::size_t> escapesOf_{kNone, kNone};
  U16 buffer_;           // the text of the value being made
  std::string literal_;  // the same for a number, as ASCII
  std::size_t end_ = 0;
  int code_ = kJsonOk;
  std::size_t errorAt_ = 0;
};

template <typename Ch>
bool readText(Node* root, const Ch* text, std::size_t size, bool decodeUnicode, JsonParseError* error) {
  emptyNode(root);
  SlabScope slabs;
  Reader<Ch> reader(text, size, decodeUnicode);
  int code = kJsonOk;
  try {
    code = reader.read(root);
  } catch (const std::bad_alloc&) {
    code = kJsonValueNodeFailed;
  }
  if (code != kJsonOk) {
    emptyNode(root);
    if (error) *error = {code, Chars<Ch>::units(text, std::min(reader.errorAt(), size))};
    return false;
  }
  if (error) *error = {};
  return true;
}

}  // namespace

bool readJson(Node* root, const char* text, std::size_t size, bool decodeUnicode, JsonParseError* error) {
  return readText(root, text, size, decodeUnicode, error);
}

bool readJson(Node* root, const char16_t* text, std::size_t size, bool decodeUnicode, JsonParseError* error) {
  return readText(root, text, size, decodeUnicode, error);
}

}  // namespace mofa::json_detail
