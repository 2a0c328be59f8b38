#include "text/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mofa {
namespace {

constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";

// One iconv descriptor. iconv_t is not thread-safe, so a descriptor serves one thread: either
// one conversion, or (threadIconv below) every conversion of one kind on one thread.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Back to the initial shift state, as a freshly opened descriptor.
  void reset() {
    if (ok()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }

  // Converts in as one complete piece into out; the number of bytes written, or 0 when iconv
  // refuses any of it.
  size_t convertWhole(const char* in, size_t inLen, char* out, size_t outLen) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    size_t il = inLen, ol = outLen;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return 0;
    return static_cast<size_t>(op - out);
  }

  // Converts in, calling skip(in, pos, out) at every byte position iconv refuses; skip
  // appends a substitute to out and returns how many input bytes to pass over (at least 1).
  template <typename Skip>
  void run(std::string_view in, std::string& out, Skip skip) {
    // Grow geometrically: callers convert a text piece by piece between ASCII runs, and an
    // exact reserve per piece would copy the whole output every time.
    const size_t need = out.size() + in.size() * 2 + 16;
    if (out.capacity() < need) out.reserve(std::max(need, out.capacity() * 2));
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char buf[16384];
    while (il > 0) {
      char* op = buf;
      size_t ol = sizeof buf;
      size_t r = iconv(cd_, &ip, &il, &op, &ol);
      int err = errno;
      out.append(buf, op - buf);
      if (r != static_cast<size_t>(-1)) break;
      if (err == E2BIG) continue;
      // EILSEQ or EINVAL (an incomplete sequence at the end): substitute and go on.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      size_t pos = ip - in.data();
      size_t n = skip(in, pos, out);
      if (n == 0) n = 1;
      if (n > il) n = il;
      ip += n;
      il -= n;
    }
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(cd_, nullptr, nullptr, &op, &ol);
    out.append(buf, op - buf);
  }

 private:
  iconv_t cd_;
};

// The descriptor of the conversion to <- from for the calling thread, opened at its first use
// and kept until the thread ends. The short texts of the network requests (a form, an
// address, an answer) are converted several times a request: opening and closing a
// descriptor each time made glibc load and unload the character-set modules over and over,
// and each unload is an munmap that interrupts every core, which cost more than the
// conversions themselves.
template <const char* To, const char* From>
Iconv& threadIconv() {
  thread_local Iconv cv(To, From);
  cv.reset();
  return cv;
}
constexpr char kUtf8Name[] = "UTF-8";
constexpr char kGb18030Name[] = "GB18030";
constexpr char kUtf16LeName[] = "UTF-16LE";

size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// Length of a valid UTF-8 sequence at pos, or 0 when the bytes there are not one.
inline size_t validUtf8At(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t left = s.size() - pos;
  unsigned c = p[0];
  if (c < 0x80) return 1;
  // Three bytes, as Chinese characters take, first: the whole test in one comparison of the
  // two continuation bytes' top bits, then the ranges E0 and ED start.
  if (c >= 0xE1 && c <= 0xEC && left >= 3) return ((p[1] & 0xC0) | (p[2] & 0xC0) >> 2) == 0xA0 ? 3 : 0;
  size_t n = utf8SequenceLength(c);
  if (n == 1 || n > left) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((p[k] & 0xC0) != 0x80) return 0;
  if (n == 3) {
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
  } else if (n == 4) {
    if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
  }
  return n;
}

size_t skipUtf8Invalid(std::string_view in, size_t pos, std::string& out) {
  out.push_back('?');
  size_t n = validUtf8At(in, pos);
  return n ? n : 1;
}

// Length of the run of ASCII bytes at p (n bytes left): sixteen bytes at a time with SSE2
// (every x86-64 processor has it), eight at a time elsewhere.
inline size_t asciiRunAt(const unsigned char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (high != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(high)));
    i += 16;
  }
