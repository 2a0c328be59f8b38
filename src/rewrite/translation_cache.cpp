#include "rewrite/translation_cache.h"

#include <system_error>

#include "platform/file_system.h"
#include "rewrite/base64_dash.h"
#include "rewrite/translation_rules.h"
#include "text/text_search.h"

namespace mofa {
namespace {

constexpr std::string_view kValueKey = "t";

// The cache holds what the translators sent: a link placed at its name is dropped rather than
// read and written through.
std::string createdIfMissing(std::string path) {
  removeSymbolicLink(path);
  if (!fileExists(path)) (void)writeFileAtomic(path, "");
  return path;
}

}  // namespace

Text cacheKey(std::string_view text) {
  if (containsHanCharacter(text)) return Text(text);
  return base64DashEncode(lettersOnly(text));
}

std::string TranslationCache::sectionId(std::string_view section) { return foldAsciiCase(trimBlanks(section)); }

TranslationCache::TranslationCache(std::string path) : path_(createdIfMissing(std::move(path))), file_(path_) {
  for (IniStore::Entry& e : file_.entries())
    if (foldAsciiCase(e.key) == kValueKey) values_.emplace(sectionId(e.section), std::move(e.value));
}

TranslationCache::TranslationCache(const Environment& env)
    : TranslationCache(env.programFile(std::string(kTranslationCacheFileName))) {}

TranslationCache::~TranslationCache() { flush(); }

Text TranslationCache::lookup(std::string_view text) const {
  auto it = values_.find(sectionId(cacheKey(text)));
  if (it == values_.end() || it->second.empty()) return {};
  Bytes bytes = base64DashDecode(it->second);
  bytes.resize(std::min(bytes.size(), bytes.find('\0')));  // a text ends at a zero byte
  return bytes;
}

Text TranslationCache::store(std::string_view text, const Text& translation) {
  if (translation.empty()) return translation;
  Text key = cacheKey(text);
  Text value = base64DashEncode(translation);
  if (!IniStore::canHold(key, kValueKey, value)) return translation;
  std::string& held = values_[sectionId(key)];
  if (held == value) return translation;  // a translation met in the cache is already there
  held = value;
  pending_.push_back({std::move(key), std::string(kValueKey), std::move(value)});
  if (pending_.size() >= kFlushEvery) writeInBackground();
  return translation;
}

bool TranslationCache::waitForWrite() {
  if (!writing_.valid()) return true;
  return writing_.get();
}

void TranslationCache::writeInBackground() {
  if (!waitForWrite()) writeFailed_ = true;
  writingBatch_.clear();
  writingBatch_.swap(pending_);
  try {
    writing_ = std::async(std::launch::async, [this] { return file_.writeAll(writingBatch_).ok(); });
  } catch (const std::system_error&) {
    // No thread to spare: the batch waits for the next flush.
    pending_.swap(writingBatch_);
  }
}

bool TranslationCache::flush() {
  bool ok = waitForWrite() && !writeFailed_;
  writeFailed_ = false;
  if (pending_.empty()) return ok;
  // A cache that cannot be written costs requests, not translations: the batch is dropped.
  ok = file_.writeAll(pending_).ok() && ok;
  pending_.clear();
  return ok;
}

}  // namespace mofa
