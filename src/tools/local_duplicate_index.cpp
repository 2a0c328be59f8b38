/*
 * Builds and queries an on-disk index of fingerprints of the .txt articles under chosen folders,
 * and finds the passages a document shares with them. Text is reduced to compared characters (Han,
 * kana, letters and digits with case folded, everything else dropped), from GBK through
 * comparedCharacters or straight from UTF-8 through the bmpKeys table. Rolling k-gram hashes are
 * winnowed into fingerprints, and each entry keeps an article's distinct fingerprint hashes with
 * its size and modification time, Rice-coded into a checksummed file. update walks the folders and
 * rereads only changed files on all cores; query ranks entries by fingerprints shared with the
 * document, then rereads the best candidates and measures exact runs through DocumentGrams.
 * passageBoxRanges and passageText map passages back to edit-box positions and text.
 */
#include "tools/local_duplicate_index.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>

#include "text/encoding.h"

namespace mofa {
namespace {

// Keys from four-byte forms and supplementary code points are this base plus a code point, which
// puts them above every two-byte key (c << 8 | d stays below 0x10000) and every ASCII key, so the
// key spaces never meet.
constexpr std::uint32_t kFourByteBase = 0x200000;
// The BMP characters GB18030 writes in four bytes (linear index 0..39419).
constexpr int kBmpFourByteCount = 39420;

// Which BMP characters in four-byte form are compared: the Han of extension A and the late
// additions, Hangul, and the accented Latin letters (folded to lower case).
std::uint32_t classifyCodePoint(std::uint32_t cp) {
  if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x9FA6 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF))
    return kFourByteBase + cp;
  if (cp >= 0xAC00 && cp <= 0xD7A3) return kFourByteBase + cp;
  // Latin-1 and Latin Extended letters, without × and ÷; capitals from 0xC0 to 0xDE move up by
  // 0x20, so 0xC0 and 0xE0 give the same key.
  if (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) {
    if (cp <= 0xDE) cp += 0x20;
    return kFourByteBase + cp;
  }
  return 0;
}

// The compared key of each four-byte BMP form, built once from one conversion of all of them.
const std::vector<std::uint32_t>& bmpFourByteKeys() {
  // A function-local static: it is built once, on first use, even when several worker threads ask
  // for it at the same time.
  static const std::vector<std::uint32_t> keys = [] {
    std::vector<std::uint32_t> table(kBmpFourByteCount, 0);
    std::string all;
    all.reserve(kBmpFourByteCount * 4);
    // Linear index to bytes, last byte varying fastest: 0 gives 81 30 81 30 and 10 gives 81 30 82
    // 30, the order classifyFour's formula undoes.
    for (int linear = 0; linear < kBmpFourByteCount; ++linear) {
      int v = linear;
      const char b3 = static_cast<char>(0x30 + v % 10);
      v /= 10;
      const char b2 = static_cast<char>(0x81 + v % 126);
      v /= 126;
      const char b1 = static_cast<char>(0x30 + v % 10);
      v /= 10;
      const char b0 = static_cast<char>(0x81 + v);
      all += b0;
      all += b1;
      all += b2;
      all += b3;
    }
    const std::u16string units = gbkToU16(all);
    // The bulk result can be indexed by position only when every four-byte form became exactly one
    // UTF-16 unit; any other length would shift the units.
    if (units.size() == static_cast<size_t>(kBmpFourByteCount)) {
      for (int i = 0; i < kBmpFourByteCount; ++i) table[i] = classifyCodePoint(units[i]);
    } else {
      // Not one unit each: convert one by one (slower, but only once).
      for (int i = 0; i < kBmpFourByteCount; ++i) {
        const std::u16string u = gbkToU16(std::string_view(all).substr(static_cast<size_t>(i) * 4, 4));
        // A form that does not give exactly one unit keeps key 0 and is never compared.
        if (u.size() == 1) table[i] = classifyCodePoint(u[0]);
      }
    }
    return table;
  }();
  return keys;
}

std::uint32_t classifyDouble(unsigned c, unsigned d) {
  // A two-byte key is the bytes themselves: B0 A1 gives 0xB0A1.
  const std::uint32_t code = (c << 8) | d;
  if (c == 0xA3) {
    // Full-width digits and letters count as their half-width forms.
    if (d >= 0xB0 && d <= 0xB9) return '0' + (d - 0xB0);
    // Full-width capitals and small letters both map to the small ASCII letter: C1 and E1 both
    // give 'a'.
    if (d >= 0xC1 && d <= 0xDA) return 'a' + (d - 0xC1);
    if (d >= 0xE1 && d <= 0xFA) return 'a' + (d - 0xE1);
    return 0;
  }
  if (c <= 0xA0) return code;                               // GBK/3 Han
  if (c >= 0xB0 && c <= 0xF7) return code;                  // GB2312 and GBK/4 Han
  // In the rows from 0xAA up that are not caught above, only trail bytes below 0xA1 are kept; the
  // rest of those rows is dropped.
  if (c >= 0xAA) return d < 0xA1 ? code : 0;                // GBK/4 Han; user-defined area otherwise
  if (c == 0xA4 || c == 0xA5) return d >= 0xA1 ? code : 0;  // kana
  if (c == 0xA6) {                                          // Greek, folded
    if (d >= 0xA1 && d <= 0xB8) return code;
    // The second range moves 0x20 down onto the first, so A6 C1 and A6 A1 share a key.
    if (d >= 0xC1 && d <= 0xD8) return code - 0x20;
    return 0;
  }
  if (c == 0xA7) {  // Cyrillic, folded
    if (d >= 0xA1 && d <= 0xC1) return code;
    // Likewise 0x30 down: A7 D1 and A7 A1 share a key.
    if (d >= 0xD1 && d <= 0xF1) return code - 0x30;
    return 0;
  }
  if (c == 0xA8) return (d >= 0xA1 && d <= 0xC0) || (d >= 0xC5 && d <= 0xE9) ? code : 0;  // pinyin, bopomofo
  if (c == 0xA9 && d == 0x96) return code;                                                // 〇
  return 0;
}