#endif
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    w &= 0x8080808080808080ULL;
    if (w != 0) {
      if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(w) / 8;
      break;
    }
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Length of the run of ASCII bytes at the start of s.
size_t asciiPrefix(std::string_view s) {
  return asciiRunAt(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

bool isDigitByte(unsigned b) { return b >= 0x30 && b <= 0x39; }

// Units and bytes that are not text. A lone surrogate unit, which no file encoding holds as a
// character, travels in the GBK text as a four-byte form from the range GB18030 leaves
// unassigned (84 32 81 30 onwards): no decoder takes it for a character, and every text
// operation sees one character. A byte b (0x80 and above) of a file that does not decode
// travels as the unit U+DC00 + b, so that it comes back as the same byte when the file is
// written and an unchanged document saves the bytes it was opened with.
constexpr char32_t kNotTextFirstLinear = 40320;  // the linear index of 84 32 81 30

// The unit carried by the form at p (n bytes left), or 0 when p does not start one.
char16_t notTextAt(const unsigned char* p, size_t n) {
  if (n < 4 || p[0] != 0x84 || (p[1] != 0x32 && p[1] != 0x33) || p[2] < 0x81 || p[2] > 0xFE || !isDigitByte(p[3]))
    return 0;
  const char32_t offset = (static_cast<char32_t>(p[1] - 0x32) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
  return offset < 0x800 ? static_cast<char16_t>(0xD800 + offset) : 0;
}

// Writes the four-byte form whose linear index from 81 30 81 30 is linear.
void writeFourByteForm(char32_t linear, char* out) {
  out[3] = static_cast<char>(0x30 + linear % 10);
  linear /= 10;
  out[2] = static_cast<char>(0x81 + linear % 126);
  linear /= 126;
  out[1] = static_cast<char>(0x30 + linear % 10);
  out[0] = static_cast<char>(0x81 + linear / 10);
}

void writeNotTextForm(char16_t unit, char* out) { writeFourByteForm(kNotTextFirstLinear + (unit - 0xD800), out); }

void appendByteNotText(std::string& out, unsigned char b) {
  char form[4];
  writeNotTextForm(static_cast<char16_t>(0xDC00 + b), form);
  out.append(form, 4);
}

// The file byte a not-text unit carries, or -1 for a lone surrogate that came as a unit.
int fileByteOf(char16_t unit) { return unit >= 0xDC80 && unit <= 0xDCFF ? unit - 0xDC00 : -1; }

// The 24 private-use characters between U+E78D and U+E864 that GB18030 once gave to
// characters which later revisions moved to standard code points: iconv has no form for them.
// Eighteen take the four-byte forms the 2022 revision gives them; the six whose double-byte
// codes now stand for supplementary ideographs take forms from the unassigned range, after
// those of the units that are not text. Either way they come back from a UTF-16 or UTF-8 file
// as they were.
struct PrivateUseForm {
  char16_t unit;
  char32_t linear;  // the four-byte form's index from 81 30 81 30
};
constexpr char32_t kPrivateUseFirstLinear = kNotTextFirstLinear + 0x800;
constexpr PrivateUseForm kPrivateUseForms[] = {
    {0xE78D, 39076},
    {0xE78E, 39077},
    {0xE78F, 39078},
    {0xE790, 39079},
    {0xE791, 39080},
    {0xE792, 39081},
    {0xE793, 39082},
    {0xE794, 39083},
    {0xE795, 39084},
    {0xE796, 39085},
    {0xE81E, 19057},
    {0xE826, 19058},
    {0xE82B, 19059},
    {0xE82C, 19060},
    {0xE832, 19061},
    {0xE843, 19062},
    {0xE854, 19063},
    {0xE864, 19064},
    {0xE816, kPrivateUseFirstLinear + 0},
    {0xE817, kPrivateUseFirstLinear + 1},
    {0xE818, kPrivateUseFirstLinear + 2},
    {0xE831, kPrivateUseFirstLinear + 3},
    {0xE83B, kPrivateUseFirstLinear + 4},
    {0xE855, kPrivateUseFirstLinear + 5},
};

// The private-use character whose form starts at p (n bytes left), or 0.
char16_t privateUseAt(const unsigned char* p, size_t n) {
  if (n < 4 || (p[0] != 0x82 && p[0] != 0x84) || !isDigitByte(p[1]) || p[2] < 0x81 || p[2] > 0xFE || !isDigitByte(p[3]))
    return 0;
  const char32_t linear =
      ((static_cast<char32_t>(p[0] - 0x81) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
  for (const PrivateUseForm& f : kPrivateUseForms)
    if (f.linear == linear) return f.unit;
  return 0;
}

// Writes the form of a private-use character above; false for any other unit.
bool writePrivateUseForm(char16_t unit, char* out) {
  if (unit < 0xE78D || unit > 0xE864) return false;
  for (const PrivateUseForm& f : kPrivateUseForms) {
    if (f.unit != unit) continue;
    writeFourByteForm(f.linear, out);
    return true;
  }
  return false;
}

// The private-use character whose UTF-8 form starts at pos, or 0.
char16_t privateUseInUtf8(std::string_view s, size_t pos) {
  if (validUtf8At(s, pos) != 3 || static_cast<unsigned char>(s[pos]) != 0xEE) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const char16_t u = static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
  char form[4];
  return writePrivateUseForm(u, form) ? u : 0;
}

void appendPrivateUseAsUtf8(std::string& out, char16_t u) {
  out.push_back(static_cast<char>(0xE0 | (u >> 12)));
  out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
}

// GB18030 bytes to UTF-8, keeping GBK's single-byte euro sign (0x80). Web pages and JSON
// answers are mostly ASCII, so ASCII runs are copied directly and only the runs of multi-byte
// characters go through iconv. A run ends where a character starts with an ASCII byte, so a
// trail byte in the ASCII range never splits a character from its lead byte. A unit that is
// not text becomes "?", or with bytesBack the file byte it carries (a file being written).
void decodeGbk(std::string_view gbk, bool bytesBack, std::string& out) {
  Iconv& cv = threadIconv<kUtf8Name, kGb18030Name>();
  if (!cv.ok()) return;
  auto skip = [&](std::string_view in, size_t pos, std::string& o) -> size_t {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data()) + pos;
    if (char16_t pu = privateUseAt(p, in.size() - pos)) {
      appendPrivateUseAsUtf8(o, pu);
      return 4;
    }
    if (char16_t unit = notTextAt(p, in.size() - pos)) {
      const int byte = fileByteOf(unit);
      if (bytesBack && byte >= 0) {
        o.push_back(static_cast<char>(byte));
      } else {
        o.push_back('?');
      }
      return 4;
    }
    o.append(p[0] == 0x80 ? kEuroUtf8 : std::string_view("?"));
    return 1;
  };
  size_t i = 0;
  while (i < gbk.size()) {
    const size_t a = asciiPrefix(gbk.substr(i));
    if (a > 0) {
      out.append(gbk.substr(i, a));
      i += a;
      continue;
    }
    size_t j = i;
    while (j < gbk.size() && static_cast<unsigned char>(gbk[j]) >= 0x80) j += gbkCharLength(gbk, j);
    cv.run(gbk.substr(i, j - i), out, skip);
    i = j;
  }
}

bool isGbkName(std::string_view name) {
  auto eq = [&](std::string_view n) {
    if (n.size() != name.size()) return false;
    for (size_t i = 0; i < n.size(); ++i) {
      char a = name[i];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
      if (a != n[i]) return false;
    }
    return true;
  };
  return eq("GBK") || eq("GB2312") || eq("CP936") || eq("GB18030") || eq("WINDOWS-936") || eq("X-GBK") || eq("EUC-CN");
}

// Double-byte GBK characters and their UTF-16 units, taken from iconv once per process so
// that the hot conversions (the JSON reader and writer, the edit box) need no iconv call for
// the characters of ordinary Chinese text. Every other character (four-byte GB18030 forms,
// invalid bytes) still goes through iconv, so the results are exactly iconv's.
class DoubleByteTables {
 public:
  static const DoubleByteTables& get() {
    static const DoubleByteTables tables;  // thread-safe initialisation
    return tables;
  }

  // The unit of the double-byte character lead/trail (two byte values), or 0 when it has none
  // in the table. The table is flat, one entry for every pair of bytes, so that a lookup takes
  // no range checks; it is indexed by the two bytes read as a little-endian number.
  char16_t decode(unsigned lead, unsigned trail) const { return toU16_[(lead | trail << 8) & 0xFFFF]; }
  // The same for the two bytes read as a little-endian number.
  char16_t decodePair(unsigned pair) const { return toU16_[pair & 0xFFFF]; }

#if defined(__SSE2__)
  // How many double-byte characters of the table the sixteen bytes v, read from a character
  // start, begin with (eight when they are all such characters). Nearly every pair of bytes from
  // 81 to FE is one, so Chinese text is checked sixteen bytes at a time: each byte in that
  // range, and none of the pairs that are not characters.
  unsigned leadingCharacters(__m128i v) const {
    if (!wideRuns_) return 0;
    const __m128i inRange = _mm_and_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(-1)), _mm_cmpgt_epi8(v, _mm_set1_epi8(-128)));
    const __m128i hole = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(holes_[0]))),
                                      _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(holes_[1]))));
    const auto good = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(hole, inRange)));
    return static_cast<unsigned>(std::countr_one(good)) / 2;
  }
#endif
  // The double-byte code (lead << 8 | trail) of a BMP unit, or 0.
  uint16_t encode(char16_t u) const { return toGbk_[u]; }

 private:
  DoubleByteTables() : toU16_(0x10000, 0), toGbk_(0x10000, 0) {
    Iconv dec("UTF-16LE", "GB18030");
    Iconv enc("GB18030", "UTF-16LE");
    if (!dec.ok() || !enc.ok()) return;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char out[8];
        if (convertOne(dec, in, 2, out, sizeof out) != 2) continue;
        const char16_t u =
            static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
        if (u < 0x80 || u == 0x20AC || (u >= 0xD800 && u <= 0xDFFF)) continue;
        // Keep the pair only when iconv also encodes the unit back to these two bytes.
        char back[8];
        if (convertOne(enc, out, 2, back, sizeof back) != 2 || back[0] != in[0] || back[1] != in[1]) continue;
        toU16_[lead | trail << 8] = u;
        toGbk_[u] = static_cast<uint16_t>(lead << 8 | trail);
      }
    }
    // The pairs of bytes from 81 to FE that are no character of the table (GB18030's euro sign
    // A2 E3, which GBK writes as 80, and a code whose ideograph moved to a four-byte form);
    // sixteen-byte checks are made only while there are at most two, as glibc has.
    size_t holes = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x81; trail <= 0xFE; ++trail) {
        if (decode(lead, trail) != 0) continue;
        if (holes < 2) holes_[holes] = static_cast<uint16_t>(lead | trail << 8);
        ++holes;
      }
    }
    if (holes == 1) holes_[1] = holes_[0];
    wideRuns_ = holes <= 2;
  }

  // Converts one complete character; the number of output bytes, or 0 when iconv refuses it.
  static size_t convertOne(Iconv& cv, const char* in, size_t inLen, char* out, size_t outLen) {
    return cv.convertWhole(in, inLen, out, outLen);
  }

  std::vector<char16_t> toU16_;
  std::vector<uint16_t> toGbk_;
  uint16_t holes_[2] = {0, 0};  // a pair of zero bytes never passes the range check
  bool wideRuns_ = false;
};

}  // namespace

