#include "tools/article_collection.h"

#include <utility>
#include <vector>

#include "net/fetch_limits.h"
#include "net/http_support.h"
#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {
namespace {

// The part of a prefix setting that an address's text before ".com" is compared with.
std::string_view withoutComEnding(std::string_view prefix) {
  constexpr std::string_view kCom = ".com";
  if (prefix.size() >= kCom.size() && prefix.substr(prefix.size() - kCom.size()) == kCom)
    prefix.remove_suffix(kCom.size());
  return prefix;
}

// How often the extraction looks at its stop flag: every this many bytes of the page.
constexpr size_t kStopCheckBytes = 64 * 1024;

// The name of the tag that starts at text[at] ('<'), folded to lower case, with its "/" for a
// closing tag: "p", "/p", "br", "img"; empty for a "<" that starts no tag.
std::string tagNameAt(std::string_view text, size_t at) {
  size_t i = at + 1;
  std::string name;
  if (i < text.size() && text[i] == '/') {
    name += '/';
    ++i;
  }
  while (i < text.size()) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += static_cast<char>(c | 0x20);
      ++i;
    } else {
      break;
    }
  }
  return name == "/" ? std::string() : name;
}

// The article text of a body in one pass: text outside tags is kept as it stands, every tag
// goes, and the tags that end a paragraph or a line become a blank line. Nothing of the page's
// markup reaches the result. A lazy break (a paragraph start) is written only before text that
// follows it, and several in a row count once, so a paragraph that held only a picture leaves
// no extra blank line; an eager break is written where it stands. Gives the empty text when
// stop is set.
enum class BreakKind { None, Eager, Lazy };

template <typename BreakOf>
Text stripMarkup(std::string_view body, BreakOf breakOf, const std::atomic<bool>* stop) {
  static constexpr std::string_view kBreak = "\r\n\r\n";
  Text out;
  out.reserve(body.size() / 2);
  int lazyBreaks = 0;  // paragraph breaks waiting for text
  size_t nextCheck = kStopCheckBytes;
  size_t i = 0;
  while (i < body.size()) {
    if (i >= nextCheck) {
      if (stop && stop->load()) return {};
      nextCheck = i + kStopCheckBytes;
    }
    if (body[i] == '<') {
      const std::string name = tagNameAt(body, i);
      if (!name.empty() || (i + 1 < body.size() && body[i + 1] == '!')) {
        const size_t close = body.find('>', i);
        const size_t after = close == std::string_view::npos ? body.size() : close + 1;
        switch (breakOf(name, body.substr(i, after - i))) {
          case BreakKind::Eager:
            out += kBreak;
            break;
          case BreakKind::Lazy:
            lazyBreaks = 1;
            break;
          case BreakKind::None:
            break;
        }
        i = after;
        continue;
      }
    }
    // A run of text up to the next "<".
    size_t end = body.find('<', i + 1);
    if (end == std::string_view::npos) end = body.size();
    if (lazyBreaks > 0 && !out.empty()) out += kBreak;
    lazyBreaks = 0;
    out.append(body.substr(i, end - i));
    i = end;
  }
  return out;
}

Text fetchFailedMessage(std::string_view why, std::string_view advice) {
  return utf8ToGbk("文章页面获取失败：") + utf8ToGbk(why) + utf8ToGbk(advice);
}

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

Text extractBaijiahaoText(std::string_view page, const std::atomic<bool>* stop) {
  const Text body = textBetween(page, "</h3>", "</p>\n</div>");
  // A bare "<p>" starts a paragraph; classed and data paragraphs (captions, pictures) and every
  // other tag go without a trace.
  return stripMarkup(
      body,
      [](const std::string& name, std::string_view tag) {
        return name == "p" && tag.size() == 3 ? BreakKind::Eager : BreakKind::None;
      },
      stop);
}

