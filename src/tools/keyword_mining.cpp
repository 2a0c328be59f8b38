/*
 * Turns a seed keyword into a saved keyword list through the suggestion service. querySuggestions
 * builds the address, reads the reply, checks its status and the "s:[" marker and parses the
 * completions. mineKeywords runs that for the seed and, in fuzzy mode, for each completion, then
 * lists the distinct keywords. KeywordQuery drives this from the window: toggle starts a
 * BackgroundJob that calls mineKeywords and posts finish back to the window's thread. A generation
 * counter shared by toggle, stop and finish makes posts from a stopped or replaced query do
 * nothing, and finish shows the listing and saves it under the seed's file name.
 */
#include "tools/keyword_mining.h"

#include <algorithm>

#include "net/fetch_limits.h"
#include "net/http_support.h"
#include "platform/file_system.h"
#include "text/encoding.h"
#include "tools/file_names.h"
#include "tools/url_reader.h"

namespace mofa {

std::string suggestionAddress(const Environment& env, std::string_view keyword) {
  return env.settings().endpoint("baidu_suggestion") + "/su?wd=" + urlEncode(keyword, true, true) + "&p=2";
}

TextList parseSuggestions(std::string_view reply) {
  // For s:["a","b"], textBetween gives "a","b" with its quotes, replace strips them to a,b and
  // split yields {a, b}; an empty list s:[] gives empty text and so no completions rather than one
  // empty keyword.
  const Text list = replace(textBetween(reply, "s:[", "]"), "\"", "");
  if (list.empty()) return {};
  return split(list, ",");
}

SuggestionAnswer querySuggestions(const Environment& env, std::string_view keyword, const std::atomic<bool>* cancel) {
  SuggestionAnswer answer;
  UrlAnswer reply = readUrl(env, suggestionAddress(env, keyword), kSuggestionAnswerBytes, cancel);
  // A cancelled request returns ok false with an empty failure, which mineKeywords reads together
  // with its stop flag instead of reporting it as an error.
  if (cancel && cancel->load()) return answer;
  if (!reply.ok) {
    answer.failure = reply.failure;
    return answer;
  }
  // Only a 2xx status counts as an answer; a 301 or 404, say, becomes a failure worded by
  // httpStatusReason.
  if (reply.status < 200 || reply.status > 299) {
    answer.failure = httpStatusReason(reply.status);
    return answer;
  }
  Bytes& body = reply.body;
  body.resize(body.find('\0') == std::string::npos ? body.size() : body.find('\0'));  // a text ends at a zero byte
  // The marker is searched for after the cut at the zero byte, so a marker behind one is not found
  // and the request fails.
  if (find(body, "s:[") < 0) {
    answer.failure = "联想服务的应答中没有联想词列表（服务可能已改变，或要求验证）";
    return answer;
  }
  answer.ok = true;
  answer.completions = parseSuggestions(body);
  return answer;
}

TextList fetchSuggestions(const Environment& env, std::string_view keyword, const std::atomic<bool>* cancel) {
  return querySuggestions(env, keyword, cancel).completions;
}

Text keywordFailureMessage(const KeywordMining& mining) {
  return utf8ToGbk("关键词查询失败：" + mining.failure +
                   "。原有的关键词文件保持不变。请检查网络连接和联想服务地址（mofa.ini 的 [endpoints] "
                   "baidu_suggestion）后重试。");
}

Text noKeywordsMessage(const Text& seed) {
  return utf8ToGbk("没有找到“") + seed + utf8ToGbk("”的下拉联想词，原有的关键词文件保持不变。可以换一个关键词再试。");
}

Text listKeywords(const TextList& collected) {
  Text listing, seen;
  for (const Text& keyword : collected) {
    const Text marked = "#" + keyword + "$";
    if (find(seen, marked) > 0) continue;
    listing += keyword + "\r\n";
    seen += marked;
  }
  return listing;
}

KeywordMining mineKeywords(const Environment& env, const Text& seed, const KeywordMiningHooks& hooks) {
  KeywordMining m;
  auto stopped = [&] { return hooks.stop && hooks.stop->load(); };
  SuggestionAnswer first = querySuggestions(env, seed, hooks.stop);
  // A failure while the stop flag is set is not reported: the query goes on with no completions
  // and comes out stopped.
  if (!first.ok && !stopped()) {
    m.failure = std::move(first.failure);
    return m;
  }
  m.suggestions = std::move(first.completions);
  for (const Text& completion : m.suggestions) {
    if (stopped()) break;
    m.collected.push_back(completion);
    if (hooks.progress) hooks.progress(completion);
    if (!hooks.fuzzy || hooks.fuzzy()) {
      SuggestionAnswer more = querySuggestions(env, completion, hooks.stop);
      // A failed expansion adds nothing, since its completions are empty, and is counted only when
      // the stop flag was not the cause; the completion itself was already collected above.
      if (!more.ok && !stopped()) ++m.failedExpansions;
      m.collected.insert(m.collected.end(), more.completions.begin(), more.completions.end());
    }
  }
  m.stopped = stopped();
  // A stopped mining keeps its collected keywords but gets no listing.
  if (!m.stopped) m.listing = listKeywords(m.collected);
  return m;
}

std::string keywordFileName(const Text& keyword) { return gbkToUtf8(safeFileName(keyword)) + ".TXT"; }

Status saveKeywordList(const Environment& env, const Text& keyword, const Text& listing) {
  // The list comes from what a server sent: a link placed at its name is replaced, not followed.
  return env.files.replaceAtomic(env.programFile(keywordFileName(keyword)), listing);
}

Text keywordFinishedText(size_t count, const std::string& savedPath, bool saved) {
  const Text head = utf8ToGbk("完成：共 ") + std::to_string(count) + utf8ToGbk(" 个关键词，");
  return head + (saved ? utf8ToGbk("已保存到 " + savedPath) : utf8ToGbk("未能保存"));
}

Text keywordStoppedText() { return utf8ToGbk("已停止：本次查询的关键词未列出，也未保存"); }

KeywordQuery::KeywordQuery(const Environment& env, KeywordView& view, PostToWindow post)
    : env_(env), view_(view), post_(std::move(post)) {}

void KeywordQuery::toggle(const Text& keyword) {
  static const Text kQuery = utf8ToGbk("查询");
  static const Text kStop = utf8ToGbk("停止");
  // The results box is emptied on every press, whether the press starts a query or stops one.
  view_.setResults({});
  if (running_) {
    // The stopped query may still be waiting on its request; it ends within about a second
    // and its results are dropped.
    running_ = false;
    // Raising the generation makes the old job's queued progress lines and its finish call do
    // nothing when they reach the window's thread.
    ++generation_;
    job_.requestStop();
    view_.setQueryCaption(kQuery);
    view_.setProgress(keywordStoppedText());
    return;
  }
  view_.setQueryCaption(kStop);
  if (keyword.empty()) {
    view_.showMessage(utf8ToGbk("请输入关键词！"), utf8ToGbk("错误提示"));
    view_.setQueryCaption(kQuery);
    return;
  }
  running_ = true;
  const unsigned generation = ++generation_;
  // The lambda holds its own copies of keyword and the generation it was started with; while it
  // runs, it shares only fuzzy_, an atomic, and post_ with the window's thread.
  job_.start([this, generation, keyword](const std::atomic<bool>& stop) {
    KeywordMiningHooks hooks;
    hooks.fuzzy = [this] { return fuzzy_.load(); };
    hooks.progress = [this, generation](const Text& completion) {
      const Text line = utf8ToGbk("查询:") + completion + utf8ToGbk(" 相关下拉。。。");
      post_([this, generation, line] {
        if (generation == generation_) view_.setProgress(line);
      });
    };
    hooks.stop = &stop;
    KeywordMining mining = mineKeywords(env_, keyword, hooks);
    // A stopped query posts nothing, so the window keeps the stopped message toggle already
    // showed.
    if (mining.stopped) return;
    post_([this, generation, keyword, mining = std::move(mining)] { finish(generation, keyword, mining); });
  });
}

void KeywordQuery::stop() {
  running_ = false;
  ++generation_;
  job_.stop();
}

void KeywordQuery::finish(unsigned generation, const Text& seed, const KeywordMining& mining) {
  if (generation != generation_) return;
  running_ = false;
  view_.setResults(mining.listing);
  view_.setQueryCaption(utf8ToGbk("查询"));
  if (!mining.failure.empty()) {
    view_.setProgress(utf8ToGbk("查询失败"));
    view_.showMessage(keywordFailureMessage(mining), utf8ToGbk("错误提示"));
    return;
  }
  if (mining.listing.empty()) {
    view_.setProgress(utf8ToGbk("没有找到联想词"));
    view_.showMessage(noKeywordsMessage(seed), utf8ToGbk("提示"));
    return;
  }
  // Saved under the keyword that was queried, even when the box was edited meanwhile, so a
  // list never lands under another keyword's name.
  Status saved = saveKeywordList(env_, seed, mining.listing);
  const std::string path = env_.programFile(keywordFileName(seed));
  // Each listed keyword ends with CR LF, so counting line feeds counts keywords: "a\r\nb\r\n"
  // gives 2.
  const size_t count = static_cast<size_t>(std::count(mining.listing.begin(), mining.listing.end(), '\n'));
  view_.setProgress(keywordFinishedText(count, path, static_cast<bool>(saved)));
  if (saved) view_.setSavedFile(path);
  if (!saved) view_.showMessage(utf8ToGbk("关键词列表保存失败：") + utf8ToGbk(saved.message()), utf8ToGbk("错误提示"));
}

}  // namespace mofa