namespace {

// GB18030's four-byte forms of the supplementary planes (emoji, rare ideographs) follow one
// formula: U+10000 plus the form's linear index from 90 30 81 30. Decoding and encoding them
// here keeps emoji-rich articles off the slower general path; the results are iconv's (six
// ideographs that iconv writes as double-byte codes are left to it when encoding).

// The code point of the supplementary four-byte form at p (n bytes left), or 0 when p does
// not start one.
char32_t supplementaryAt(const unsigned char* p, size_t n) {
  if (n < 4 || p[0] < 0x90 || p[0] > 0xE3 || !isDigitByte(p[1]) || p[2] < 0x81 || p[2] > 0xFE || !isDigitByte(p[3]))
    return 0;
  const char32_t linear =
      ((static_cast<char32_t>(p[0] - 0x90) * 10 + (p[1] - 0x30)) * 126 + (p[2] - 0x81)) * 10 + (p[3] - 0x30);
  const char32_t c = 0x10000 + linear;
  return c <= 0x10FFFF ? c : 0;
}

bool hasDoubleByteCode(char32_t c) {
  return c == 0x20087 || c == 0x20089 || c == 0x200CC || c == 0x215D7 || c == 0x2298F || c == 0x241FE;
}

void writeSupplementaryForm(char32_t c, char* out) {
  char32_t linear = c - 0x10000;
  out[3] = static_cast<char>(0x30 + linear % 10);
  linear /= 10;
  out[2] = static_cast<char>(0x81 + linear % 126);
  linear /= 126;
  out[1] = static_cast<char>(0x30 + linear % 10);
  out[0] = static_cast<char>(0x90 + linear / 10);
}

// Whether the lead byte at p starts a sequence that no GB18030 decoder accepts, so that it
// stands for one "?" whatever follows: 0xFF, a lead at the very end, or a lead followed by
// a byte that is neither a trail byte nor the digit of a four-byte form.
bool isLoneLead(const unsigned char* p, size_t n) {
  if (p[0] == 0xFF) return true;
  if (n < 2) return true;
  const unsigned t = p[1];
  return t < 0x30 || (t > 0x39 && t < 0x40) || t == 0x7F || t == 0xFF;
}

}  // namespace

namespace {

// The iconv descriptors for the rare characters the tables do not hold: the thread's own,
// fetched on first need and kept for a whole conversion (or a whole file being read).
struct RareCharacterConverters {
  Iconv* fromGbk = nullptr;  // GB18030 to UTF-16LE
  Iconv* toGbk = nullptr;    // UTF-8 to GB18030
};

// What GBK to UTF-16 does with line breaks: keeps them, or makes every CR LF and every lone CR
// one "\n" (the edit box's characters), in the same pass.
enum class LineBreaks { Keep, AsLineFeeds };

template <LineBreaks kBreaks>
void appendGbkAsU16(std::u16string& out, std::string_view gbk, RareCharacterConverters& rare) {
  constexpr bool kFold = kBreaks == LineBreaks::AsLineFeeds;
  const auto& tables = DoubleByteTables::get();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk.data());
  const size_t n = gbk.size();
  // Every byte gives at most one unit (a four-byte form gives at most two), so the room is
  // reserved once and every path writes into it; it is opened block by block, so that a
  // Chinese text (one unit for two bytes) never touches the half it does not need. Each block
  // has sixteen units to spare, which an ASCII run may write past what it keeps. The rare
  // characters left to iconv go through one descriptor opened on first need.
  constexpr size_t kBlock = 64 * 1024;
  constexpr size_t kSpare = 16;
  size_t w = out.size();
  out.reserve(w + n + kSpare);
  size_t blockEnd = 0;
  Iconv*& cv = rare.fromGbk;
  size_t i = 0;
  while (i < n) {
    if (i >= blockEnd) {
      // A character that starts in the block may end up to three bytes after it.
      blockEnd = std::min(n, i + kBlock);
      out.resize(w + (blockEnd - i) + kSpare);
    }
    char16_t* const o = out.data();
    unsigned c = p[i];
    if (c < 0x80) {
#if defined(__SSE2__)
      // Sixteen ASCII bytes widened at a time; the run stops at the first byte that is not
      // ASCII (and, when breaks become line feeds, at a CR).
      const __m128i zero = _mm_setzero_si128();
      while (i + 16 <= blockEnd) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w + 8), _mm_unpackhi_epi8(v, zero));
        unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(v));
        if constexpr (kFold) stop |= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
        if (stop != 0) {
          const unsigned k = static_cast<unsigned>(std::countr_zero(stop));
          i += k;
          w += k;
          break;
        }
        i += 16;
        w += 16;
      }
      if (i >= n) break;
      c = p[i];
    }
    if (c < 0x80) {
#endif
      if (kFold && c == '\r') {
        o[w++] = u'\n';
        i += i + 1 < n && p[i + 1] == '\n' ? 2 : 1;
        continue;
      }
      o[w++] = static_cast<char16_t>(c);
      ++i;
      continue;
    }
#if defined(__SSE2__)
    // Chinese text: eight double-byte characters at a time where all sixteen bytes are theirs.
    if (i + 16 <= blockEnd) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const unsigned pairs = tables.leadingCharacters(v);
      if (pairs == 8) {
        o[w] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 0)));
        o[w + 1] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 1)));
        o[w + 2] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 2)));
        o[w + 3] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 3)));
        o[w + 4] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 4)));
        o[w + 5] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 5)));
        o[w + 6] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 6)));
        o[w + 7] = tables.decodePair(static_cast<unsigned>(_mm_extract_epi16(v, 7)));
        i += 16;
        w += 8;
        continue;
      }
      // The end of a Chinese run: its last characters at once.
      if (pairs > 0) {
        for (unsigned k = 0; k < pairs; ++k) o[w + k] = tables.decode(p[i + 2 * k], p[i + 2 * k + 1]);
        i += 2 * pairs;
        w += pairs;
        continue;
      }
    }
