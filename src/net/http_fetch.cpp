#include "net/http_fetch.h"

#include <algorithm>

#include "net/http_support.h"
#include "net/url.h"
#include "platform/http_transport.h"
#include "text/encoding.h"
#include "text/regex_object.h"
#include "text/text_search.h"

namespace mofa {
namespace {

// The numbered failure texts; the callers and the people who read them know them by heart.
const Text& failureText(int code) {
  static const Text k701 = utf8ToGbk("701 解析URL地址失败!");
  static const Text k710 = utf8ToGbk("710 设置协议头失败!");
  static const Text k711 = utf8ToGbk("711 发送请求失败!");
  static const Text k712 = utf8ToGbk("712 服务器未响应!");
  static const Text k713 = utf8ToGbk("713 读取数据失败!");
  switch (code) {
    case 701:
      return k701;
    case 710:
      return k710;
    case 711:
      return k711;
    case 712:
      return k712;
    default:
      return k713;
  }
}

// The failure text of an exchange that brought no usable head, or none when a head arrived
// (a body that broke off still counts: its head is read, and 713 is said afterwards).
const Text* exchangeFailure(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::None:
    case HttpFailure::BodyIncomplete:
      return nullptr;
    case HttpFailure::InvalidRequest:
      return &failureText(701);
    case HttpFailure::InvalidHeader:
      return &failureText(710);
    case HttpFailure::SendFailed:
      return &failureText(711);
    case HttpFailure::NoResponse:
      return &failureText(712);
  }
  return nullptr;
}

// Whether a header text has a line of that name, in any case and with or without a space
// after the colon. The transport adds the lines with add-or-replace, so a default line beside
// the caller's would go out in its place; a line the caller gave keeps its name to itself.
bool hasHeaderLine(std::string_view headers, std::string_view name) {
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t end = headers.find("\r\n", pos);
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon != std::string_view::npos && equalIgnoreCase(trimBlanks(line.substr(0, colon)), name)) return true;
  }
  return false;
}

// The header lines the fetch sends: the caller's lines, then each browser default the caller's
// lines do not have, in a fixed order, the cookies last.
Text fetchHeaders(const HttpFetchArgs& args, bool post, const Text& cookies) {
  Text h = args.extraHeaders.empty() ? Text() : args.extraHeaders + "\r\n";
  auto missing = [&](std::string_view name) { return !hasHeaderLine(h, name); };
  if (missing("User-Agent")) h += "User-Agent: " + Text(kFetchUserAgent) + "\r\n";
  if (missing("Accept")) h += "Accept: text/html, application/xhtml+xml, */*\r\n";
  if (missing("Accept-Encoding")) h += "Accept-Encoding: gbk, GB2312\r\n";
  if (missing("Accept-Language")) h += "Accept-Language: zh-cn\r\n";
  if (post) {
    if (find(h, "content-type:") >= 0) h = replace(h, "content-type", "Content-Type");
    if (missing("Content-Type")) h += "Content-Type: application/x-www-form-urlencoded\r\n";
  }
  if (missing("Cache-Control")) h += "Cache-Control: no-cache\r\n";
  if (missing("Cookie") && !cookies.empty()) h += "Cookie: " + cookies + "\r\n";
  return h;
}

// The value of the last "Location: " line of a head (name in any case), or none.
std::optional<Text> lastLocation(std::string_view rawHeaders) {
  std::optional<Text> location;
  for (const Text& line : split(rawHeaders, "\r\n"))
    if (line.size() >= 10 && equalIgnoreCase(std::string_view(line).substr(0, 10), "Location: "))
      location = line.substr(10);
  return location;
}

// The page text of a body: its GBK reading up to the first zero byte, or, when a <meta> tag in
// its first 1024 bytes names a charset other than gbk or gb2312 that the converter knows, the
// body decoded from that charset.
Text pageText(std::string_view body) {
  // Only the head of the page is searched, so the whole page is copied once, for the result.
  std::string_view gbk = body.substr(0, body.find('\0'));
  Text charset = metaTagCharset(gbk.substr(0, 1024));
  if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
    std::string folded = foldAsciiCase(charset);
    if ((folded == "utf-8" || folded == "utf8") && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    std::string decoded;
    // A charset the converter does not know keeps the GBK reading.
    if (convertCharset(body, charset, "GBK", decoded)) {
      decoded.resize(std::min(decoded.size(), decoded.find('\0')));
      return decoded;
    }
  }
  return Text(gbk);
}

}  // namespace

Text metaTagCharset(std::string_view page) {
  // Case ignored, multiline, global: the regular-expression object's defaults.
  RegexObject regex;
  if (!regex.execute("<meta.+?charset=[^\\w]?([-\\w]+)", page)) return {};
  return regex.subMatchText(1, 1);
}

Text httpFetch(const Environment& env, std::string_view url) {
  HttpFetchArgs args;
  return httpFetch(env, url, args);
}

Text httpFetch(const Environment& env, std::string_view url, HttpFetchArgs& args) {
  const std::optional<std::string> address = fetchRequestUrl(url);
  if (!address) {
    args.statusText = failureText(701);
    return {};
  }
  const HttpMethod method = httpMethodFromIndex(args.methodIndex);
  HttpRequest r = baseRequest(env.settings(), method, *address);
  if (args.timeoutSeconds > 0) r.connectTimeoutMs = r.receiveTimeoutMs = args.timeoutSeconds * 1000L;
  r.proxy = callerProxy(env.settings(), args.proxy, urlScheme(url) == UrlScheme::Https);
  if (!args.userName.empty() && !args.password.empty()) {
    r.serverUser = args.userName;
    r.serverPassword = args.password;
  }
  if (!args.proxyUser.empty() && !args.proxyPassword.empty()) {
    r.proxyUser = args.proxyUser;
    r.proxyPassword = args.proxyPassword;
  }
  r.followRedirects = !args.noRedirect;
  r.headers = fetchHeaders(args, method == HttpMethod::Post, args.cookies.value_or(Text()));
  r.body = args.formText;
  r.sendBody = method == HttpMethod::Post || method == HttpMethod::Put;
  r.cancel = args.cancel;
  if (args.maxBodyBytes > 0) r.maxBodyBytes = args.maxBodyBytes;

  HttpResponse response = env.http.perform(r);
  args.failureReason = fetchFailureReason(response);
  if (response.tooLarge) {
    // Past the bound the answer is not the page (a page cut anywhere is no page): nothing of
    // it is handed on.
    args.statusText = failureText(713);
    return {};
  }
  if (const Text* failure = exchangeFailure(response.failure)) {
    args.statusText = *failure;
    return {};
  }
  if (response.rawHeaders.empty()) return {};

  args.returnedHeaders = response.rawHeaders;
  // A body that broke off keeps its 713 text, so the caller can tell a partial page from a
  // whole one; the head's own status text stands only for a complete response.
  if (response.failure == HttpFailure::BodyIncomplete) {
    args.statusText = failureText(713);
  } else {
    int lineEnd = find(args.returnedHeaders, "\r\n", 10);
    args.statusText = lineEnd < 0 ? Text() : mid(args.returnedHeaders, 10, lineEnd - 10);
  }
  args.returnedCookies = setCookieValues(args.returnedHeaders);
  if (auto location = lastLocation(args.returnedHeaders)) args.redirectLocation = std::move(*location);
  if (args.mergeCookies && args.cookies) args.returnedCookies = mergeCookieJar(*args.cookies, args.returnedCookies);

  // The body is held twice at most: once as the caller's bytes, once as the page text.
  args.responseBytes = std::move(response.body);
  return pageText(args.responseBytes);
}

}  // namespace mofa
