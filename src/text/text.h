// The text model every part of the editor shares.
//
// A Text is a byte string in the GBK code page, extended to GB18030: ASCII is one byte, a
// Chinese character two, and a character GBK lacks (an emoji, a rare ideograph) keeps its
// four-byte GB18030 form. A Text never holds a zero byte; an absent text is the empty text.
// Lengths and positions count bytes, positions from 1, and "not found" is -1.
//
// Searching, replacing, counting and splitting match only at character boundaries: an ASCII
// letter or digit that happens to be the trail byte of a double-byte character, or a byte of
// a four-byte sequence, is never a match. Ignoring case folds single-byte ASCII letters only.
//
// All functions here are pure and may be called from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mofa {

using Text = std::string;
// A counted byte buffer that may hold zero bytes (response bodies, UTF-16 data, audio).
using Bytes = std::string;
// An ordered sequence of texts. Callers that follow the product's 1-based list numbering
// subtract one when indexing.
using TextList = std::vector<Text>;

// A text that its copies share instead of each holding the bytes: a document of many megabytes
// kept in two places (the edit box's copy, the saved state) takes the memory and the copying of
// one. It never changes; giving it another text makes it a new one. No text is the empty text.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(Text text) : text_(std::make_shared<const Text>(std::move(text))) {}
  SharedText& operator=(Text text) {
    text_ = std::make_shared<const Text>(std::move(text));
    return *this;
  }
  const Text& operator*() const { return text_ ? *text_ : empty(); }
  const Text* operator->() const { return &**this; }
  // Texts shared from one another are equal without comparing their bytes.
  friend bool operator==(const SharedText& a, const SharedText& b) { return a.text_ == b.text_ || *a == *b; }
  friend bool operator==(const SharedText& a, std::string_view b) { return *a == b; }

 private:
  static const Text& empty() {
    static const Text none;
    return none;
  }
  std::shared_ptr<const Text> text_;
};

// Byte length of the character that starts at byte index i (0-based) of s: 1, 2 or 4.
// A byte that cannot start a valid multi-byte sequence counts as one character on its own,
// so walking with this function always terminates and never skips a line break.
inline std::size_t gbkCharLength(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  const unsigned c = p[i];
  if (c < 0x81 || c == 0xFF || i + 1 >= n) return 1;
  const unsigned d = p[i + 1];
  if (d >= 0x30 && d <= 0x39) {
    if (i + 3 < n && p[i + 2] >= 0x81 && p[i + 2] <= 0xFE && p[i + 3] >= 0x30 && p[i + 3] <= 0x39) return 4;
    return 1;
  }
  if (d >= 0x40 && d != 0x7F && d != 0xFF) return 2;
  return 1;
}

// Number of characters of s (each GBK/GB18030 character counts one).
std::size_t gbkCharCount(std::string_view s);

// Byte-wise comparison with bytes taken as unsigned: 0 when equal, negative when a sorts first.
int compare(std::string_view a, std::string_view b);

// Position (from 1) of the first occurrence of `searched` that begins at or after `start`,
// or -1. An empty `searched` is never found. A start of 0 or less means 1. The search reads
// the text from `start` on only, taking `start` as the first byte of a character (1, or a
// position after a match or a line break): its cost does not grow with the text before it.
int find(std::string_view text, std::string_view searched, int start = 1, bool ignoreCase = false);

// The first or last n bytes; the whole text when n exceeds its length; empty for n <= 0.
Text left(std::string_view text, int n);
Text right(std::string_view text, int n);
// n bytes from position `start` (from 1), cut at the end of the text; empty for n <= 0 or a
// start beyond the end. A start of 0 or less is taken as 1.
Text mid(std::string_view text, int start, int n);

// Every occurrence replaced, scanning from `start` without overlaps; replaced text is not
// searched again. At most maxCount replacements when maxCount >= 0. An empty `searched`
// leaves the text unchanged.
Text replace(std::string_view text, std::string_view searched, std::string_view replacement, bool caseSensitive = true,
             int start = 1, int maxCount = -1);

// The pieces between occurrences of the separator, empty pieces included (a text with n
// separators gives n + 1 pieces). An empty separator gives the whole text as one piece; an
// empty text gives one empty piece.
TextList split(std::string_view text, std::string_view separator);

// Joins the pieces with the separator between them.
Text join(const TextList& pieces, std::string_view separator);

// The text without the half-width spaces at its beginning and end.
Text trim(std::string_view text);
// The text without any half-width space anywhere.
Text removeSpaces(std::string_view text);

// The bytes before the first occurrence of marker (searched from start, <= 0 means 1);
// empty when the marker is not found or stands at the beginning.
Text textBefore(std::string_view text, std::string_view marker, int start = 1, bool ignoreCase = false);

// The bytes between the left marker and the next right marker after it; empty when either is
// missing. In both markers "#引号" stands for a double quote.
Text textBetween(std::string_view text, std::string_view leftMarker, std::string_view rightMarker, int start = 1,
                 bool ignoreCase = false);

// The placeholder callers write for a double quote inside marker texts and patterns.
inline constexpr std::string_view kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // "#引号" in GBK

// Replaces every "#引号" with a double quote (case-sensitive).
Text resolveQuotePlaceholder(std::string_view text);

// GBK text to UTF-16LE code units ending with one zero code unit; an empty text gives no
// bytes at all.
Bytes gbkToUtf16(std::string_view text);

// UTF-16LE code units, up to the first zero unit, to GBK. A base letter followed by a
// combining mark becomes the precomposed letter where Latin-1/Latin Extended-A has one.
// An unpaired surrogate becomes "?".
Text utf16ToGbk(std::string_view utf16le);

// Windows code page numbers the editor uses.
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageGb18030 = 54936;
inline constexpr int kCodePageUtf8 = 65001;
inline constexpr int kCodePageUtf16Le = 1200;
inline constexpr int kCodePageAnsi = 0;  // the system's ANSI code page, GBK for this product

// Re-encodes text between two code pages. Bytes invalid in the source become "?"; a
// character the target cannot hold becomes "?". An unknown code page gives the empty text.
Text convertText(std::string_view text, int fromCodePage = kCodePageUtf8, int toCodePage = kCodePageAnsi);

// Decodes a UTF-8 byte array (zero bytes inside included) into the given code page.
Text utf8BytesToGbk(std::string_view bytes, int codePage = kCodePageGbk);

// Percent-encodes the UTF-8 form of text for the suggestion service: bytes up to 0x7A pass
// unchanged, every other byte becomes %XX (upper-case hex).
Text urlEncodeUtf8(std::string_view text);

// Percent-encoding: with keepUnreserved, "-", ".", digits and letters stay as they are;
// every other byte becomes %XX. With toUtf8 the text is first converted from GBK to UTF-8.
Text urlEncode(std::string_view text, bool keepUnreserved, bool toUtf8);

// Up to five replacements applied in turn, each to the previous result, from `start`
// (<= 0 means 1), at most maxCount each when given. Pairs with an empty find text are skipped.
Text replaceMany(std::string_view text, std::optional<int> maxCount, int start, bool caseSensitive,
                 const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

// Non-overlapping occurrences of searched in text; 0 when either is empty.
int countOccurrences(std::string_view text, std::string_view searched, bool caseSensitive = false);

// Merges freshly received cookies into a stored cookie text. On return jar holds the merged
// text (which is also returned) and received holds its input without spaces.
Text mergeCookieJar(Text& jar, Text& received);

}  // namespace mofa
