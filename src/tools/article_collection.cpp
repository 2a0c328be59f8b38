#include "tools/article_collection.h"

#include <utility>
#include <vector>

#include "net/http_support.h"
#include "text/encoding.h"

namespace mofa {
namespace {

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// Every replacement of the extraction passes starts at position 1 and ignores case.
Text replaceIgnoringCase(std::string_view text, int maxCount, const Pairs& pairs) {
  return replaceMany(text, maxCount, 1, false, pairs);
}

// The part of a prefix setting that an address's text before ".com" is compared with.
std::string_view withoutComEnding(std::string_view prefix) {
  constexpr std::string_view kCom = ".com";
  if (prefix.size() >= kCom.size() && prefix.substr(prefix.size() - kCom.size()) == kCom)
    prefix.remove_suffix(kCom.size());
  return prefix;
}

// Removes, count times (the occurrences of start counted once, ignoring case), the first
// occurrence of start followed by the text up to the next end marker (exclusive). When the end
// marker is missing only start goes. ending, when given, is removed together with them.
Text removeMarkedRuns(Text text, std::string_view start, std::string_view end, std::string_view ending = {}) {
  const int n = countOccurrences(text, start, false);
  for (int i = 0; i < n; ++i) {
    const Text run = Text(start) + textBetween(text, start, end) + Text(ending);
    text = replaceIgnoringCase(text, 1, {{run, ""}});
  }
  return text;
}

Text fetchFailedMessage(std::string_view why) { return utf8ToGbk("文章页面获取失败：") + utf8ToGbk(why); }

}  // namespace

ArticlePlatform recogniseArticlePlatform(const Settings& settings, std::string_view address) {
  const Text part = textBefore(address, ".com");
  if (part.empty()) return ArticlePlatform::Unknown;
  // In the order of the recognition table.
  const std::pair<const char*, ArticlePlatform> table[] = {
      {"kuaibao_prefix", ArticlePlatform::Kuaibao},
      {"baijiahao_prefix", ArticlePlatform::Baijiahao},
      {"toutiao_prefix", ArticlePlatform::Toutiao},
  };
  for (const auto& [key, platform] : table)
    if (part == withoutComEnding(settings.get("collect", key))) return platform;
  return ArticlePlatform::Unknown;
}

Text extractBaijiahaoText(std::string_view page) {
  Text t = textBetween(page, "</h3>", "</p>\n</div>");
  t = replaceIgnoringCase(t, 99, {{"<p>", "\r\n\r\n"}});
  // Tag openings, in this order; each is removed with its attribute text up to (not
  // including) its end marker.
  static const std::pair<std::string_view, std::string_view> kOpenings[] = {
      {"<p class=", ">"},
      {"<div class=", ">"},
      {"<img src=", "/></p>"},
      {"<p data", "data-h"},
      {"<p data-bjh-caption-id=", "><br>"},
      {"h=\"", "\""},
      {"data-\"", "\""},
  };
  for (const auto& [start, end] : kOpenings) t = removeMarkedRuns(std::move(t), start, end);
  t = replaceIgnoringCase(t, 50, {{"</p>>", ""}, {"</p>", ""}, {"<span>", ""}, {"</strong>", ""}, {"<strong>", ""}});
  t = replaceIgnoringCase(t, 50, {{"/>", ""}, {"</div>", ""}, {"<div>", ""}, {"</span>", ""}, {">", ""}});
  t = replaceIgnoringCase(t, 50, {{"<br", ""}});
  return t;
}

Text extractToutiaoText(std::string_view page) {
  Text t = textBetween(page, "\" inline=\"0\"></p><p><span>", "<div class=\"y-box article-actions\">\n");
  t = replaceIgnoringCase(t, 99, {{"<br>", "\r\n\r\n"}});
  // An image paragraph goes with the closing tag of the paragraph before it and its own.
  t = removeMarkedRuns(std::move(t), "</p><p><img src=", "</p>", "</p>");
  // "</div>" twice: up to 100 of them in all. Closing "</p>" tags stay.
  t = replaceIgnoringCase(t, 50, {{"<p>", ""}, {"</span>", ""}, {"<span>", ""}, {"</div>", ""}, {"</div>", ""}});
  return t;
}

CollectedArticle collectArticle(const Environment& env, std::string_view address, const std::atomic<bool>* cancel) {
  CollectedArticle result;
  const ArticlePlatform platform = recogniseArticlePlatform(env.settings(), address);
  if (platform == ArticlePlatform::Unknown) return result;
  if (platform == ArticlePlatform::Kuaibao) {
    result.outcome = CollectedArticle::Outcome::Unsupported;
    result.message = utf8ToGbk("暂不支持快报文章采集");
    return result;
  }

  // The plain GET the page reads of the tools use: no header lines of its own, redirects
  // followed, the network settings.
  HttpRequest request;
  request.url = wireUrl(address);
  request.connectTimeoutMs = request.receiveTimeoutMs = defaultTimeoutMs(env.settings());
  request.proxy = env.settings().proxy();
  request.followRedirects = true;
  request.cancel = cancel;
  HttpResponse response = env.http.perform(request);

  if (response.cancelled || (cancel && cancel->load())) {
    result.outcome = CollectedArticle::Outcome::Cancelled;
    return result;
  }
  // A page that does not arrive must not wipe the user's document: it is reported and the
  // document stays as it is.
  if (!response.ok()) {
    result.outcome = CollectedArticle::Outcome::FetchFailed;
    result.message = fetchFailedMessage(response.timedOut ? "连接超时" : "无法连接服务器");
    return result;
  }
  if (response.status < 200 || response.status > 299) {
    result.outcome = CollectedArticle::Outcome::FetchFailed;
    result.message = fetchFailedMessage("服务器返回 " + std::to_string(response.status));
    return result;
  }
  const Text page = decodeResponseBody(response.rawHeaders, response.body);
  result.outcome = CollectedArticle::Outcome::Collected;
  result.text = platform == ArticlePlatform::Baijiahao ? extractBaijiahaoText(page) : extractToutiaoText(page);
  return result;
}

Text sampleArticleAddress(const Settings& settings) {
  Text prefix = settings.get("collect", "baijiahao_prefix");
  if (withoutComEnding(prefix).size() == prefix.size()) prefix += ".com";
  return prefix + "/builder/preview/s?id=1621456773817766937";
}

ArticleCollector::ArticleCollector(const Environment& env, CollectView& view, PostToWindow post)
    : env_(env), view_(view), post_(std::move(post)) {}

void ArticleCollector::collect(const Text& address) {
  if (collecting_) return;
  switch (recogniseArticlePlatform(env_.settings(), address)) {
    case ArticlePlatform::Unknown:
      return;
    case ArticlePlatform::Kuaibao:
      view_.showMessage(utf8ToGbk("暂不支持快报文章采集"));
      return;
    default:
      break;
  }
  collecting_ = true;
  view_.setCollecting(true);
  const unsigned generation = ++generation_;
  job_.start([this, generation, address](const std::atomic<bool>& stop) {
    CollectedArticle result = collectArticle(env_, address, &stop);
    if (stop) return;
    post_([this, generation, result = std::move(result)] { finish(generation, result); });
  });
}

void ArticleCollector::stop() {
  ++generation_;
  collecting_ = false;
  job_.stop();
}

void ArticleCollector::finish(unsigned generation, const CollectedArticle& result) {
  if (generation != generation_) return;
  collecting_ = false;
  view_.setCollecting(false);
  switch (result.outcome) {
    case CollectedArticle::Outcome::Collected:
      view_.replaceDocument(result.text);
      break;
    case CollectedArticle::Outcome::FetchFailed:
    case CollectedArticle::Outcome::Unsupported:
      view_.showMessage(result.message);
      break;
    default:
      break;
  }
}

}  // namespace mofa