#endif
    if (i + 1 < n) {
      if (char16_t u = tables.decode(c, p[i + 1])) {
        o[w++] = u;
        i += 2;
        continue;
      }
    }
    if (c == 0x80) {
      o[w++] = u'\u20AC';
      ++i;
      continue;
    }
    if (char32_t sc = supplementaryAt(p + i, n - i)) {
      o[w++] = static_cast<char16_t>(0xD800 + ((sc - 0x10000) >> 10));
      o[w++] = static_cast<char16_t>(0xDC00 + ((sc - 0x10000) & 0x3FF));
      i += 4;
      continue;
    }
    if (char16_t unit = notTextAt(p + i, n - i)) {
      o[w++] = unit;
      i += 4;
      continue;
    }
    if (char16_t pu = privateUseAt(p + i, n - i)) {
      o[w++] = pu;
      i += 4;
      continue;
    }
    if (isLoneLead(p + i, n - i)) {
      o[w++] = u'?';
      ++i;
      continue;
    }
    // One character the table does not hold (a four-byte form, such as an emoji's, or a
    // double-byte code without a character) goes to iconv, through the thread's descriptor.
    const size_t len = std::min(gbkCharLength(gbk, i), n - i);
    if (!cv) cv = &threadIconv<kUtf16LeName, kGb18030Name>();
    char16_t units[4];
    const size_t got =
        cv->ok() ? cv->convertWhole(gbk.data() + i, len, reinterpret_cast<char*>(units), sizeof units) : 0;
    if (got == 0) {
      // Refused at its first byte: that byte stands for "?", and reading goes on after it, so
      // the bytes behind it may still form a character of their own.
      o[w++] = u'?';
      ++i;
      continue;
    }
    for (size_t k = 0; k < got / 2; ++k) {
      const auto* b = reinterpret_cast<const unsigned char*>(units) + 2 * k;
      o[w++] = static_cast<char16_t>(b[0] | (b[1] << 8));
    }
    i += len;
  }
  out.resize(w);
}

void appendU16AsGbk(std::string& out, std::u16string_view u16, bool keepLoneSurrogates, RareCharacterConverters& rare) {
  const auto& tables = DoubleByteTables::get();
  const size_t n = u16.size();
  // Two bytes per unit cover everything but a basic-plane character outside GBK (four bytes
  // for one unit); the buffer grows geometrically for those, never by zero-filling the rest
  // of the text again.
  size_t w = out.size();
  out.resize(w + 2 * n);
  auto ensure = [&](size_t extra) {
    if (w + extra > out.size()) out.resize(std::max(out.size() * 2, w + extra + 2 * n));
  };
  Iconv*& cv = rare.toGbk;
  std::string piece;
  size_t i = 0;
  while (i < n) {
    const char16_t u = u16[i];
    if (u < 0x80) {
#if defined(__SSE2__)
      // Sixteen ASCII units narrowed at a time; the run stops at the first unit that is not.
      const __m128i zero = _mm_setzero_si128();
      const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
      bool more = true;
      while (more && i + 16 <= n) {
        ensure(16);
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u16.data() + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u16.data() + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data() + w), _mm_packus_epi16(v0, v1));
        const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(
            _mm_cmpeq_epi16(_mm_and_si128(v0, notAscii), zero), _mm_cmpeq_epi16(_mm_and_si128(v1, notAscii), zero))));
        const unsigned k = ascii == 0xFFFF ? 16 : static_cast<unsigned>(std::countr_one(ascii));
        more = k == 16;
        i += k;
        w += k;
      }
      if (i >= n || u16[i] >= 0x80) continue;
#endif
      ensure(1);
      out[w++] = static_cast<char>(u16[i]);
      ++i;
      continue;
    }
    if (u == 0x20AC) {
      ensure(1);
      out[w++] = '\x80';
      ++i;
      continue;
    }
    if (uint16_t code = tables.encode(u)) {
      ensure(2);
      out[w++] = static_cast<char>(code >> 8);
      out[w++] = static_cast<char>(code & 0xFF);
      ++i;
      continue;
    }
    const bool pair = u >= 0xD800 && u <= 0xDBFF && i + 1 < n && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF;
    if (pair) {
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      if (!hasDoubleByteCode(c)) {
        ensure(4);
        writeSupplementaryForm(c, &out[w]);
        w += 4;
        i += 2;
        continue;
      }
    }
    if (!pair && u >= 0xD800 && u <= 0xDFFF) {
      if (keepLoneSurrogates) {
        ensure(4);
        writeNotTextForm(u, &out[w]);
        w += 4;
      } else {
        ensure(1);
        out[w++] = '?';  // an unpaired surrogate has no encoding
      }
      ++i;
      continue;
    }
    if (!pair) {
      ensure(4);
      if (writePrivateUseForm(u, &out[w])) {
        w += 4;
        ++i;
        continue;
      }
    }
    // A character outside the double-byte table (an emoji, a rare ideograph): iconv gives
    // its GB18030 form, through the thread's descriptor.
    const size_t units = pair ? 2 : 1;
    if (!cv) cv = &threadIconv<kGb18030Name, kUtf8Name>();
    piece.clear();
    if (cv->ok()) cv->run(u16ToUtf8(u16.substr(i, units)), piece, skipUtf8Invalid);
    ensure(piece.size());
    std::memcpy(&out[w], piece.data(), piece.size());
    w += piece.size();
    i += units;
  }
  out.resize(w);
}

// How many bytes of p (n bytes) could start a good multi-byte UTF-8 character: a lead byte (C2
// to F4) followed by a continuation byte. No part of p holds more good characters than this.
size_t utf8LeadCount(const unsigned char* p, size_t n) {
  size_t count = 0, i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, counted in byte-wide counters that are summed every 255 rounds.
  const __m128i zero = _mm_setzero_si128();
  while (i + 17 <= n) {
    const size_t rounds = std::min<size_t>(255, (n - 1 - i) / 16);
    __m128i counters = zero;
    for (size_t r = 0; r < rounds; ++r, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i fromC2 = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2)));
      const __m128i lead = _mm_cmpeq_epi8(_mm_min_epu8(fromC2, _mm_set1_epi8(0xF4 - 0xC2)), fromC2);
      const __m128i continuation = _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xC0))),
                                                  _mm_set1_epi8(static_cast<char>(0x80)));
      counters = _mm_sub_epi8(counters, _mm_and_si128(lead, continuation));
    }
    const __m128i sums = _mm_sad_epu8(counters, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; i + 1 < n; ++i) count += p[i] >= 0xC2 && p[i] <= 0xF4 && (p[i + 1] & 0xC0) == 0x80;
  return count;
}

