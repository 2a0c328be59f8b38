// Conversions between the editor's GBK text and the encodings of the outside world (UTF-8
// for Qt, file names and web bodies; UTF-16 for widgets and the script engine), and the
// detection of the encoding and line-break style of a file the user opens.
//
// The GBK side is GBK extended to GB18030: characters GBK has keep their GBK bytes (the euro
// sign included, byte 0x80), every other Unicode character keeps its four-byte GB18030 form.
// Invalid input never stops a conversion: each invalid byte (or invalid UTF-8 sequence)
// becomes "?". All functions are pure and thread-safe.
//
// Bytes that are not text. A file may hold bytes that are no character in its encoding (a
// damaged byte, a file cut in the middle of a character). Opening it keeps each such byte b as
// the lone surrogate unit U+DC00 + b on the UTF-16 side, and as a four-byte form that GB18030
// leaves unassigned (84 32 81 30 onwards, one for each lone surrogate unit) on the GBK side,
// so that no edit joins it to a neighbour; writing the file gives the byte back, and an
// unchanged document saves exactly the bytes it was opened with. gbkToU16 gives such units
// back, u16ToGbkKeepingSurrogates (the edit box's conversion) makes them; every other
// conversion gives "?" for them.
//
// Private-use characters. The 24 characters between U+E78D and U+E864 that iconv has no
// GB18030 form for keep four-byte forms of their own (the 2022 revision's where it has one),
// so they come back from a UTF-16 or UTF-8 file, and go to a GBK file, as characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace mofa {

std::string gbkToUtf8(std::string_view gbk);
Text utf8ToGbk(std::string_view utf8);
std::u16string gbkToU16(std::string_view gbk);
// gbkToU16 with every CR LF and every lone CR made one "\n" in the same pass: the characters an
// edit box holds for a document text.
std::u16string gbkToU16WithLineFeeds(std::string_view gbk);
// A lone surrogate unit becomes "?".
Text u16ToGbk(std::u16string_view u16);
// A lone surrogate unit is kept as a unit that is not text (see above): what the edit box
// holds comes back to the document as it was.
Text u16ToGbkKeepingSurrogates(std::u16string_view u16);
std::u16string utf8ToU16(std::string_view utf8);
std::string u16ToUtf8(std::u16string_view u16);

// The same conversions as gbkToU16 and u16ToGbk, appending to out: for loops that convert many
// small pieces (keys and values of a JSON document) into one buffer.
void appendGbkAsU16(std::u16string& out, std::string_view gbk);
void appendU16AsGbk(std::string& out, std::u16string_view u16, bool keepLoneSurrogates = false);

bool isValidUtf8(std::string_view bytes);

// Generic conversion between iconv charset names ("UTF-8", "BIG5", ...). "GBK", "GB2312",
// "CP936" and "GB18030" all mean the extended GBK above. Invalid bytes become "?".
// Returns false (and leaves out empty) when either name is unknown.
bool convertCharset(std::string_view in, std::string_view from, std::string_view to, std::string& out);

enum class FileEncoding { Gbk, Utf8, Utf8Bom, Utf16LeBom, Utf16BeBom };
enum class LineBreakStyle { CrLf, Lf, Cr };

// How one line of a file ends: the three line-break styles, or the Unicode line and paragraph
// separators U+2028 and U+2029, which the edit box shows as line breaks too.
enum class LineEnd : unsigned char { CrLf, Lf, Cr, LineSeparator, ParagraphSeparator };

// What a file holds that its document text does not, so that saving an unchanged document
// gives back the file's bytes. Lines are the pieces of the text between its CR LF breaks.
struct KeptFileForm {
  struct Line {
    size_t hash = 0;    // of the line's text, without its end
    size_t length = 0;  // of the line's text, in bytes
    LineEnd end = LineEnd::CrLf;
  };
  // Every line of the file with the way it ended (the last line, which has no end, included);
  // empty when all lines end in the file's one style.
  std::vector<Line> lines;
  // The last byte of a UTF-16 file with an odd number of bytes, or -1.
  int oddByte = -1;
};

// A file's content as a document text plus what is needed to write it back the same way.
struct DecodedFile {
  Text text;  // CR LF line breaks, cut at the first zero character
  FileEncoding encoding = FileEncoding::Gbk;
  // The style of the file's line breaks; for a file that mixes styles, the most common one
  // (CR LF on a tie), which lines the user adds or changes get.
  LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
  KeptFileForm kept;
  // How many bytes of the file are not text in its encoding; they are kept (see above).
  size_t bytesNotText = 0;
  // Whether the file goes on after a zero character that ended the text.
  bool cutAtZero = false;
  // Whether every character of the text is known to be ASCII (with CR LF breaks only), a
  // double-byte character in its usual form, or the four-byte form of a character past U+FFFF:
  // the text an edit box gives back exactly as it was given. Found for GBK files while they
  // are read; false when not known.
  bool plainCharacters = false;
};

// A UTF-8 BOM, non-ASCII UTF-8 (with at most one bad spot for every eight good characters),
// or a UTF-16 BOM is converted; anything else is taken as GBK bytes. Every line break (CR LF,
// a bare LF or CR, U+2028, U+2029) becomes CR LF in the text; how each line ended is kept in
// lineBreaks and kept.
DecodedFile decodeFileBytes(std::string_view bytes);
// The same for bytes the caller gives up: GBK bytes that are all text become the document
// without being copied.
DecodedFile decodeTakenFileBytes(std::string&& bytes);

// The bytes to write for text in the given encoding and line-break style; units that are not
// text give back the bytes they carry (a lone surrogate that came as a unit is written as a
// UTF-16 unit, elsewhere as "?").
std::string encodeFileText(std::string_view text, FileEncoding encoding, LineBreakStyle lineBreaks);
// The same, for a document read by decodeFileBytes: each line whose text is still a line of the
// file (found in one pass, in order) ends as it ended there, other lines in the lineBreaks
// style, and a UTF-16 file's odd last byte is written back. On return kept describes the bytes
// written, for the next save.
std::string encodeFileText(std::string_view text, FileEncoding encoding, LineBreakStyle lineBreaks, KeptFileForm& kept);

// The number of bytes text takes in a GBK file: a unit that is not text counts as the one
// byte it is written as.
size_t gbkFileLength(std::string_view text);

// The character past U+FFFF (an emoji, a rare ideograph) whose GB18030 four-byte form starts
// at byte i of text, or 0 when no such form starts there.
char32_t supplementaryCharacterAt(std::string_view text, size_t i);

}  // namespace mofa