std::uint32_t classifyFour(const unsigned char* b) {
  // b1, b2 and b3 are offsets from the lowest value of their byte position, the digits of the
  // linear index.
  const unsigned b0 = b[0], b1 = b[1] - 0x30, b2 = b[2] - 0x81, b3 = b[3] - 0x30;
  if (b0 >= 0x90 && b0 <= 0xE3) {
    const char32_t cp = supplementaryCharacterAt(std::string_view(reinterpret_cast<const char*>(b), 4), 0);
    return cp >= 0x20000 && cp <= 0x3FFFF ? kFourByteBase + cp : 0;  // Han extensions B onwards
  }
  if (b0 >= 0x81 && b0 <= 0x84) {
    // Inverse of the encoding in bmpFourByteKeys: 81 30 82 30 gives ((0 * 10 + 0) * 126 + 1) * 10
    // + 0 = 10.
    const std::uint32_t linear = (((b0 - 0x81) * 10 + b1) * 126 + b2) * 10 + b3;
    return linear < kBmpFourByteCount ? bmpFourByteKeys()[linear] : 0;  // beyond: bytes that are not text
  }
  return 0;
}

// The compared key of every BMP character, as comparedCharacters gives it for the character's
// GBK form: built once from one conversion of the whole plane.
const std::vector<std::uint32_t>& bmpKeys() {
  static const std::vector<std::uint32_t> keys = [] {
    std::vector<std::uint32_t> table(0x10000, 0);
    std::u16string plane;
    for (std::uint32_t cp = 1; cp < 0x10000; ++cp)
      if (cp < 0xD800 || cp > 0xDFFF) plane += static_cast<char16_t>(cp);
    const Text gbk = u16ToGbk(plane);
    std::vector<std::uint32_t> forms;  // the key of each character of gbk, in order
    forms.reserve(plane.size());
    for (size_t i = 0; i < gbk.size();) {
      // The GBK text is cut back into characters with the same gbkCharLength that
      // comparedCharacters uses, and each character is keyed alone.
      const size_t len = gbkCharLength(gbk, i);
      const ComparedText one = comparedCharacters(std::string_view(gbk).substr(i, len), false);
      forms.push_back(one.chars.empty() ? 0 : one.chars[0]);
      i += len;
    }
    // Pairing by position holds only when the conversion produced one GBK character per code
    // point; otherwise each character is converted and keyed separately, slower but with the
    // pairing certain.
    if (forms.size() == plane.size()) {
      for (size_t i = 0; i < plane.size(); ++i) table[plane[i]] = forms[i];
    } else {
      for (char16_t u : plane) {
        const ComparedText one = comparedCharacters(u16ToGbk(std::u16string(1, u)), false);
        table[u] = one.chars.empty() ? 0 : one.chars[0];
      }
    }
    return table;
  }();
  return keys;
}

// comparedCharacters of valid UTF-8 converted to GBK, straight from the UTF-8.
std::vector<std::uint32_t> comparedUtf8(std::string_view s) {
  // Continuation bytes are read without bounds checks, so s must be valid UTF-8, which
  // comparedFileCharacters checks before calling; each code point is then keyed as its GBK form
  // would be.
  const std::vector<std::uint32_t>& keys = bmpKeys();
  std::vector<std::uint32_t> out;
  out.reserve(s.size() / 3 + 16);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    std::uint32_t cp;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if (c < 0xE0) {
      cp = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F);
      i += 2;
    } else if (c < 0xF0) {
      cp = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
      i += 3;
    } else {
      cp = ((c & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      i += 4;
    }
    // Supplementary characters are keyed as classifyFour keys them, kFourByteBase plus the code
    // point for 0x20000..0x3FFFF; other planes give 0 and are skipped.
    const std::uint32_t key = cp < 0x10000 ? keys[cp] : (cp >= 0x20000 && cp <= 0x3FFFF ? kFourByteBase + cp : 0);
    if (key) out.push_back(key);
  }
  return out;
}

constexpr std::uint64_t kGramBase = 0x9E3779B97F4A7C15ull;

// Only the stored results pass through mix before winnowing compares and truncates them; the
// rolling value itself stays unmixed so it can keep being updated.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The mixed hash of every k-gram of chars (chars.size() - k + 1 of them; none when shorter).
std::vector<std::uint64_t> gramHashes(const std::vector<std::uint32_t>& chars) {
  const size_t k = kSimilarGramLength;
  std::vector<std::uint64_t> out;
  if (chars.size() < k) return out;
  out.resize(chars.size() - k + 1);
  // h is the polynomial c0 * B^(k-1) + ... + c(k-1) in wrapping 64-bit arithmetic; each step
  // removes the leaving character times B^(k-1), multiplies by B and adds the entering character,
  // so each further gram costs constant time.
  std::uint64_t top = 1;  // kGramBase^(k-1)
  for (size_t j = 1; j < k; ++j) top *= kGramBase;
  std::uint64_t h = 0;
  for (size_t j = 0; j < k; ++j) h = h * kGramBase + chars[j];
  out[0] = mix(h);
  for (size_t i = 1; i < out.size(); ++i) {
    h = (h - chars[i - 1] * top) * kGramBase + chars[i + k - 1];
    out[i] = mix(h);
  }
  return out;
}

