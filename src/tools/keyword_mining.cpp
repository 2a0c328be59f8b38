#include "tools/keyword_mining.h"

#include <algorithm>

#include "platform/file_system.h"
#include "text/encoding.h"
#include "tools/file_names.h"
#include "tools/url_reader.h"

namespace mofa {

std::string suggestionAddress(const Environment& env, std::string_view keyword) {
  return env.settings().endpoint("baidu_suggestion") + "/su?wd=" + urlEncode(keyword, true, true) + "&p=2";
}

TextList parseSuggestions(std::string_view reply) {
  const Text list = replace(textBetween(reply, "s:[", "]"), "\"", "");
  if (list.empty()) return {};
  return split(list, ",");
}

TextList fetchSuggestions(const Environment& env, std::string_view keyword, const std::atomic<bool>* cancel) {
  Bytes body = readUrlBytes(env, suggestionAddress(env, keyword), cancel);
  body.resize(body.find('\0') == std::string::npos ? body.size() : body.find('\0'));  // a text ends at a zero byte
  return parseSuggestions(body);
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
  m.suggestions = fetchSuggestions(env, seed, hooks.stop);
  for (const Text& completion : m.suggestions) {
    if (stopped()) break;
    m.collected.push_back(completion);
    if (hooks.progress) hooks.progress(completion);
    if (!hooks.fuzzy || hooks.fuzzy()) {
      TextList more = fetchSuggestions(env, completion, hooks.stop);
      m.collected.insert(m.collected.end(), more.begin(), more.end());
    }
  }
  m.stopped = stopped();
  if (!m.stopped) m.listing = listKeywords(m.collected);
  return m;
}

std::string keywordFileName(const Text& keyword) { return gbkToUtf8(safeFileName(keyword)) + ".TXT"; }

Status saveKeywordList(const Environment& env, const Text& keyword, const Text& listing) {
  return env.files.writeAtomic(env.programFile(keywordFileName(keyword)), listing);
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
  view_.setResults({});
  if (running_) {
    // The stopped query may still be waiting on its request; it ends within about a second
    // and its results are dropped.
    running_ = false;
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
  // Saved under the keyword that was queried, even when the box was edited meanwhile, so a
  // list never lands under another keyword's name.
  Status saved = saveKeywordList(env_, seed, mining.listing);
  const std::string path = env_.programFile(keywordFileName(seed));
  const size_t count = static_cast<size_t>(std::count(mining.listing.begin(), mining.listing.end(), '\n'));
  view_.setProgress(keywordFinishedText(count, path, static_cast<bool>(saved)));
  if (saved) view_.setSavedFile(path);
  if (!saved) view_.showMessage(utf8ToGbk("关键词列表保存失败：") + utf8ToGbk(saved.message()), utf8ToGbk("错误提示"));
}

}  // namespace mofa
