// 本地查重: how much of the writer's article is already in their own folders of articles, offline.
//
// What the check sees. Both the document and every article are reduced to their Han characters,
// letters and digits: punctuation, spaces, line breaks, emoji and symbols are dropped, full-width
// letters and digits count as their half-width forms, and letters count without case. A shared
// passage is a run of at least kSimilarGuaranteedLength such characters that stands, character
// for character, in both texts. Such a passage is always found, however the article's paragraphs
// are ordered and whatever encoding its file has (every encoding the editor opens). Shorter
// common runs (a set phrase, a name) are not counted. A paraphrase, a synonym put in, or a
// passage with every few characters changed is not seen: the check finds copied text, not
// copied ideas.
//
// How. Every article is fingerprinted by winnowing: the hash of each run of kSimilarGramLength
// characters (a k-gram) is computed, and of every kSimilarWindow consecutive hashes the smallest
// is kept. A passage of k + w - 1 characters holds one whole window, whose smallest hash the
// document and the article both keep, so the article is always among the candidates; the
// candidates are then compared character by character with the document.
//
// The fingerprints live in an index file in the program directory (kSimilarIndexFileName),
// brought up to date before each check: a file is read again only when its size or modification
// time changed, removed files drop out, and a damaged or foreign index file is rebuilt. The file
// carries a version and a checksum and is written atomically.
//
// Thread-safety: the free functions are pure. A LocalDuplicateIndex is used by one thread at a
// time (its update runs workers of its own inside the call).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"
#include "text/text.h"

namespace mofa {

// k: characters per hashed run.
inline constexpr int kSimilarGramLength = 8;
// w: hashes per window; one fingerprint is kept from each.
inline constexpr int kSimilarWindow = 28;
// k + w - 1: a shared passage this long (in counted characters) is always found.
inline constexpr int kSimilarGuaranteedLength = kSimilarGramLength + kSimilarWindow - 1;
// Files larger than this are not indexed (reported as too large).
inline constexpr std::int64_t kSimilarMaxArticleBytes = std::int64_t{64} << 20;
// At most this many candidate articles are compared character by character per check, those
// sharing the most fingerprints first.
inline constexpr int kSimilarMaxCompared = 300;
// The index file in the program directory.
inline constexpr const char* kSimilarIndexFileName = "本地查重索引.dat";

// A text reduced to the characters the check compares: each is a small number (the ASCII code of
// a lower-case letter or digit, the GBK code of a double-byte character, 0x200000 plus the code
// point of a four-byte one). offsets[i] is the byte index in the text where chars[i] starts
// (filled only when asked for).
struct ComparedText {
  std::vector<std::uint32_t> chars;
  std::vector<std::uint32_t> offsets;
};

// Reduces GBK text (the document, or a file decoded with decodeFileBytes) to its compared
// characters. Invalid bytes and units that are not text are dropped. Pure.
ComparedText comparedCharacters(std::string_view gbk, bool withOffsets = true);

// A fingerprint the winnowing kept: the upper 32 bits of the hash of the k-gram starting at
// position (an index into ComparedText::chars).
struct Fingerprint {
  std::uint32_t hash = 0;
  std::uint32_t position = 0;
};
// The winnowed fingerprints of chars, in position order, each position once. Fewer than k
// characters give none. Pure.
std::vector<Fingerprint> winnow(const std::vector<std::uint32_t>& chars);

// A passage of the document that an article also holds, in compared characters.
struct SharedPassage {
  int start = 0;   // index into the document's ComparedText::chars
  int length = 0;  // at least kSimilarGuaranteedLength
};

// The document's passages that also stand in article (both compared characters), disjoint and
// in document order. Pure.
std::vector<SharedPassage> sharedPassages(const std::vector<std::uint32_t>& document,
                                          const std::vector<std::uint32_t>& article);

// One article found similar to the document.
struct SimilarArticle {
  std::string path;  // native (UTF-8)
  double share = 0;  // of the document's compared characters found in the article, 0..1
  std::vector<SharedPassage> passages;
  int longest = 0;  // compared characters of the longest passage
};

// Something in the chosen folders that could not be taken in; the rest goes on.
struct SimilarProblem {
  enum class Kind { UnreadableFolder, UnreadableFile, TooLarge };
  Kind kind = Kind::UnreadableFile;
  std::string path;
};

// How a check went besides its results.
struct SimilarReport {
  std::vector<SimilarProblem> problems;
  int articles = 0;      // .txt files under the chosen folders in the index
  int read = 0;          // of them, files (re)read by this update
  bool rebuilt = false;  // the index file was damaged or of another version, and was rebuilt
  bool stopped = false;  // the update was stopped; articles read so far are kept
  bool changed = false;  // the update added, replaced or dropped entries (the file needs saving)
  Status saved;          // writing the index file
};

struct SimilarOptions {
  int top = 10;                // at most this many articles
  double minSharePercent = 0;  // only articles with at least this share (0..100)
};

class LocalDuplicateIndex {
 public:
  // One indexed file.
  struct Entry {
    std::string path;
    std::int64_t size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
    std::vector<std::uint32_t> fingerprints;  // sorted, each once
  };
  enum class LoadResult { Loaded, Missing, Damaged };

  // Reads the index file at path; a missing file gives an empty index, a damaged one (bad
  // checksum, other version or parameters, cut short) an empty index and Damaged.
  LoadResult load(FileSystem& files, const std::string& path);
  // Writes the index file atomically.
  Status save(FileSystem& files, const std::string& path) const;
  // The index file's bytes, and their reading back (false when damaged). Pure.
  std::string serialize() const;
  bool parse(std::string_view bytes);

  // Brings the entries under folders up to date: walks each folder recursively for ".txt"
  // files, reads new and changed ones on all cores, and drops entries of files that are gone.
  // progress (may be empty) gets (files read, files to read) now and then on the calling
  // thread; stop (may be null) ends the reading early, keeping what was read. Blocks. Entries
  // outside folders are kept as they are. Folders are absolute paths (see absoluteFolder).
  void update(FileSystem& files, const std::vector<std::string>& folders, SimilarReport& report,
              const std::function<void(int done, int total)>& progress = {}, const std::atomic<bool>* stop = nullptr);

  // The articles under folders most similar to document (GBK text), best first: those sharing
  // at least one passage and at least options.minSharePercent of the document's text. Reads
  // the candidate files again to compare them; one that cannot be read is reported and left
  // out.
  std::vector<SimilarArticle> query(FileSystem& files, std::string_view document,
                                    const std::vector<std::string>& folders, const SimilarOptions& options,
                                    SimilarReport& report) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// A folder as the index keys it: absolute, normalised, without a trailing separator.
std::string absoluteFolder(const std::string& folder);

// The compared characters of a file's bytes decoded as the editor decodes files.
std::vector<std::uint32_t> comparedFileCharacters(std::string_view bytes);

// A range of the edit box's characters (see edit_box.h: a line break is one, an emoji two).
struct PassageBoxRange {
  int start = 0, length = 0;
};
// Where the passages stand in the edit box that holds document. Pure.
std::vector<PassageBoxRange> passageBoxRanges(std::string_view document, const std::vector<SharedPassage>& passages);
// The document's text of a passage (GBK), line breaks turned into spaces.
Text passageText(std::string_view document, const SharedPassage& passage);

}  // namespace mofa