// UTF-8 to GB18030, with the euro sign written as GBK's 0x80 rather than GB18030's A2 E3.
// With bytesNotText, each byte that is not UTF-8 is kept as a unit that is not text and
// counted there (a file being read); without, it becomes "?". ASCII runs are copied sixteen
// bytes at a time, the characters of the double-byte table and the supplementary planes are
// written here; the rest (characters with four-byte forms of the basic plane, the private-use
// characters iconv has no form for) go to iconv one character at a time, through one
// descriptor opened on first need, so the result is iconv's throughout.
//
// With judge (a file whose encoding is not known yet), the conversion also tells whether the
// bytes read as UTF-8 and returns that; it gives up and returns false as soon as they cannot.
// They read as UTF-8 when valid, or with a few bad spots (a damaged byte, a file cut in the
// middle of a character). A bad spot is a byte that starts no character together with the
// continuation bytes after it. GBK text read as UTF-8 has far more bad spots than good
// characters (about one good character for every three bad spots in ordinary Chinese prose, at
// most four in any six characters of it), so UTF-8 needs eight good characters for every bad
// spot, and at least one; a character cut off at the very end of the file is no evidence
// either way.
bool encodeGbk(std::string_view utf8, std::string& out, size_t* bytesNotText = nullptr, bool judge = false) {
  const auto& tables = DoubleByteTables::get();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  // Where a good character could still start: a file without any place is no UTF-8.
  const size_t leads = judge ? utf8LeadCount(p, n) : 0;
  if (judge && leads == 0) return false;
  size_t good = 0, bad = 0;
  Iconv* cv = nullptr;
  auto skip = [bytesNotText](std::string_view in, size_t pos, std::string& o) -> size_t {
    if (char16_t pu = privateUseInUtf8(in, pos)) {
      char form[4];
      writePrivateUseForm(pu, form);
      o.append(form, 4);
      return 3;
    }
    if (bytesNotText == nullptr) return skipUtf8Invalid(in, pos, o);
    // A byte that starts no character, or the first of a character GB18030 has no form for
    // (the bytes after it follow one by one).
    appendByteNotText(o, static_cast<unsigned char>(in[pos]));
    ++*bytesNotText;
    return 1;
  };
  // Chinese text takes two bytes for three; room for as many bytes as the UTF-8 has covers all
  // but texts of four-byte forms, for which the string grows as usual.
  out.reserve(out.size() + n);
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      const size_t a = asciiRunAt(p + i, n - i);
      out.append(utf8.substr(i, a));
      i += a;
      continue;
    }
    const size_t k = validUtf8At(utf8, i);
    if (k == 0) {
      // A byte that starts no character: iconv refuses it where it stands, and each
      // continuation byte after it too.
      size_t end = i + 1;
      if (judge) {
        for (size_t rest = utf8SequenceLength(p[i]) - 1; rest > 0 && end < n && (p[end] & 0xC0) == 0x80; --rest) ++end;
        if (end < n) ++bad;
        // Even if every byte left were part of a good two-byte character, or every place left
        // where one could start held one, the bytes would not read as UTF-8: GBK text is told
        // from UTF-8 long before its end.
        if (bad * 8 > good + std::min((n - end) / 2, leads - good)) return false;
      }
      for (; i < end; ++i) skip(utf8.substr(i, 1), 0, out);
      continue;
    }
    ++good;
    char32_t c = p[i] & (0x7F >> k);
    for (size_t j = 1; j < k; ++j) c = c << 6 | (p[i + j] & 0x3F);
    if (c == 0x20AC) {
      out.push_back('\x80');
      i += k;
      continue;
    }
    if (c < 0x10000) {
      if (const uint16_t code = tables.encode(static_cast<char16_t>(c))) {
        const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        out.append(pair, 2);
        i += k;
        continue;
      }
    } else if (!hasDoubleByteCode(c)) {
      char form[4];
      writeSupplementaryForm(c, form);
      out.append(form, 4);
      i += k;
      continue;
    }
    if (!cv) cv = &threadIconv<kGb18030Name, kUtf8Name>();
    if (cv->ok()) cv->run(utf8.substr(i, k), out, skip);
    i += k;
  }
  return good > 0 && bad * 8 <= good;
}

}  // namespace

void appendGbkAsU16(std::u16string& out, std::string_view gbk) {
  RareCharacterConverters rare;
  appendGbkAsU16<LineBreaks::Keep>(out, gbk, rare);
}

void appendU16AsGbk(std::string& out, std::u16string_view u16, bool keepLoneSurrogates) {
  RareCharacterConverters rare;
  appendU16AsGbk(out, u16, keepLoneSurrogates, rare);
}

std::string gbkToUtf8(std::string_view gbk) {
  std::string out;
  decodeGbk(gbk, false, out);
  return out;
}

Text utf8ToGbk(std::string_view utf8) {
  std::string out;
  encodeGbk(utf8, out);
  return out;
}

std::u16string utf8ToU16(std::string_view utf8) {
  std::string bytes;
  Iconv& cv = threadIconv<kUtf16LeName, kUtf8Name>();
  if (cv.ok())
    cv.run(utf8, bytes, [](std::string_view in, size_t pos, std::string& o) -> size_t {
      o.append("?\0", 2);
      size_t n = validUtf8At(in, pos);
      return n ? n : 1;
    });
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

std::string u16ToUtf8(std::u16string_view u16) {
  std::string out;
  out.reserve(u16.size() * 3);
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back('?');  // an unpaired surrogate has no encoding
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string gbkToU16(std::string_view gbk) {
  std::u16string out;
  appendGbkAsU16(out, gbk);
  return out;
}

std::u16string gbkToU16WithLineFeeds(std::string_view gbk) {
  std::u16string out;
  RareCharacterConverters rare;
  appendGbkAsU16<LineBreaks::AsLineFeeds>(out, gbk, rare);
  return out;
}

Text u16ToGbk(std::u16string_view u16) {
  std::string out;
  appendU16AsGbk(out, u16);
  return out;
}

Text u16ToGbkKeepingSurrogates(std::u16string_view u16) {
  std::string out;
  appendU16AsGbk(out, u16, true);
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, bytes.data() + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    size_t k = validUtf8At(bytes, i);
    if (k == 0) return false;
    i += k;
  }
  return true;
}

bool convertCharset(std::string_view in, std::string_view from, std::string_view to, std::string& out) {
  out.clear();
  const bool fromGbk = isGbkName(from);
  const bool toGbk = isGbkName(to);
  if (fromGbk && toGbk) {
    out.assign(in);
    return true;
  }
  std::string fromName(fromGbk ? "UTF-8" : std::string(from));
  std::string toName(toGbk ? "UTF-8" : std::string(to));
  std::string utf8;
  std::string_view src = in;
  if (fromGbk) {
    utf8 = gbkToUtf8(in);
    src = utf8;
  }
  std::string converted;
  if (fromName == toName) {
    converted.assign(src);
  } else {
    Iconv cv(toName.c_str(), fromName.c_str());
    if (!cv.ok()) return false;
    cv.run(src, converted, [](std::string_view, size_t, std::string& o) -> size_t {
      o.push_back('?');
      return 1;
    });
  }
  out = toGbk ? utf8ToGbk(converted) : std::move(converted);
  return true;
}

namespace {

// A GBK file's bytes as text: each character is kept as it stands when it comes back from the
// edit box as the same bytes; every other byte becomes a unit that is not text. The kept bytes
// are copied in runs, so a file without such bytes costs a scan and one copy, or no copy when
// owner (the string raw begins) may be taken. plain tells whether all the characters are of the
// usual forms (see DecodedFile::plainCharacters; the line breaks aside).
Text keepGbkBytes(std::string_view raw, size_t& bytesNotText, std::string* owner, bool& plain) {
  plain = true;
  const auto& tables = DoubleByteTables::get();
  RareCharacterConverters rare;
  std::u16string units;
  std::string back;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data());
  const size_t n = raw.size();
  Text out;
  // Each byte that is not text takes four, and a bare LF or CR becomes two: room for a few in a
  // hundred, so that a damaged file is not copied again to grow, nor a file with LF line ends
  // when they are widened in place. Bytes that are taken have room of their own.
  if (!owner) out.reserve(n + n / 32 + 16);
  size_t runStart = 0;  // the first byte not yet copied to out
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      i += asciiRunAt(p + i, n - i);
      continue;
    }
#if defined(__SSE2__)
    if (i + 16 <= n) {
      // Sixteen bytes of Chinese text are the usual step; it is taken as a constant so that the
      // next step need not wait for this one's check.
      const unsigned pairs = tables.leadingCharacters(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
      if (pairs == 8) {
        i += 16;
        continue;
      }
      if (pairs > 0) {
        i += 2 * pairs;
        continue;
      }
    }
#endif
    if (i + 1 < n && tables.decode(c, p[i + 1]) != 0) {
      i += 2;
      continue;
    }
    size_t len = 0;
    if (c == 0x80) {
      len = 1;
      plain = false;
    } else if (char32_t sc = supplementaryAt(p + i, n - i); sc != 0 && !hasDoubleByteCode(sc)) {
      len = 4;
    } else if (!isLoneLead(p + i, n - i) && notTextAt(p + i, n - i) == 0) {
      plain = false;
      // A rarer character: kept when the edit box's conversions give its bytes back.
      const std::string_view one = raw.substr(i, std::min(gbkCharLength(raw, i), n - i));
      units.clear();
      appendGbkAsU16<LineBreaks::Keep>(units, one, rare);
      back.clear();
      if (units.find(u'?') == std::u16string::npos) appendU16AsGbk(back, units, false, rare);
      if (back == one) len = one.size();
    }
    if (len > 0) {
      i += len;
      continue;
    }
    if (bytesNotText == 0) out.reserve(n + n / 32 + 16);  // taken bytes that must be copied after all
    plain = false;
    out.append(raw.substr(runStart, i - runStart));
    appendByteNotText(out, static_cast<unsigned char>(c));
    ++bytesNotText;
    runStart = ++i;
  }
  if (runStart == 0 && owner) {
    out = std::move(*owner);
    out.resize(n);
    return out;
  }
  out.append(raw.substr(runStart));
  return out;
}