std::vector<Fingerprint> winnowHashes(const std::vector<std::uint64_t>& h) {
  std::vector<Fingerprint> out;
  const size_t m = h.size();
  if (m == 0) return out;
  // A text with fewer k-grams than a window has one window over all of them.
  const size_t w = std::min<size_t>(kSimilarWindow, m);
  out.reserve(m * 2 / (w + 1) + 2);
  // dq is used as a deque of positions whose hashes rise from head to tail, so dq[head] is always
  // the current window's minimum.
  std::vector<std::uint32_t> dq(m);
  size_t head = 0, tail = 0;
  size_t last = SIZE_MAX;
  for (size_t j = 0; j < m; ++j) {
    // Popping equal hashes too keeps the rightmost minimum of each window, so two texts that
    // share a window's content keep the same position of it.
    while (tail > head && h[dq[tail - 1]] >= h[j]) --tail;
    dq[tail++] = static_cast<std::uint32_t>(j);
    // The window ending at j covers positions j - w + 1 to j; a head at j - w has just left it.
    if (dq[head] + w <= j) ++head;
    // A fingerprint is emitted once each window is complete, and only when its minimum's position
    // changes: hashes 5, 3, 4, 3 with w = 2 emit position 1, skip the window 3, 4 whose minimum is
    // still position 1, then emit position 3, the equal hash further right.
    if (j + 1 >= w && dq[head] != last) {
      last = dq[head];
      // Only the hash's upper 32 bits are kept as the fingerprint, together with the gram's
      // position.
      out.push_back({static_cast<std::uint32_t>(h[last] >> 32), static_cast<std::uint32_t>(last)});
    }
  }
  return out;
}

std::vector<std::uint32_t> fingerprintSet(const std::vector<std::uint32_t>& chars) {
  // Positions are dropped and the hashes sorted and made distinct, the form the index stores and
  // Rice coding needs.
  std::vector<Fingerprint> fps = winnowHashes(gramHashes(chars));
  std::vector<std::uint32_t> set;
  set.reserve(fps.size());
  for (const Fingerprint& f : fps) set.push_back(f.hash);
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

// The document's k-grams by hash, built once per check: each candidate article is then read
// once, looking each of its k-grams up here.
class DocumentGrams {
 public:
  explicit DocumentGrams(const std::vector<std::uint32_t>& doc) : doc_(doc) {
    const std::vector<std::uint64_t> grams = gramHashes(doc);
    // Open addressing with linear probing over a power-of-two table at least twice the gram count
    // and never under 16: 10 grams give 32 slots and mask 31. keys_ holds a gram hash per slot,
    // first_ its first document position and next_ the next position with that hash.
    size_t cap = 16;
    while (cap < grams.size() * 2) cap <<= 1;
    mask_ = cap - 1;
    keys_.resize(cap);
    first_.assign(cap, -1);
    next_.assign(grams.size(), -1);
    // Filled from the last position down, so each chain lists positions in ascending order.
    for (size_t p = grams.size(); p-- > 0;) {
      size_t s = grams[p] & mask_;
      while (first_[s] != -1 && keys_[s] != grams[p]) s = (s + 1) & mask_;
      keys_[s] = grams[p];
      next_[p] = first_[s];
      first_[s] = static_cast<std::int32_t>(p);
    }
  }

  // The document's passages that also stand in art: every pair of positions where a common run
  // starts (its characters before differ) is extended, runs of at least the guaranteed length
  // are kept, and overlapping runs join into one passage.
  std::vector<SharedPassage> passagesIn(const std::vector<std::uint32_t>& art) const {
    std::vector<SharedPassage> out;
    const size_t t = kSimilarGuaranteedLength;
    if (doc_.size() < t || art.size() < t) return out;
    std::vector<std::pair<int, int>> runs;  // (start, length) in the document
    const std::vector<std::uint64_t> grams = gramHashes(art);
    // At most 32 document positions are tried for each article gram, so a gram repeated more often
    // in the document only has its first 32 positions extended.
    constexpr int kTries = 32;
    for (size_t j = 0; j < grams.size(); ++j) {
      size_t s = grams[j] & mask_;
      while (first_[s] != -1 && keys_[s] != grams[j]) s = (s + 1) & mask_;
      int tries = 0;
      for (std::int32_t q = first_[s]; q != -1 && tries < kTries; q = next_[q], ++tries) {
        const size_t i = static_cast<size_t>(q);
        // When the characters before both positions are equal, this pair lies inside a run that
        // the pair one step earlier extends, so a common run is measured from its start only.
        if (i > 0 && j > 0 && doc_[i - 1] == art[j - 1]) continue;  // inside a run found from its start
        size_t len = 0;
        const size_t limit = std::min(doc_.size() - i, art.size() - j);
        while (len < limit && doc_[i + len] == art[j + len]) ++len;
        if (len >= t) runs.push_back({static_cast<int>(i), static_cast<int>(len)});
      }
    }
    std::sort(runs.begin(), runs.end());
    for (const auto& [start, length] : runs) {
      // Runs sorted by start merge while they overlap: (0, 20) and (10, 30) become (0, 40), and a
      // run starting at 40 only touches that and starts a new passage.
      if (!out.empty() && start < out.back().start + out.back().length) {
        out.back().length = std::max(out.back().length, start + length - out.back().start);
      } else {
        out.push_back({start, length});
      }
    }
    return out;
  }

 private:
  // A reference: the vector passed to the constructor must outlive this object, as it does in
  // sharedPassages and in query.
  const std::vector<std::uint32_t>& doc_;
  size_t mask_ = 0;
  std::vector<std::uint64_t> keys_;
  std::vector<std::int32_t> first_, next_;
};

bool isUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  // A path is under a folder only with a '/' right after the folder: /a/b.txt is under /a, while
  // /ab/c.txt and /a itself are not. The folder must have no trailing '/', as absoluteFolder gives
  // it.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool isUnderAny(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& f : folders)
    if (isUnder(path, f)) return true;
  return false;
}

bool isTxtName(const std::string& name) {
  // At least one character must precede the extension, and the extension is lowered first, so
  // A.TXT matches while ".txt" alone does not.
  if (name.size() < 5) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".txt";
}

// --- the index file ---------------------------------------------------------------------

constexpr char kMagic[8] = {'M', 'O', 'F', 'A', 'D', 'U', 'P', '\x1A'};
// Raised whenever what is compared or how it is hashed changes: an older file is rebuilt.
constexpr std::uint32_t kIndexVersion = 1;

