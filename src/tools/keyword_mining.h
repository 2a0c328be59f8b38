// Long-tail keyword mining (长尾关键词): a seed keyword is expanded by the search engine's
// suggestion service ([endpoints] baidu_suggestion, path "/su"), in fuzzy mode each completion
// once more, duplicates are dropped (the first occurrence wins) and the list is saved as GBK
// text to KEYWORD.TXT in the program directory.
//
// The requests run one after another on a worker thread; the window shows which completion is
// being expanded and lists the keywords when all requests are done. A stopped query neither
// lists nor saves anything.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/status.h"
#include "text/text.h"
#include "tools/background_job.h"

namespace mofa {

// The address of one suggestion request: the service's base address, "/su?wd=", the keyword
// as percent-encoded UTF-8 (every byte but ASCII letters, digits, "-" and "."), then "&p=2".
// Encoding every other byte keeps a keyword's spaces, "&" and "#" inside the keyword instead
// of ending it.
std::string suggestionAddress(const Environment& env, std::string_view keyword);

// The completions in a reply of the suggestion service (GBK script text such as
// window.baidu.sug({q:"k",p:false,s:["a","b"]});): the text between "s:[" and the next "]",
// without its double quotes, split at ",". A reply without the list gives no completions.
TextList parseSuggestions(std::string_view reply);

// What one suggestion request brought back.
struct SuggestionAnswer {
  bool ok = false;  // a reply with a completion list (perhaps empty) arrived
  TextList completions;
  std::string failure;  // when not ok and not cancelled: what went wrong (UTF-8)
};

// One suggestion request for keyword, its reply bounded by kSuggestionAnswerBytes. Fails when
// no complete reply arrives, the service answers with an error status, or the reply holds no
// completion list ("s:[") at all. Blocks; any thread.
SuggestionAnswer querySuggestions(const Environment& env, std::string_view keyword,
                                  const std::atomic<bool>* cancel = nullptr);

// One suggestion request for keyword and its completions; none when the request fails or was
// cancelled. Blocks; any thread.
TextList fetchSuggestions(const Environment& env, std::string_view keyword, const std::atomic<bool>* cancel = nullptr);

// The listing of the results box: each keyword followed by CR LF, in the order of first
// occurrence, a keyword skipped when "#" + keyword + "$" already occurs in the text of those
// listed before it (so a keyword is not taken for a longer one that begins with it).
Text listKeywords(const TextList& collected);

// One query from the seed to the listing.
struct KeywordMining {
  TextList suggestions;  // the completions of the seed
  TextList collected;    // every keyword collected, in order, duplicates included
  Text listing;          // what the results box shows
  bool stopped = false;  // the stop flag was set: nothing is listed or saved
  // The seed's request failed: what went wrong (UTF-8), and nothing is listed or saved. A
  // completion whose own request fails is kept without its expansions and counted.
  std::string failure;
  int failedExpansions = 0;
};

// What the writer is told when a query failed (mining.failure set): what happened and what to
// do, as GBK text.
Text keywordFailureMessage(const KeywordMining& mining);
// What the writer is told when the query worked but found no keyword (GBK).
Text noKeywordsMessage(const Text& seed);

struct KeywordMiningHooks {
  // Whether fuzzy mode is on; asked again at each completion of the seed (the user may switch
  // it while the query runs). Empty: fuzzy.
  std::function<bool()> fuzzy;
  // Called before each completion of the seed is handled, with that completion.
  std::function<void(const Text& completion)> progress;
  const std::atomic<bool>* stop = nullptr;
};

// Runs the requests (one for the seed, one per completion in fuzzy mode) and lists the result.
// Blocks for every request; any thread.
KeywordMining mineKeywords(const Environment& env, const Text& seed, const KeywordMiningHooks& hooks);

// The file name of a keyword's list: the keyword (as UTF-8) with every character a file name
// cannot safely hold replaced by "_" (path separators, "..", control characters, and the
// characters Windows refuses: : * ? " < > |), then ".TXT". The name never leaves the program
// directory.
std::string keywordFileName(const Text& keyword);

// Writes listing (GBK bytes) to the program directory's keyword file of keyword, replacing it,
// through env.files.
Status saveKeywordList(const Environment& env, const Text& keyword, const Text& listing);

// The progress line once a query is over. Finished: "完成：共 N 个关键词，已保存到 " and the
// file's full path (UTF-8 path, shown in GBK), or "…，未能保存" when the write failed.
// Stopped: "已停止：本次查询的关键词未列出，也未保存".
Text keywordFinishedText(size_t count, const std::string& savedPath, bool saved);
Text keywordStoppedText();

// The controls of the keyword window (长尾关键词采集) the query changes.
class KeywordView {
 public:
  virtual ~KeywordView() = default;
  virtual void setQueryCaption(const Text& caption) = 0;  // 按钮1: "查询" or "停止"
  virtual void setResults(const Text& text) = 0;          // 编辑框2
  virtual void setProgress(const Text& text) = 0;         // 透明标签2
  virtual void showMessage(const Text& text, const Text& title) = 0;
  // The keyword file was written to this full path (UTF-8): the window offers its folder.
  virtual void setSavedFile(const std::string& /*path*/) {}
};

// The logic of the keyword window. Every member is called on the window's thread, and the view
// is called only there; the requests run on a thread of their own.
class KeywordQuery {
 public:
  KeywordQuery(const Environment& env, KeywordView& view, PostToWindow post);
  ~KeywordQuery() { stop(); }

  // 按钮1 (toggleKeywordQuery): empties the results; starts a query for keyword, or, while one
  // runs, stops it at once (the caption goes back to "查询", the progress line says it was
  // stopped, and the stopped query lists and saves nothing). A finished query says so in the
  // progress line with the count and where the file went. A failed query, or one that finds
  // no keyword, says so and saves nothing, so the keyword's earlier file stays as it was.
  void toggle(const Text& keyword);
  // 单选框3 changed; the running query reads it at its next completion.
  void setFuzzy(bool fuzzy) { fuzzy_ = fuzzy; }
  // The window closes: a running query is stopped and its thread joined.
  void stop();
  bool running() const { return running_; }

 private:
  void finish(unsigned generation, const Text& seed, const KeywordMining& mining);

  Environment env_;
  KeywordView& view_;
  PostToWindow post_;
  std::atomic<bool> fuzzy_{true};
  bool running_ = false;
  unsigned generation_ = 0;
  BackgroundJob job_;  // last: stopped before the members it uses go away
};

}  // namespace mofa