// How far reading bytes as UTF-8 has come (see encodeGbk for what reads as UTF-8).
enum class Utf8Reading { No, Yes, SoFar };

// Reads bytes as UTF-8 without converting them, to the end or until they cannot read as UTF-8;
// or, once past limit, as soon as they read as UTF-8 so far, so that the rest is read while
// being converted.
Utf8Reading readAsUtf8(std::string_view s, size_t limit) {
  size_t good = 0, bad = 0;
  size_t i = 0;
  const size_t n = s.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t leads = utf8LeadCount(p, n);
  if (leads == 0) return Utf8Reading::No;
  while (i < n) {
    if (i >= limit && good > 0 && bad * 8 <= good) return Utf8Reading::SoFar;
    if (p[i] < 0x80) {
      i += asciiRunAt(p + i, n - i);
      continue;
    }
    const size_t k = validUtf8At(s, i);
    if (k != 0) {
      ++good;
      i += k;
      continue;
    }
    size_t rest = utf8SequenceLength(p[i]) - 1;
    ++i;
    while (rest > 0 && i < n && (p[i] & 0xC0) == 0x80) {
      ++i;
      --rest;
    }
    if (i < n) ++bad;
    if (bad * 8 > good + std::min((n - i) / 2, leads - good)) return Utf8Reading::No;
  }
  return good > 0 && bad * 8 <= good ? Utf8Reading::Yes : Utf8Reading::No;
}

// Text in GBK bytes: units that are not text become the file bytes they carry, or "?".
std::string gbkFileBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const size_t a = asciiPrefix(text.substr(i));
    if (a > 0) {
      out.append(text.substr(i, a));
      i += a;
      continue;
    }
    if (char16_t unit = notTextAt(p + i, text.size() - i)) {
      const int byte = fileByteOf(unit);
      out.push_back(byte >= 0 ? static_cast<char>(byte) : '?');
      i += 4;
      continue;
    }
    const size_t len = gbkCharLength(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

// Line ends. The document text breaks every line with CR LF; how the file's lines ended is
// kept beside it, and only for a file that mixes styles (or holds U+2028 or U+2029) line by
// line, so that the lines the user leaves alone are written back as they were.

// The GB18030 forms of U+2028 and U+2029.
constexpr std::string_view kLineSeparatorGbk = "\x81\x36\xA6\x35";
constexpr std::string_view kParagraphSeparatorGbk = "\x81\x36\xA6\x36";

std::string_view lineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::CrLf:
      return "\r\n";
    case LineEnd::Lf:
      return "\n";
    case LineEnd::Cr:
      return "\r";
    case LineEnd::LineSeparator:
      return kLineSeparatorGbk;
    case LineEnd::ParagraphSeparator:
      return kParagraphSeparatorGbk;
  }
  return "\r\n";
}

LineEnd lineEndOf(LineBreakStyle style) {
  return style == LineBreakStyle::Lf ? LineEnd::Lf : style == LineBreakStyle::Cr ? LineEnd::Cr : LineEnd::CrLf;
}

size_t lineHash(std::string_view line) { return std::hash<std::string_view>()(line); }

struct FoundLineEnd {
  size_t at;  // byte position of the end in the text
  LineEnd end;
};

// The line ends of a text, in order. CR and LF bytes are never part of a character, so they
// are found by memchr; the separators' four-byte forms are looked for character by character,
// and only in a text that holds their first three bytes at all.
std::vector<FoundLineEnd> findLineEnds(std::string_view t) {
  std::vector<FoundLineEnd> ends;
  const char* base = t.data();
  const size_t n = t.size();
  if (t.find("\x81\x36\xA6") == std::string_view::npos) {
    const char* nextCr = static_cast<const char*>(std::memchr(base, '\r', n));
    const char* nextLf = static_cast<const char*>(std::memchr(base, '\n', n));
    while (nextCr || nextLf) {
      if (nextCr && (!nextLf || nextCr < nextLf)) {
        const size_t at = static_cast<size_t>(nextCr - base);
        const bool crlf = nextLf == nextCr + 1;
        ends.push_back({at, crlf ? LineEnd::CrLf : LineEnd::Cr});
        const size_t after = at + (crlf ? 2 : 1);
        nextCr = static_cast<const char*>(std::memchr(base + after, '\r', n - after));
        if (crlf) nextLf = static_cast<const char*>(std::memchr(base + after, '\n', n - after));
      } else {
        const size_t at = static_cast<size_t>(nextLf - base);
        ends.push_back({at, LineEnd::Lf});
        nextLf = static_cast<const char*>(std::memchr(base + at + 1, '\n', n - at - 1));
      }
    }
    return ends;
  }
  size_t i = 0;
  while (i < n) {
    const char c = t[i];
    if (c == '\r') {
      const bool crlf = i + 1 < n && t[i + 1] == '\n';
      ends.push_back({i, crlf ? LineEnd::CrLf : LineEnd::Cr});
      i += crlf ? 2 : 1;
    } else if (c == '\n') {
      ends.push_back({i, LineEnd::Lf});
      ++i;
    } else if (static_cast<unsigned char>(c) < 0x80) {
      ++i;
    } else {
      const size_t len = gbkCharLength(t, i);
      if (len == 4 && t.substr(i, 4) == kLineSeparatorGbk) ends.push_back({i, LineEnd::LineSeparator});
      if (len == 4 && t.substr(i, 4) == kParagraphSeparatorGbk) ends.push_back({i, LineEnd::ParagraphSeparator});
      i += len;
    }
  }
  return ends;
}