std::uint64_t checksum(std::string_view bytes) {
  // The length is folded into the starting value and the last partial word is zero-padded, so the
  // byte count enters the result as well as the padded words.
  std::uint64_t h = 0x6A09E667F3BCC909ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = std::rotl(h ^ (w * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
  }
  std::uint64_t tailWord = 0;
  std::memcpy(&tailWord, bytes.data() + i, bytes.size() - i);
  h = std::rotl(h ^ (tailWord * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
  return mix(h);
}

template <class T>
void put(std::string& out, T v) {
  char b[sizeof(T)];
  // Values are written in the machine's own byte order, which Reader::get reads back the same way.
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  template <class T>
  bool get(T& v) {
    // Written as the bytes remaining so pos_ + sizeof(T) cannot overflow; pos_ never passes the
    // end.
    if (b_.size() - pos_ < sizeof(T)) return false;
    std::memcpy(&v, b_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool take(size_t n, std::string_view& out) {
    if (b_.size() - pos_ < n) return false;
    out = b_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool atEnd() const { return pos_ == b_.size(); }

 private:
  std::string_view b_;
  size_t pos_ = 0;
};

// Sorted, distinct values as Rice-coded gaps: a quotient in unary, then `bits` low bits.
unsigned riceBits(const std::vector<std::uint32_t>& v) {
  if (v.empty()) return 0;
  // The mean gap is estimated as (largest + 1) / count and k is the exponent of the largest power
  // of two not above 0.69 times it: 1000 values whose largest is 999,999 give mean 1000, target
  // 690, bit_width 10, so k = 9.
  const std::uint64_t mean = (std::uint64_t{v.back()} + 1) / v.size();
  const std::uint64_t target = mean * 69 / 100;  // the best parameter is about mean * ln 2
  return target < 2 ? 0 : static_cast<unsigned>(std::bit_width(target) - 1);
}

class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // Appends the count (at most 32) low bits of v.
  void bits(std::uint64_t v, unsigned count) {
    // Bits fill acc_ from its low end. When a value crosses the 64-bit boundary the full word is
    // flushed and the bits that did not fit start the next one: with 60 bits held and 8 added, 4
    // go out with the word and 4 remain. n_ is at least 32 there, so the shift stays below 64.
    v &= (std::uint64_t{1} << count) - 1;
    acc_ |= v << n_;
    if (n_ + count >= 64) {
      flushWord();
      acc_ = n_ ? v >> (64 - n_) : 0;
      n_ = n_ + count - 64;
    } else {
      n_ += count;
    }
  }
  void ones(std::uint64_t count) {
    // A long unary run goes out 32 ones at a time: 70 is written as 32, 32, then 6.
    for (; count >= 32; count -= 32) bits(0xFFFFFFFFu, 32);
    bits((std::uint64_t{1} << count) - 1, static_cast<unsigned>(count));
  }
  void finish() {
    // Rounds up to whole bytes; the unused high bits of the last byte are zero.
    for (unsigned i = 0; i < n_; i += 8) out_ += static_cast<char>((acc_ >> i) & 0xFF);
    acc_ = 0;
    n_ = 0;
  }

 private:
  void flushWord() {
    char b[8];
    std::memcpy(b, &acc_, 8);
    out_.append(b, 8);
  }
  std::string& out_;
  std::uint64_t acc_ = 0;
  unsigned n_ = 0;
};

void encodeRice(const std::vector<std::uint32_t>& v, unsigned k, std::string& out) {
  BitWriter w(out);
  std::uint64_t prev = 0;
  bool firstValue = true;
  for (std::uint32_t x : v) {
    // Values are sorted and distinct, so after the first each gap is stored minus one. A gap is
    // its quotient in ones, a zero, then its k low bits: with k = 2, the values 5 and 9 give gaps
    // 5 and 3, written 1 0 01 and 0 11.
    const std::uint64_t gap = firstValue ? x : x - prev - 1;
    firstValue = false;
    prev = x;
    w.ones(gap >> k);
    w.bits(0, 1);
    w.bits(gap, k);
  }
  w.finish();
}

bool decodeRice(std::string_view data, unsigned k, std::uint32_t count, std::vector<std::uint32_t>& v) {
  v.clear();
  if (count > data.size() * 8) return false;  // every value takes at least one bit
  v.reserve(count);
  const std::uint64_t totalBits = std::uint64_t{data.size()} * 8;
  std::uint64_t pos = 0;
  // The 57 or more bits from pos on (zeros past the end).
  auto peek = [&](std::uint64_t at) {
    // Up to 8 bytes are loaded from the byte holding bit at and shifted by its offset within that
    // byte, leaving at least 57 bits at the bottom; bytes past the end read as zero.
    std::uint64_t word = 0;
    const size_t byte = at >> 3;
    std::memcpy(&word, data.data() + byte, std::min<size_t>(8, data.size() - byte));
    return word >> (at & 7);
  };
  std::uint64_t prev = 0;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint64_t q = 0;
    while (true) {
      if (pos >= totalBits) return false;
      // The unary quotient is the number of trailing ones. A run shorter than 57 ends inside the
      // visible bits and its zero is consumed; a longer one takes 56 bits and looks again, and a
      // quotient past 2^32 rejects the data.
      const unsigned run = static_cast<unsigned>(std::countr_one(peek(pos)));
      if (run < 57) {
        q += run;
        pos += run + 1;
        break;
      }
      q += 56;
      pos += 56;
      if (q > (std::uint64_t{1} << 32)) return false;
    }
    // The k remainder bits must lie inside the data.
    if (pos > totalBits || pos + k > totalBits) return false;
    const std::uint64_t r = k ? peek(pos) & ((std::uint64_t{1} << k) - 1) : 0;
    pos += k;
    const std::uint64_t gap = (q << k) | r;
    // Undoes encodeRice's gaps; a value beyond 32 bits means the data is damaged.
    const std::uint64_t x = n == 0 ? gap : prev + 1 + gap;
    if (x > 0xFFFFFFFFull) return false;
    v.push_back(static_cast<std::uint32_t>(x));
    prev = x;
  }
  return true;
}

// --- walking the folders ---------------------------------------------------------------

struct FoundFile {
  std::string path;
  FileStamp stamp;
};

void walkFolder(FileSystem& files, const std::string& dir, int depth,
                std::set<std::pair<std::uint64_t, std::uint64_t>>& seen, std::vector<FoundFile>& found,
                SimilarReport& report) {
  std::optional<std::vector<std::string>> names = files.listReadable(dir);
  // A folder that cannot be listed is reported and skipped, and the walk goes on with its
  // siblings.
  if (!names) {
    report.problems.push_back({SimilarProblem::Kind::UnreadableFolder, dir});
    return;
  }
  for (const std::string& name : *names) {
    const std::string path = joinPath(dir, name);
    if (files.isDirectory(path)) {
      std::optional<FileStamp> st = files.stamp(path);
      // A folder reached twice (a link back up the tree) is walked once.
      if (st && !seen.insert({st->device, st->inode}).second) continue;
      // Past 64 levels of nesting nothing more is walked and nothing is reported; a folder whose
      // stamp cannot be read is walked without the repeat check.
      if (depth < 64) walkFolder(files, path, depth + 1, seen, found, report);
    } else if (isTxtName(name)) {
      std::optional<FileStamp> st = files.stamp(path);
      // A .txt file whose stamp cannot be read is reported as unreadable and not indexed.
      if (!st) {
        report.problems.push_back({SimilarProblem::Kind::UnreadableFile, path});
        continue;
      }
      found.push_back({path, *st});
    }
  }
}

}  // namespace

ComparedText comparedCharacters(std::string_view s, bool withOffsets) {
  ComparedText out;
  out.chars.reserve(s.size() / 2 + 1);
  if (withOffsets) out.offsets.reserve(s.size() / 2 + 1);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    std::uint32_t key = 0;
    size_t len = 1;
    if (c < 0x80) {
      // ASCII keeps digits and letters, capitals folded to small ones; other ASCII, and multibyte
      // forms of lengths other than 2 and 4, give key 0 and are skipped. "Ab,3" gives a, b, 3 at
      // offsets 0, 1, 3.
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
        key = c;
      else if (c >= 'A' && c <= 'Z')
        key = c + 32;
    } else {
      len = gbkCharLength(s, i);
      if (len == 2)
        key = classifyDouble(c, p[i + 1]);
      else if (len == 4)
        key = classifyFour(p + i);
    }
    if (key) {
      out.chars.push_back(key);
      // Offsets are the byte positions in s of the kept characters, parallel to chars.
      if (withOffsets) out.offsets.push_back(static_cast<std::uint32_t>(i));
    }
    i += len;
  }
  return out;
}

std::vector<Fingerprint> winnow(const std::vector<std::uint32_t>& chars) { return winnowHashes(gramHashes(chars)); }

std::vector<SharedPassage> sharedPassages(const std::vector<std::uint32_t>& document,
                                          const std::vector<std::uint32_t>& article) {
  // Builds the document table on every call; query builds one and reuses it for all its
  // candidates.
  return DocumentGrams(document).passagesIn(article);
}

std::vector<std::uint32_t> comparedFileCharacters(std::string_view bytes) {
  // Most articles are UTF-8: their characters are looked up directly, which gives what
  // decoding them to GBK first would give, without the conversion. Everything else (GBK,
  // UTF-16, UTF-8 with damaged spots) takes the editor's own decoding.
  std::string_view rest = bytes;
  const bool bom = rest.substr(0, 3) == "\xEF\xBB\xBF";
  if (bom) rest.remove_prefix(3);
  const bool utf16 = !bom && (rest.substr(0, 2) == std::string_view("\xFF\xFE", 2) ||
                              rest.substr(0, 2) == std::string_view("\xFE\xFF", 2));
  if (!utf16) {
    // The text ends at the first zero byte; with none, find gives npos and substr keeps
    // everything.
    const std::string_view raw = rest.substr(0, rest.find('\0'));
    if (isValidUtf8(raw)) return comparedUtf8(raw);
  }
  // decodeFileBytes gets the bytes as read, any byte order mark included.
  return comparedCharacters(decodeFileBytes(bytes).text, false).chars;
}

std::string absoluteFolder(const std::string& folder) {
  std::string out = folder;
  try {
    // lexically_normal keeps a trailing separator ("docs/" stays "docs/"); the loop below strips
    // it so isUnder's test for a '/' after the folder works, keeping "/" alone.
    out = std::filesystem::absolute(std::filesystem::path(folder)).lexically_normal().string();
  } catch (const std::exception&) {
    // No working directory to resolve against: keep the folder as given.
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// --- the index --------------------------------------------------------------------------

std::string LocalDuplicateIndex::serialize() const {
  // Layout: magic, version, gram length, window, entry count, then per entry the path length and
  // bytes, size, modification seconds and nanoseconds, fingerprint count, Rice parameter as one
  // byte, encoded length and bytes; the checksum of everything before it ends the file.
  std::string out(kMagic, sizeof kMagic);
  put<std::uint32_t>(out, kIndexVersion);
  put<std::uint32_t>(out, kSimilarGramLength);
  put<std::uint32_t>(out, kSimilarWindow);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(entries_.size()));
  std::string encoded;
  for (const Entry& e : entries_) {
    put<std::uint32_t>(out, static_cast<std::uint32_t>(e.path.size()));
    out += e.path;
    put<std::int64_t>(out, e.size);
    put<std::int64_t>(out, e.modifiedSeconds);
    put<std::int64_t>(out, e.modifiedNanoseconds);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(e.fingerprints.size()));
    const unsigned k = riceBits(e.fingerprints);
    encoded.clear();
    encodeRice(e.fingerprints, k, encoded);
    put<std::uint8_t>(out, static_cast<std::uint8_t>(k));
    put<std::uint32_t>(out, static_cast<std::uint32_t>(encoded.size()));
    out += encoded;
  }
  put<std::uint64_t>(out, checksum(out));
  return out;
}

bool LocalDuplicateIndex::parse(std::string_view bytes) {
  entries_.clear();
  // Smallest possible file: the magic, the four 32-bit header fields and the checksum, with no
  // entries.
  if (bytes.size() < sizeof kMagic + 16 + 8) return false;
  std::uint64_t stored;
  std::memcpy(&stored, bytes.data() + bytes.size() - 8, 8);
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  // Checksum and magic are checked before any field is read.
  if (checksum(body) != stored || body.compare(0, sizeof kMagic, std::string_view(kMagic, sizeof kMagic)) != 0)
    return false;
  Reader r(body.substr(sizeof kMagic));
  std::uint32_t version, k, w, count;
  if (!r.get(version) || !r.get(k) || !r.get(w) || !r.get(count)) return false;
  // A file written with another version, gram length or window is refused like a damaged one, so
  // load reports Damaged and the index is rebuilt.
  if (version != kIndexVersion || k != kSimilarGramLength || w != kSimilarWindow) return false;
  std::vector<Entry> entries;
  // The reservation is capped so that a large count field cannot reserve memory that the file's
  // bytes do not back.
  entries.reserve(std::min<std::uint32_t>(count, 1u << 20));
  for (std::uint32_t n = 0; n < count; ++n) {
    Entry e;
    std::uint32_t pathLen, fpCount, encodedLen;
    std::uint8_t bits;
    std::string_view path, encoded;
    if (!r.get(pathLen) || !r.take(pathLen, path) || !r.get(e.size) || !r.get(e.modifiedSeconds) ||
        !r.get(e.modifiedNanoseconds) || !r.get(fpCount) || !r.get(bits) || !r.get(encodedLen) ||
        !r.take(encodedLen, encoded) || bits > 32)
      return false;
    if (!decodeRice(encoded, bits, fpCount, e.fingerprints)) return false;
    e.path.assign(path);
    entries.push_back(std::move(e));
  }
  // Bytes left over after the last entry make the file invalid as well.
  if (!r.atEnd()) return false;
  // entries_ is replaced only when every entry parsed; on any failure it stays empty, as cleared
  // at the start.
  entries_ = std::move(entries);
  return true;
}

LocalDuplicateIndex::LoadResult LocalDuplicateIndex::load(FileSystem& files, const std::string& path) {
  entries_.clear();
  std::optional<std::string> bytes = files.read(path);
  // A file that exists but cannot be read counts as damaged and a missing one as missing; either
  // way the index starts empty.
  if (!bytes) return files.exists(path) ? LoadResult::Damaged : LoadResult::Missing;
  return parse(*bytes) ? LoadResult::Loaded : LoadResult::Damaged;
}

Status LocalDuplicateIndex::save(FileSystem& files, const std::string& path) const {
  return files.writeAtomic(path, serialize());
}

void LocalDuplicateIndex::update(FileSystem& files, const std::vector<std::string>& folders, SimilarReport& report,
                                 const std::function<void(int, int)>& progress, const std::atomic<bool>* stop) {
  std::vector<FoundFile> found;
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (const std::string& folder : folders) {
    // Each root's identity is recorded before its walk, so a root listed twice, or met again as a
    // subfolder of another root, is walked once whichever comes first.
    if (std::optional<FileStamp> st = files.stamp(folder); st && files.isDirectory(folder))
      if (!seen.insert({st->device, st->inode}).second) continue;
    walkFolder(files, folder, 0, seen, found, report);
  }
  // Sorting by path also makes toRead ascending, which the merge at the end relies on to walk
  // found and toRead in step; duplicate paths are dropped.
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
  found.erase(
      std::unique(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.path == b.path; }),
      found.end());

  std::unordered_map<std::string, size_t> byPath;
  for (size_t i = 0; i < entries_.size(); ++i) byPath.emplace(entries_[i].path, i);

  // What each found file needs: its old entry as it is, or a fresh read.
  std::vector<std::optional<size_t>> old(found.size());
  std::vector<size_t> toRead;
  for (size_t i = 0; i < found.size(); ++i) {
    auto it = byPath.find(found[i].path);
    if (it != byPath.end()) old[i] = it->second;
    const FileStamp& st = found[i].stamp;
    // An entry is reused unread only when its size and both parts of its modification time match
    // the stamp; anything else, or no entry at all, means a fresh read.
    const bool same = old[i] && entries_[*old[i]].size == st.size &&
                      entries_[*old[i]].modifiedSeconds == st.modifiedSeconds &&
                      entries_[*old[i]].modifiedNanoseconds == st.modifiedNanoseconds;
    if (!same) toRead.push_back(i);
  }

  enum State : char { kPending, kDone, kUnreadable, kTooLarge };
  // Each job index j is claimed by one worker through nextJob, and only that worker writes
  // state[j] and fresh[j]; the calling thread reads them after the joins, so they need no lock.
  std::vector<State> state(toRead.size(), kPending);
  std::vector<Entry> fresh(toRead.size());
  std::atomic<size_t> nextJob{0}, done{0};
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;
  auto work = [&] {
    // The stop flag is checked between files: a file being read is finished, and files never
    // started stay kPending.
    while (!(stop && *stop)) {
      const size_t j = nextJob.fetch_add(1);
      if (j >= toRead.size()) break;
      const FoundFile& f = found[toRead[j]];
      // A file whose stamp exceeds kSimilarMaxArticleBytes is not read at all.
      if (f.stamp.size > kSimilarMaxArticleBytes) {
        state[j] = kTooLarge;
      } else if (std::optional<std::string> bytes = files.read(f.path)) {
        Entry& e = fresh[j];
        e.path = f.path;
        e.size = f.stamp.size;
        e.modifiedSeconds = f.stamp.modifiedSeconds;
        e.modifiedNanoseconds = f.stamp.modifiedNanoseconds;
        e.fingerprints = fingerprintSet(comparedFileCharacters(*bytes));
        state[j] = kDone;
      } else {
        state[j] = kUnreadable;
      }
      done.fetch_add(1);
    }
    // running changes under the mutex so the waiting thread cannot miss the last worker's
    // notification.
    std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_all();
  };
  const int total = static_cast<int>(toRead.size());
  if (!toRead.empty()) {
    // hardware_concurrency may report 0; at least one thread runs, and never more threads than
    // files.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int threads = static_cast<int>(std::min<size_t>(cores, toRead.size()));
    std::vector<std::thread> pool;
    running = threads;
    for (int t = 0; t < threads; ++t) pool.emplace_back(work);
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (running > 0) {
        // The wait wakes every 100 ms to report progress; the lock is released around the callback
        // so a worker that ends meanwhile is not held up.
        finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
        if (progress && running > 0) {
          lock.unlock();
          progress(static_cast<int>(done.load()), total);
          lock.lock();
        }
      }
    }
    for (std::thread& t : pool) t.join();
  }
  // A last report after the joins gives the final count.
  if (progress) progress(static_cast<int>(done.load()), total);
  // A stop that arrives after every file was handled does not count as stopped.
  report.stopped = stop && *stop && done.load() < toRead.size();

  // The new entries: those outside the folders as they were, then every found file.
  std::vector<Entry> entries;
  entries.reserve(entries_.size() + toRead.size());
  // Marks the old entries that belong to a file found in this walk.
  std::vector<char> reused(entries_.size(), 0);
  for (size_t i = 0; i < found.size(); ++i)
    if (old[i]) reused[*old[i]] = 1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!reused[i] && !isUnderAny(entries_[i].path, folders)) entries.push_back(std::move(entries_[i]));
  size_t j = 0;
  int articles = 0, read = 0;
  for (size_t i = 0; i < found.size(); ++i) {
    // toRead is ascending, so j advances only when i reaches toRead[j].
    const bool wasRead = j < toRead.size() && toRead[j] == i;
    if (!wasRead) {
      // Not in toRead means the old entry matched its stamp.
      entries.push_back(std::move(entries_[*old[i]]));
      ++articles;
      continue;
    }
    switch (state[j]) {
      case kDone:
        entries.push_back(std::move(fresh[j]));
        ++articles;
        ++read;
        break;
      case kPending:
        // Not reached before the stop: the old entry stays until the next update reads it.
        if (old[i]) {
          entries.push_back(std::move(entries_[*old[i]]));
          ++articles;
        }
        break;
      // An unreadable or too large file loses its old entry too, and is reported.
      case kUnreadable:
        report.problems.push_back({SimilarProblem::Kind::UnreadableFile, found[i].path});
        break;
      case kTooLarge:
        report.problems.push_back({SimilarProblem::Kind::TooLarge, found[i].path});
        break;
    }
    ++j;
  }
  // Dropped entries also count as a change, so a deletion gets saved; otherwise changed keeps the
  // value it came in with.
  report.changed = report.changed || read > 0 || entries.size() != entries_.size();
  entries_ = std::move(entries);
  report.articles += articles;
  report.read += read;
}

