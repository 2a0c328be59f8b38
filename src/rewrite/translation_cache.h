// The translation cache 译文缓存.ini in the program directory: every translation the first
// free rewrite obtains is kept, so a line met again costs no request.
//
// The file is an INI file with one section per cached source text, named by its cache key,
// holding the entry "t" with the Base64-dash encoding of the translation's bytes. It is never
// pruned; a later store for the same key replaces the value in place.
//
// A TranslationCache reads the file once when it is made and answers lookups from memory, so a
// rewrite of a fully cached article pays for one read, not one per line. Stores go to memory at
// once and to the file in batches (every kFlushEvery stores, on flush() and when the cache is
// destroyed), each batch one atomic replacement of the file merged with what is on disk then,
// so another program's new entries are kept. The batch of every kFlushEvery stores is written
// by a thread of its own while the rewrite goes on (a write replaces the whole file, which
// grows with every article, and a line waiting for it waited for nothing it needs); flush()
// and the destructor wait for it. Lookups follow the INI store's rules: section names match
// without regard to ASCII case and with surrounding blanks ignored.
//
// One cache belongs to one rewrite on one thread; it is not thread-safe.
#pragma once

#include <future>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/environment.h"
#include "platform/ini_store.h"
#include "text/text.h"

namespace mofa {

// The cache file's name (UTF-8).
inline constexpr std::string_view kTranslationCacheFileName = "译文缓存.ini";

// cacheKey: a text with a Han character is its own key; any other text is keyed by the
// Base64-dash encoding of its letters only, so texts that differ only in spaces, digits or
// punctuation share a key (letters keep their case).
Text cacheKey(std::string_view text);

class TranslationCache {
 public:
  static constexpr size_t kFlushEvery = 256;

  // Reads the cache file at path, creating it empty when it does not exist.
  explicit TranslationCache(std::string path);
  // The cache file in env's program directory.
  explicit TranslationCache(const Environment& env);
  ~TranslationCache();
  TranslationCache(const TranslationCache&) = delete;
  TranslationCache& operator=(const TranslationCache&) = delete;

  const std::string& path() const { return path_; }

  // cacheLookup: the cached translation of text, or the empty text.
  Text lookup(std::string_view text) const;
  // cacheStore: keeps a non-empty translation under text's key, replacing what was there, and
  // returns the translation. Storing the value a key already holds writes nothing. A key the INI format cannot hold as
  // a section name (a text with
  // "]" in it, say) is not cached; the translation is still returned.
  Text store(std::string_view text, const Text& translation);
  // Writes the stores not yet in the file, after waiting for a batch still being written.
  // False when the file could not be written, this time or for a batch written since the last
  // flush (the stores are then dropped: the cache only saves requests, it holds nothing a user
  // made).
  bool flush();

 private:
  static std::string sectionId(std::string_view section);
  // Hands the pending stores to a writing thread (or keeps them for the next write when no
  // thread can be started).
  void writeInBackground();
  // Waits for the batch being written, if any; false when its write failed.
  bool waitForWrite();

  std::string path_;
  IniStore file_;
  std::unordered_map<std::string, std::string> values_;  // section id -> encoded value
  std::vector<IniStore::Entry> pending_;
  // The batch being written and its outcome (true: written). While it is under way only the
  // writing thread touches file_ and writingBatch_.
  std::vector<IniStore::Entry> writingBatch_;
  std::future<bool> writing_;
  bool writeFailed_ = false;  // a batch written in the background failed since the last flush
};

}  // namespace mofa