// Whether every line end of t is CR LF: each CR is followed by an LF and each LF follows a CR,
// and no separator's form is there. A text opened on the system it was written on usually is,
// and then nothing needs changing or keeping.
bool onlyCrLfLineEnds(std::string_view t) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
  if (n == 0) return true;
  if (p[0] == '\n' || p[n - 1] == '\r') return false;
  size_t i = 0;
#if defined(__SSE2__)
  // The CRs among sixteen bytes must be exactly where the sixteen bytes one further have LFs.
  for (; i + 17 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))) !=
        _mm_movemask_epi8(_mm_cmpeq_epi8(next, _mm_set1_epi8('\n'))))
      return false;
  }
#endif
  for (; i + 1 < n; ++i)
    if ((p[i] == '\r') != (p[i + 1] == '\n')) return false;
  return t.find("\x81\x36\xA6") == std::string_view::npos;
}

// Turns every line end of file.text into CR LF and keeps how the lines ended.
void takeLineEnds(DecodedFile& file) {
  if (onlyCrLfLineEnds(file.text)) {
    file.lineBreaks = LineBreakStyle::CrLf;
    return;
  }
  const std::vector<FoundLineEnd> ends = findLineEnds(file.text);
  size_t count[5] = {};
  for (const FoundLineEnd& e : ends) ++count[static_cast<int>(e.end)];
  const size_t crlf = count[static_cast<int>(LineEnd::CrLf)], lf = count[static_cast<int>(LineEnd::Lf)],
               cr = count[static_cast<int>(LineEnd::Cr)];
  file.lineBreaks = crlf >= lf && crlf >= cr ? LineBreakStyle::CrLf
                    : lf >= cr               ? LineBreakStyle::Lf
                                             : LineBreakStyle::Cr;
  if (crlf == ends.size()) return;  // nothing to change, nothing to keep
  const bool oneStyle = lf == ends.size() || cr == ends.size();
  if (count[static_cast<int>(LineEnd::LineSeparator)] + count[static_cast<int>(LineEnd::ParagraphSeparator)] == 0) {
    // Only bare LFs and CRs to widen: the text grows by a byte for each, and its lines move
    // into place from the last one back, within its own buffer (the file's usual case, a text
    // from a system that ends lines with LF, needs no second copy of the document).
    std::string& t = file.text;
    const size_t oldSize = t.size();
    t.resize(oldSize + lf + cr);
    char* const d = t.data();
    if (!oneStyle) file.kept.lines.resize(ends.size() + 1);
    size_t fromEnd = oldSize, toEnd = t.size();  // where the line after ends[k] stops
    for (size_t k = ends.size(); k-- > 0;) {
      const size_t from = ends[k].at + lineEndBytes(ends[k].end).size();
      const size_t length = fromEnd - from;
      std::memmove(d + toEnd - length, d + from, length);
      toEnd -= length;
      if (!oneStyle) {
        const LineEnd end = k + 1 < ends.size() ? ends[k + 1].end : LineEnd::CrLf;
        file.kept.lines[k + 1] = {lineHash(std::string_view(d + toEnd, length)), length, end};
      }
      d[--toEnd] = '\n';
      d[--toEnd] = '\r';
      fromEnd = ends[k].at;
    }
    if (!oneStyle) file.kept.lines[0] = {lineHash(std::string_view(d, fromEnd)), fromEnd, ends[0].end};
    return;
  }
  std::string text;
  text.reserve(file.text.size() + ends.size());
  if (!oneStyle) file.kept.lines.reserve(ends.size() + 1);
  size_t from = 0;
  auto addLine = [&](size_t to, LineEnd end) {
    const std::string_view line = std::string_view(file.text).substr(from, to - from);
    if (!oneStyle) file.kept.lines.push_back({lineHash(line), line.size(), end});
    text.append(line);
  };
  for (const FoundLineEnd& e : ends) {
    addLine(e.at, e.end);
    text.append("\r\n");
    from = e.at + lineEndBytes(e.end).size();
  }
  addLine(file.text.size(), LineEnd::CrLf);
  file.text = std::move(text);
}

// The text with each line that is still a line of the file (matched in order) ending as it
// did there, and every other line in the style given; kept is updated to the result.
//
// Lines are matched by hash and length: first the common start and end of the two texts, then,
// in between, each line that occurs once in both as an anchor after the previous match, each
// match extended over the equal lines before and after it; last, lines edited in place stand
// for the lines they replaced. This keeps the ends of the lines around any number of edits in
// time linear in the number of lines.
std::string textWithKeptLineEnds(std::string_view text, LineBreakStyle style, KeptFileForm& kept) {
  struct NewLine {
    size_t from, length, hash;
  };
  std::vector<NewLine> lines;
  for (size_t from = 0;;) {
    const size_t e = text.find("\r\n", from);
    const size_t to = e == std::string_view::npos ? text.size() : e;
    lines.push_back({from, to - from, lineHash(text.substr(from, to - from))});
    if (e == std::string_view::npos) break;
    from = e + 2;
  }
  const std::vector<KeptFileForm::Line>& old = kept.lines;
  const size_t n = lines.size(), m = old.size();
  auto same = [&](size_t j, size_t o) { return lines[j].hash == old[o].hash && lines[j].length == old[o].length; };
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> match(n, kNone);
  size_t head = 0;
  while (head < n && head < m && same(head, head)) {
    match[head] = head;
    ++head;
  }
  size_t tailNew = n, tailOld = m;
  while (tailNew > head && tailOld > head && same(tailNew - 1, tailOld - 1)) match[--tailNew] = --tailOld;
  if (head < tailNew && head < tailOld) {
    struct Seen {
      size_t oldCount = 0, newCount = 0, oldIndex = 0;
    };
    std::unordered_map<size_t, Seen> seen;
    seen.reserve((tailOld - head) + (tailNew - head));
    for (size_t o = head; o < tailOld; ++o) {
      Seen& s = seen[old[o].hash];
      ++s.oldCount;
      s.oldIndex = o;
    }
    for (size_t j = head; j < tailNew; ++j) ++seen[lines[j].hash].newCount;
    size_t lastOld = head;  // old lines before this one are used up
    for (size_t j = head; j < tailNew; ++j) {
      const Seen& s = seen[lines[j].hash];
      if (s.oldCount != 1 || s.newCount != 1 || s.oldIndex < lastOld || !same(j, s.oldIndex)) continue;
      match[j] = s.oldIndex;
      for (size_t k = j, o = s.oldIndex; k > head && o > lastOld && match[k - 1] == kNone && same(k - 1, o - 1);) {
        match[--k] = --o;
      }
      lastOld = s.oldIndex + 1;
      while (j + 1 < tailNew && lastOld < tailOld && same(j + 1, lastOld)) match[++j] = lastOld++;
    }
  }
  // Lines changed in place: where the lines between two matches are as many as the file's
  // lines between them, each takes the end of the line it stands for.
  size_t fromNew = 0, fromOld = 0;
  for (size_t j = 0; j <= n; ++j) {
    if (j < n && match[j] == kNone) continue;
    const size_t o = j < n ? match[j] : m;
    if (j - fromNew == o - fromOld)
      for (size_t k = 0; k < j - fromNew; ++k) match[fromNew + k] = fromOld + k;
    fromNew = j + 1;
    fromOld = o + 1;
  }
  // The last line of either text has no end: a line matched to the file's last line that now
  // has an end gets the style's.
  const LineEnd fallback = lineEndOf(style);
  std::string out;
  out.reserve(text.size() + n * 2);
  std::vector<KeptFileForm::Line> written;
  written.reserve(n);
  bool mixed = false;
  for (size_t j = 0; j < n; ++j) {
    out.append(text.substr(lines[j].from, lines[j].length));
    LineEnd end = fallback;
    if (match[j] != kNone && match[j] + 1 < m) end = old[match[j]].end;
    written.push_back({lines[j].hash, lines[j].length, end});
    if (j + 1 < n) {
      out.append(lineEndBytes(end));
      mixed = mixed || end != fallback;
    }
  }
  if (mixed) {
    kept.lines = std::move(written);
  } else {
    kept.lines.clear();
  }
  return out;
}

}  // namespace