std::vector<SimilarArticle> LocalDuplicateIndex::query(FileSystem& files, std::string_view document,
                                                       const std::vector<std::string>& folders,
                                                       const SimilarOptions& options, SimilarReport& report) const {
  std::vector<SimilarArticle> results;
  const std::vector<std::uint32_t> doc = comparedCharacters(document, false).chars;
  // A document that is too short, or a top of zero or less, gives no results.
  if (doc.size() < static_cast<size_t>(kSimilarGuaranteedLength) || options.top <= 0) return results;
  const std::vector<Fingerprint> fps = winnow(doc);

  // The document's fingerprints with how many positions keep each, and a bit filter that
  // lets most of an article's fingerprints be passed over at one memory read.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> counts;
  counts.reserve(fps.size());
  // Each kept position counts 1; after the merge below, a hash kept at three positions of the
  // document counts 3.
  for (const Fingerprint& f : fps) counts.push_back({f.hash, 1});
  std::sort(counts.begin(), counts.end());
  size_t u = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (u > 0 && counts[u - 1].first == counts[i].first)
      ++counts[u - 1].second;
    else
      counts[u++] = counts[i];
  }
  counts.resize(u);
  std::vector<std::uint64_t> filter(1 << 10, 0);  // 65536 bits
  // Bits 6..15 of a hash pick one of 1024 words and bits 0..5 a bit in it; a clear bit proves the
  // hash is not in counts, and a set one is confirmed by binary search.
  for (const auto& c : counts) filter[(c.first & 0xFFFF) >> 6] |= std::uint64_t{1} << (c.first & 63);

  struct Candidate {
    std::uint32_t shared;
    size_t entry;
  };
  std::vector<Candidate> candidates;
  for (size_t e = 0; e < entries_.size(); ++e) {
    const Entry& entry = entries_[e];
    std::uint32_t shared = 0;
    // An entry's fingerprints are distinct, so shared sums, over the hashes both sides hold, how
    // many document positions keep each.
    for (std::uint32_t h : entry.fingerprints) {
      if (!(filter[(h & 0xFFFF) >> 6] >> (h & 63) & 1)) continue;
      auto it = std::lower_bound(counts.begin(), counts.end(), std::make_pair(h, std::uint32_t{0}));
      if (it != counts.end() && it->first == h) shared += it->second;
    }
    // Entries from folders outside this check are skipped even when they share fingerprints.
    if (shared > 0 && isUnderAny(entry.path, folders)) candidates.push_back({shared, e});
  }
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    // Most shared fingerprints first; equal counts are ordered by path, so the order is
    // repeatable.
    return a.shared != b.shared ? a.shared > b.shared : entries_[a.entry].path < entries_[b.entry].path;
  });

  auto better = [](const SimilarArticle& a, const SimilarArticle& b) {
    if (a.share != b.share) return a.share > b.share;
    if (a.longest != b.longest) return a.longest > b.longest;
    return a.path < b.path;
  };
  const double minShare = options.minSharePercent / 100.0;
  // A passage of L characters holds at least (L - k - w + 2) / w kept fingerprints and at least
  // one, so m shared fingerprints cover at most m * (2w + k - 2) characters.
  const double perFingerprint = 2.0 * kSimilarWindow + kSimilarGramLength - 2;
  const DocumentGrams docGramTable(doc);
  // Candidates are compared in batches spread over the cores; between batches the list so far
  // tells which candidates can still matter.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  size_t next = 0, compared = 0;
  while (next < candidates.size() && compared < static_cast<size_t>(kSimilarMaxCompared)) {
    double needed = minShare;
    // Once top results are held, a candidate must also reach the worst of them, results.back(), to
    // change the list.
    if (results.size() >= static_cast<size_t>(options.top)) needed = std::max(needed, results.back().share);
    std::vector<size_t> batch;
    // A batch holds at most eight candidates per core and never takes the total past
    // kSimilarMaxCompared.
    while (next < candidates.size() && batch.size() < cores * 8 &&
           compared + batch.size() < static_cast<size_t>(kSimilarMaxCompared)) {
      // The bound is the most a candidate's shared fingerprints could cover: if 2w + k - 2 were
      // 20, 5 shared fingerprints in a 400-character document bound the share at 100 / 400 = 25%.
      const double bound = std::min(1.0, candidates[next].shared * perFingerprint / static_cast<double>(doc.size()));
      if (bound < needed - 1e-12) {  // sorted by shared fingerprints: no later one can do better
        next = candidates.size();
        break;
      }
      batch.push_back(candidates[next++].entry);
    }
    if (batch.empty()) break;
    compared += batch.size();
    std::vector<SimilarArticle> found(batch.size());
    std::vector<char> unreadable(batch.size(), 0);
    std::atomic<size_t> job{0};
    auto work = [&] {
      // Each batch slot is claimed by one thread through job and written only by it; the calling
      // thread works too, so pool holds one thread fewer than the number working.
      for (size_t b; (b = job.fetch_add(1)) < batch.size();) {
        const std::string& path = entries_[batch[b]].path;
        std::optional<std::string> bytes = files.read(path);
        if (!bytes) {
          unreadable[b] = 1;
          continue;
        }
        found[b].path = path;
        found[b].passages = docGramTable.passagesIn(comparedFileCharacters(*bytes));
      }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < std::min(cores, batch.size()); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (size_t b = 0; b < batch.size(); ++b) {
      if (unreadable[b]) {
        report.problems.push_back({SimilarProblem::Kind::UnreadableFile, entries_[batch[b]].path});
        continue;
      }
      SimilarArticle& a = found[b];
      // No run of the guaranteed length was found: not a result.
      if (a.passages.empty()) continue;
      size_t covered = 0;
      for (const SharedPassage& p : a.passages) {
        // Passages are merged and never overlap, so covered never exceeds doc.size() and the share
        // stays between 0 and 1.
        covered += static_cast<size_t>(p.length);
        a.longest = std::max(a.longest, p.length);
      }
      a.share = static_cast<double>(covered) / static_cast<double>(doc.size());
      // The 1e-9 keeps a share exactly at the minimum from being dropped by rounding.
      if (a.share * 100.0 + 1e-9 < options.minSharePercent) continue;
      // upper_bound places a after any equal ones already listed; once past top, the worst entry
      // is removed.
      results.insert(std::upper_bound(results.begin(), results.end(), a, better), std::move(a));
      if (results.size() > static_cast<size_t>(options.top)) results.pop_back();
    }
  }
  return results;
}

