// 违禁词检测: the words platforms reject or throttle (the advertising law's absolute and
// superlative terms, platform-risk words), found in an article with one automaton over the
// whole list, whatever its size.
//
// The word list `违禁词.txt` lives in the program directory; it is UTF-8 text (a BOM is
// allowed), one entry a line, blanks around an entry ignored:
//
//   最佳=较好          a word, "=" and the suggested replacement
//   国家级             a word without a suggestion (全部替换 leaves it alone)
//   !最近              an exception: no word is reported inside an occurrence of 最近
//   # comment          "#" starts a comment, to the end of the line
//
// An exception names a longer phrase that holds a word but is no claim: with "第一" listed
// and "!第一次" as an exception, 第一次 is not reported while 第一 alone is. A word listed twice
// keeps its first entry. A line that is no entry ("=较好" without a word, "!" alone) is left
// out and reported with its line number; nothing else of the list is lost.
//
// Matching is on characters: a word is found only where it begins and ends on a character
// boundary of the GBK/GB18030 text, never inside a double-byte or four-byte character (the
// digits of "100%" never match bytes of an emoji or of a unit that is not text). Where found
// words overlap, the one that begins first wins, and of those that begin at the same place the
// longest; the next one is looked for after it. Case is compared exactly.
//
// All functions are pure and thread-safe; a built matcher may be shared between threads.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "text/text.h"

namespace mofa {

// The list file's name in the program directory.
inline constexpr const char* kForbiddenWordFileName = "违禁词.txt";

struct ForbiddenWord {
  Text word;        // GBK
  Text suggestion;  // GBK; empty when the entry has none
};

struct ForbiddenWordList {
  std::vector<ForbiddenWord> words;
  std::vector<Text> exceptions;  // GBK
};

struct ParsedWordList {
  ForbiddenWordList list;
  // One message a line that was left out, UTF-8: "第 3 行：“=” 前没有词".
  std::vector<std::string> problems;
  // Why the whole file could not be taken (not UTF-8); empty otherwise.
  std::string error;
};

// The list of a file's bytes (see above for the form).
ParsedWordList parseForbiddenWordList(std::string_view utf8);

// The list the program writes on first use (UTF-8, with comments explaining the form).
std::string_view defaultForbiddenWordListText();

struct LoadedWordList {
  bool ok = false;
  ForbiddenWordList list;
  std::vector<std::string> problems;  // lines left out, as parseForbiddenWordList gives them
  std::string error;                  // UTF-8, why there is no list, when not ok
};

// Reads the list at path. When createDefault is set and the file does not exist, the default
// list is written there first (when it cannot be written, the default is used all the same).
// Fails, leaving the file as it is, when it cannot be read, is not UTF-8 or holds no word:
// "词库 PATH 中没有违禁词" and so on.
LoadedWordList loadForbiddenWordList(FileSystem& files, const std::string& path, bool createDefault);

// One occurrence of a listed word in a text.
struct ForbiddenOccurrence {
  std::size_t position = 0;  // byte offset in the text, from 0
  std::size_t length = 0;    // bytes
  std::size_t word = 0;      // index into the list's words
  bool operator==(const ForbiddenOccurrence&) const = default;
};

// The automaton over every word and exception of a list.
class ForbiddenWordMatcher {
 public:
  explicit ForbiddenWordMatcher(const ForbiddenWordList& list);
  ~ForbiddenWordMatcher();
  ForbiddenWordMatcher(ForbiddenWordMatcher&&) noexcept;
  ForbiddenWordMatcher& operator=(ForbiddenWordMatcher&&) noexcept;

  // Every occurrence in the GBK text, in text order, without overlaps (see above).
  std::vector<ForbiddenOccurrence> find(std::string_view text) const;

 private:
  struct Automaton;
  std::unique_ptr<Automaton> a_;
};

// Where an occurrence stands: its line and its column, both from 1. Lines end at CR LF, a lone
// CR or a lone LF; the column counts characters (a Chinese character, an emoji, a unit that is
// not text: one each).
struct TextPlace {
  int line = 1;
  int column = 1;
  bool operator==(const TextPlace&) const = default;
};
// The places of occurrences sorted by position, in one pass over the text.
std::vector<TextPlace> placesOf(std::string_view text, const std::vector<ForbiddenOccurrence>& occurrences);

// The position in the edit box's characters (see editor/edit_box.h) of each occurrence's start
// and end, for selecting and marking it; one pass over the text.
struct BoxRange {
  int start = 0;
  int end = 0;
};
std::vector<BoxRange> boxRangesOf(std::string_view text, const std::vector<ForbiddenOccurrence>& occurrences);

// A row of the list window: one word with all its occurrences.
struct ForbiddenWordRow {
  std::size_t word = 0;                  // index into the list's words
  std::vector<std::size_t> occurrences;  // indexes into the occurrences, in text order
  std::vector<int> lines;                // the lines it occurs on, each once, ascending
};
// One row per word found, in the order of their first occurrences.
std::vector<ForbiddenWordRow> forbiddenWordRows(const std::vector<ForbiddenOccurrence>& occurrences,
                                                const std::vector<TextPlace>& places);

// The text with every occurrence whose word has a suggestion replaced by it; the others stay.
Text replaceWithSuggestions(std::string_view text, const std::vector<ForbiddenOccurrence>& occurrences,
                            const ForbiddenWordList& list);

}  // namespace mofa