namespace {

DecodedFile decodeFileBytes(std::string_view bytes, std::string* owner) {
  DecodedFile file;
  auto cutAtZero = [&file](std::string s) {
    size_t z = s.find('\0');
    if (z != std::string::npos) {
      s.resize(z);
      file.cutAtZero = true;
    }
    return s;
  };
  auto startsWith = [&](std::string_view bom) { return bytes.substr(0, bom.size()) == bom; };
  if (startsWith("\xEF\xBB\xBF")) {
    file.encoding = FileEncoding::Utf8Bom;
    encodeGbk(cutAtZero(std::string(bytes.substr(3))), file.text, &file.bytesNotText);
  } else if (startsWith(std::string_view("\xFF\xFE", 2)) || startsWith(std::string_view("\xFE\xFF", 2))) {
    const bool le = static_cast<unsigned char>(bytes[0]) == 0xFF;
    file.encoding = le ? FileEncoding::Utf16LeBom : FileEncoding::Utf16BeBom;
    std::u16string u16((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < u16.size(); ++i) {
      unsigned a = static_cast<unsigned char>(bytes[2 + 2 * i]);
      unsigned b = static_cast<unsigned char>(bytes[3 + 2 * i]);
      u16[i] = static_cast<char16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
    }
    size_t z = u16.find(u'\0');
    if (z != std::u16string::npos) {
      u16.resize(z);
      file.cutAtZero = true;
    }
    file.text = u16ToGbkKeepingSurrogates(u16);
    for (size_t i = 0; i < u16.size(); ++i) {
      const char16_t u = u16[i];
      if (u >= 0xD800 && u <= 0xDBFF && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] <= 0xDFFF) {
        ++i;
      } else if (u >= 0xD800 && u <= 0xDFFF) {
        file.bytesNotText += 2;  // a lone surrogate, kept as it is
      }
    }
  } else {
    std::string_view raw = bytes.substr(0, bytes.find('\0'));
    file.cutAtZero = raw.size() < bytes.size();
    // Bytes that read as UTF-8 (which needs at least one good multi-byte character, so ASCII
    // stays GBK) are converted from it, GBK bytes kept. GBK text is told early on; text that
    // still reads as UTF-8 after its first 64 KB is read to its end while being converted.
    const Utf8Reading reading = readAsUtf8(raw, 64 * 1024);
    bool utf8 = reading == Utf8Reading::Yes;
    if (reading == Utf8Reading::SoFar) {
      utf8 = encodeGbk(raw, file.text, &file.bytesNotText, true);
    } else if (utf8) {
      encodeGbk(raw, file.text, &file.bytesNotText);
    }
    if (utf8) {
      file.encoding = FileEncoding::Utf8;
    } else {
      file.encoding = FileEncoding::Gbk;
      file.bytesNotText = 0;
      file.text = keepGbkBytes(raw, file.bytesNotText, owner, file.plainCharacters);
    }
  }
  if (file.encoding == FileEncoding::Utf16LeBom || file.encoding == FileEncoding::Utf16BeBom) {
    // The last byte of a file with an odd number of bytes is half a unit: it is kept aside and
    // written back after the text.
    if (!file.cutAtZero && bytes.size() % 2 == 1) {
      file.kept.oddByte = static_cast<unsigned char>(bytes.back());
      ++file.bytesNotText;
    }
  }
  takeLineEnds(file);
  return file;
}

}  // namespace

DecodedFile decodeFileBytes(std::string_view bytes) { return decodeFileBytes(bytes, nullptr); }

DecodedFile decodeTakenFileBytes(std::string&& bytes) {
  const std::string_view view = bytes;
  return decodeFileBytes(view, &bytes);
}

std::string encodeFileText(std::string_view text, FileEncoding encoding, LineBreakStyle lineBreaks,
                           KeptFileForm& kept) {
  std::string out;
  if (kept.lines.empty()) {
    out = encodeFileText(text, encoding, lineBreaks);
  } else {
    const std::string withEnds = textWithKeptLineEnds(text, lineBreaks, kept);
    out = encodeFileText(withEnds, encoding, LineBreakStyle::CrLf);
  }
  const bool utf16 = encoding == FileEncoding::Utf16LeBom || encoding == FileEncoding::Utf16BeBom;
  if (utf16 && kept.oddByte >= 0) out.push_back(static_cast<char>(kept.oddByte));
  return out;
}

char32_t supplementaryCharacterAt(std::string_view text, size_t i) {
  return i < text.size() ? supplementaryAt(reinterpret_cast<const unsigned char*>(text.data()) + i, text.size() - i)
                         : 0;
}

size_t gbkFileLength(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  size_t length = text.size();
  size_t i = 0;
  while (i < text.size()) {
    i += asciiPrefix(text.substr(i));
    if (i >= text.size()) break;
    if (notTextAt(p + i, text.size() - i)) {
      length -= 3;
      i += 4;
    } else {
      i += gbkCharLength(text, i);
    }
  }
  return length;
}

std::string encodeFileText(std::string_view text, FileEncoding encoding, LineBreakStyle lineBreaks) {
  std::string body;
  if (lineBreaks != LineBreakStyle::CrLf) {
    const char bare = lineBreaks == LineBreakStyle::Lf ? '\n' : '\r';
    body.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        body.push_back(bare);
        ++i;
      } else {
        body.push_back(text[i]);
      }
    }
    text = body;
  }
  switch (encoding) {
    case FileEncoding::Gbk:
      return gbkFileBytes(text);
    case FileEncoding::Utf8:
    case FileEncoding::Utf8Bom: {
      std::string out = encoding == FileEncoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
      decodeGbk(text, true, out);
      return out;
    }
    case FileEncoding::Utf16LeBom:
    case FileEncoding::Utf16BeBom: {
      const bool le = encoding == FileEncoding::Utf16LeBom;
      std::u16string u16 = gbkToU16(text);
      std::string out = le ? std::string("\xFF\xFE", 2) : std::string("\xFE\xFF", 2);
      out.reserve(2 + u16.size() * 2);
      for (char16_t c : u16) {
        char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out.push_back(le ? lo : hi);
        out.push_back(le ? hi : lo);
      }
      return out;
    }
  }
  return std::string(text);
}

}  // namespace mofa