// --- the edit box ------------------------------------------------------------------------

std::vector<PassageBoxRange> passageBoxRanges(std::string_view document, const std::vector<SharedPassage>& passages) {
  const ComparedText ct = comparedCharacters(document, true);
  // Byte offsets whose box position is wanted: each passage's start and end.
  std::vector<std::pair<size_t, size_t>> wanted;  // (byte, slot)
  std::vector<int> box(passages.size() * 2, 0);
  for (size_t i = 0; i < passages.size(); ++i) {
    const SharedPassage& p = passages[i];
    // A passage outside the document's compared characters is skipped; its slots stay 0, so it
    // yields no range.
    if (p.length <= 0 || p.start < 0 || static_cast<size_t>(p.start + p.length) > ct.chars.size()) continue;
    const size_t lastByte = ct.offsets[p.start + p.length - 1];
    wanted.push_back({ct.offsets[p.start], i * 2});
    // The end is the byte right after the passage's last character.
    wanted.push_back({lastByte + gbkCharLength(document, lastByte), i * 2 + 1});
  }
  std::sort(wanted.begin(), wanted.end());
  const auto* s = reinterpret_cast<const unsigned char*>(document.data());
  size_t byte = 0, w = 0;
  int units = 0;
  while (w < wanted.size()) {
    while (w < wanted.size() && wanted[w].first <= byte) box[wanted[w++].second] = units;
    if (byte >= document.size()) break;
    size_t len;
    int add = 1;
    if (s[byte] == '\r' && byte + 1 < document.size() && s[byte + 1] == '\n') {
      len = 2;
    } else {
      len = gbkCharLength(document, byte);
      if (len == 4 && s[byte] >= 0x90) add = 2;  // beyond the BMP: two UTF-16 units
    }
    byte += len;
    units += add;
  }
  while (w < wanted.size()) box[wanted[w++].second] = units;
  std::vector<PassageBoxRange> out;
  for (size_t i = 0; i < passages.size(); ++i)
    if (box[i * 2 + 1] > box[i * 2]) out.push_back({box[i * 2], box[i * 2 + 1] - box[i * 2]});
  return out;
}

Text passageText(std::string_view document, const SharedPassage& passage) {
  const ComparedText ct = comparedCharacters(document, true);
  if (passage.length <= 0 || passage.start < 0 || static_cast<size_t>(passage.start + passage.length) > ct.chars.size())
    return {};
  const size_t from = ct.offsets[passage.start];
  const size_t lastByte = ct.offsets[passage.start + passage.length - 1];
  const size_t to = lastByte + gbkCharLength(document, lastByte);
  Text out;
  // The bytes from the first to the last character are copied as they are, punctuation included;
  // line-break bytes become one space, and none is added right after a space: "甲，\r\n乙" gives "甲，
  // 乙".
  for (size_t i = from; i < to; ++i) {
    const char c = document[i];
    if (c == '\r' || c == '\n') {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mofa