Text extractToutiaoText(std::string_view page, const std::atomic<bool>* stop) {
  const Text body = textBetween(page, "\" inline=\"0\"></p><p><span>", "<div class=\"y-box article-actions\">\n");
  // "<br>" is a blank line where it stands; a paragraph start is one before the next text, so
  // the closing "</p>" of a paragraph and a paragraph that held only a picture leave nothing.
  return stripMarkup(
      body,
      [](const std::string& name, std::string_view) {
        if (name == "br") return BreakKind::Eager;
        return name == "p" ? BreakKind::Lazy : BreakKind::None;
      },
      stop);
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
  // followed, the network settings, the page bound and the whole-request bound.
  HttpRequest request;
  request.url = wireUrl(address);
  request.connectTimeoutMs = request.receiveTimeoutMs = defaultTimeoutMs(env.settings());
  request.totalTimeoutMs = wholeRequestTimeoutMs(env.settings());
  request.maxBodyBytes = pageAnswerLimit(env.settings());
  request.proxy = env.settings().proxy();
  request.followRedirects = true;
  request.cancel = cancel;
  HttpResponse response = env.http.perform(request);

  auto cancelled = [&] { return response.cancelled || (cancel && cancel->load()); };
  if (cancelled()) {
    result.outcome = CollectedArticle::Outcome::Cancelled;
    return result;
  }
  // A page that does not arrive must not wipe the user's document: it is reported and the
  // document stays as it is.
  if (!response.ok()) {
    result.outcome = CollectedArticle::Outcome::FetchFailed;
    result.message =
        fetchFailedMessage(fetchFailureReason(response),
                           response.tooLarge ? "。请确认地址是一篇文章的页面。" : "。请检查网络连接和文章地址后重试。");
    return result;
  }
  if (response.status < 200 || response.status > 299) {
    result.outcome = CollectedArticle::Outcome::FetchFailed;
    result.message = fetchFailedMessage(httpStatusReason(response.status), "。请确认文章地址正确，或稍后再试。");
    return result;
  }
  const Text page = decodeResponseBody(response.rawHeaders, response.body);
  response.body.clear();
  response.body.shrink_to_fit();
  Text text =
      platform == ArticlePlatform::Baijiahao ? extractBaijiahaoText(page, cancel) : extractToutiaoText(page, cancel);
  if (cancel && cancel->load()) {
    result.outcome = CollectedArticle::Outcome::Cancelled;
    return result;
  }
  // A login wall, a captcha or a changed layout arrives as a page without the article: that is
  // a failure too, and the document stays.
  if (trim(replace(text, "\r\n", "")).empty()) {
    result.outcome = CollectedArticle::Outcome::NoArticle;
    result.message = utf8ToGbk(
        "页面中没有找到文章正文（可能是登录页、验证码页，或平台改变了页面格式），文档保持不变。"
        "请在浏览器中打开该地址，确认文章能正常查看后重试。");
    return result;
  }
  result.outcome = CollectedArticle::Outcome::Collected;
  result.text = std::move(text);
  return result;
}

Text unrecognisedAddressMessage(const Settings& settings) {
  auto example = [&](const char* key) {
    Text prefix = settings.get("collect", key);
    if (withoutComEnding(prefix).size() == prefix.size()) prefix += ".com";
    return prefix + "/...";
  };
  return utf8ToGbk("无法识别该文章地址，没有采集。目前只支持百家号文章（") + example("baijiahao_prefix") +
         utf8ToGbk("）和头条号文章（") + example("toutiao_prefix") +
         utf8ToGbk("）的地址，请从浏览器地址栏复制完整地址后重试。");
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
      view_.showMessage(unrecognisedAddressMessage(env_.settings()));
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
    case CollectedArticle::Outcome::NoArticle:
    case CollectedArticle::Outcome::Unsupported:
      view_.showMessage(result.message);
      break;
    default:
      break;
  }
}

}  // namespace mofa
