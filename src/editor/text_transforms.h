// The clean-up transformations of the 编辑 and 工具 menus, as plain functions of text.
//
// The window's commands apply these to the document or the selection, and `mofa clean`,
// `mofa replace` and `mofa count` apply them to a whole file, so both give the same bytes.
// Texts are GBK (extended to GB18030) with CR LF line breaks. A line is the text between two
// "\r\n"; a lone CR or LF does not end one. A space is the half-width space (0x20) or the
// full-width space 　 (A1 A1); a tab is not a space. Every search matches only at character
// boundaries, so a double-byte or four-byte character is never cut in two.
//
// All functions are pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace mofa {

// 首行缩进: every "\r\n" followed by four half-width spaces. The first line gets none; every
// later line does, empty and already indented lines included.
Text indentFirstLines(std::string_view document);

// 段后插入空行: every "\r\n" doubled, existing blank lines included.
Text insertBlankLines(std::string_view document);

// 删除所有行首空格: each line longer than one byte, with its leading and trailing spaces of
// both widths removed, followed by "\r\n". Lines of at most one byte (empty, or a single
// ASCII character) are left out; a line of two or more spaces becomes an empty line.
Text trimAllLines(std::string_view document);

// 删除全部空行: each line longer than one byte, unchanged, followed by "\r\n". Lines of at
// most one byte are left out; a line of spaces two bytes or longer stays.
Text deleteBlankLines(std::string_view document);

// 删除同类字符: every occurrence of `searched` removed (exact, from the start, without
// overlaps). An empty `searched` leaves the text unchanged.
Text deleteAllOccurrences(std::string_view text, std::string_view searched);

// 删除选中段落中的换行符: every "\r\n" removed, so the lines touch without a space.
Text joinLines(std::string_view text);

// The one-line input of 查找替换 split at its first half-width space: the search text before
// it, the replacement after it (further spaces included). Without a half-width space the
// search text is empty and the replacement is the whole input. Full-width spaces never split.
struct FindReplaceInput {
  Text searched;
  Text replacement;
};
FindReplaceInput splitFindReplaceInput(std::string_view input);

// Every occurrence of the search text replaced (exact, case-sensitive, from the start,
// without overlaps; replaced text is not searched again). An empty search text changes
// nothing.
Text findAndReplace(std::string_view text, const FindReplaceInput& input);

// 全角转半角: every full-width form of a printable ASCII character (U+FF01 to U+FF5E) becomes
// that ASCII character and the full-width space (U+3000) a half-width space. Every other
// character, four-byte GB18030 characters and stray bytes included, is kept as it is.
Text toHalfWidth(std::string_view text);

// 半角转全角: every printable ASCII character and the space become their full-width forms
// (U+FF01 to U+FF5E, U+3000). Control characters, line breaks included, and every other
// character are kept.
Text toFullWidth(std::string_view text);

// Lines of a text for 字数行数统计: the number of "\r\n" pairs (counted from the start, without
// overlaps) plus one, so an empty text has one line.
std::size_t countLines(std::string_view text);

// The status text of 字数行数统计 for the given counts:
// "字数/行数统计结果：\r\n\r\n  字数： " characters "\r\n  行数： " lines.
Text countStatusText(std::size_t characters, std::size_t lines);

// The count status text of a whole document: its length in bytes (a Chinese character
// counts two, CR and LF one each) and its lines.
Text documentCountText(std::string_view document);

}  // namespace mofa
