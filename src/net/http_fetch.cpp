#include "net/http_fetch.h"

#include "net/http_support.h"
#include "platform/http_transport.h"
#include "text/regex_object.h"
#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {
namespace {

constexpr const char* kMethods[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// The numbered failure texts; the callers and the people who read them know them by heart.
const Text& failureText(int code) {
  static const Text k701 = utf8ToGbk("701 解析URL地址失败!");
  static const Text k710 = utf8ToGbk("710 设置协议头失败!");
  static const Text k711 = utf8ToGbk("711 发送请求失败!");
  static const Text k712 = utf8ToGbk("712 服务器未响应!");
  static const Text k713 = utf8ToGbk("713 读取数据失败!");
  switch (code) {
    case 701: return k701;
    case 710: return k710;
    case 711: return k711;
    case 712: return k712;
    default: return k713;
  }
}

struct ParsedUrl {
  bool secure = false;
  std::string origin;      // scheme://host[:port], host as written
  std::string objectPath;  // path and query, "/" at least
};

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Accepts an http or https scheme, a host, and an optional numeric port in range. A user
// name and password in the address are dropped.
std::optional<ParsedUrl> parseUrl(std::string_view url) {
  ParsedUrl out;
  std::string lower = foldAsciiCase(url.substr(0, 8));
  size_t schemeEnd;
  if (lower.rfind("https://", 0) == 0) {
    out.secure = true;
    schemeEnd = 8;
  } else if (lower.rfind("http://", 0) == 0) {
    schemeEnd = 7;
  } else {
    return std::nullopt;
  }
  std::string_view rest = url.substr(schemeEnd);
  size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view tail = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority, port;
  size_t colon = authority.rfind(':');
  size_t bracket = authority.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!port.empty() && (!isDigits(port) || port.size() > 5 || std::stoi(std::string(port)) > 65535 ||
                          std::stoi(std::string(port)) == 0))
      return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  out.origin = std::string(url.substr(0, schemeEnd)) + std::string(host);
  if (!port.empty()) out.origin += ":" + std::string(port);
  // The fragment never goes to the server. A query without a path keeps its query.
  size_t hash = tail.find('#');
  if (hash != std::string_view::npos) tail = tail.substr(0, hash);
  if (tail.empty() || tail.front() != '/')
    out.objectPath = "/" + std::string(tail);
  else
    out.objectPath = std::string(tail);
  return out;
}

Text buildHeaderText(const HttpFetchArgs& args, bool post, const Text& cookies) {
  Text h = args.extraHeaders.empty() ? Text() : args.extraHeaders + "\r\n";
  auto missing = [&](std::string_view name) { return find(h, name, 1, true) < 0; };
  if (missing("User-Agent: ")) h += "User-Agent: " + Text(kFetchUserAgent) + "\r\n";
  if (missing("Accept: ")) h += "Accept: text/html, application/xhtml+xml, */*\r\n";
  if (missing("Accept-Encoding: ")) h += "Accept-Encoding: gbk, GB2312\r\n";
  if (missing("Accept-Language: ")) h += "Accept-Language: zh-cn\r\n";
  if (post) {
    if (find(h, "content-type:") >= 0) h = replace(h, "content-type", "Content-Type");
    if (find(h, "Content-Type:") < 0) h += "Content-Type: application/x-www-form-urlencoded\r\n";
  }
  if (missing("Cache-Control: ")) h += "Cache-Control: no-cache\r\n";
  if (missing("Cookie: ") && !cookies.empty()) h += "Cookie: " + cookies + "\r\n";
  return h;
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
  auto parsed = parseUrl(url);
  if (!parsed) {
    args.statusText = failureText(701);
    return {};
  }
  const int methodIndex = (args.methodIndex < 0 || args.methodIndex > 7) ? 0 : args.methodIndex;
  const std::string method = kMethods[methodIndex];

  HttpRequest r;
  r.method = method;
  r.url = wireUrl(parsed->origin + parsed->objectPath);
  const long timeoutMs = args.timeoutSeconds > 0 ? args.timeoutSeconds * 1000L : defaultTimeoutMs(env.settings());
  r.connectTimeoutMs = r.receiveTimeoutMs = timeoutMs;
  if (!args.proxy.empty())
    r.proxy = parsed->secure ? args.proxy : "http=" + args.proxy;  // a plain request names its proxy for http
  else
    r.proxy = env.settings().proxy();
  if (!args.userName.empty() && !args.password.empty()) {
    r.serverUser = args.userName;
    r.serverPassword = args.password;
  }
  if (!args.proxyUser.empty() && !args.proxyPassword.empty()) {
    r.proxyUser = args.proxyUser;
    r.proxyPassword = args.proxyPassword;
  }
  r.followRedirects = !args.noRedirect;
  r.headers = buildHeaderText(args, methodIndex == 1, args.cookies.value_or(Text()));
  r.body = args.formText;
  r.sendBody = method == "POST" || method == "PUT";
  r.cancel = args.cancel;

  HttpResponse response = env.http.perform(r);
  switch (response.failure) {
    case HttpFailure::None:
    case HttpFailure::BodyIncomplete:
      break;
    case HttpFailure::InvalidRequest:
      args.statusText = failureText(701);
      return {};
    case HttpFailure::InvalidHeader:
      args.statusText = failureText(710);
      return {};
    case HttpFailure::SendFailed:
      args.statusText = failureText(711);
      return {};
    case HttpFailure::NoResponse:
      args.statusText = failureText(712);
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
  Text cookies;
  for (const Text& line : split(args.returnedHeaders, "\r\n")) {
    if (textBefore(line, ": ") == "Set-Cookie") {
      Text value = find(line, ";") >= 0 ? textBetween(line, "Set-Cookie:", ";") : replace(line, "Set-Cookie:", "", false);
      cookies += trim(value) + "; ";
    }
    if (line.size() >= 10 && equalIgnoreCase(std::string_view(line).substr(0, 10), "Location: "))
      args.redirectLocation = line.substr(10);
  }
  args.returnedCookies = left(cookies, static_cast<int>(cookies.size()) - 2);
  if (args.mergeCookies && args.cookies) args.returnedCookies = mergeCookieJar(*args.cookies, args.returnedCookies);

  args.responseBytes = response.body;
  Text page = response.body.substr(0, response.body.find('\0'));
  Text charset = metaTagCharset(std::string_view(page).substr(0, 1024));
  if (!charset.empty() && charset != "gbk" && charset != "gb2312") {
    std::string_view body = response.body;
    std::string folded = foldAsciiCase(charset);
    if ((folded == "utf-8" || folded == "utf8") && body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    std::string decoded;
    // A charset the converter does not know keeps the GBK reading.
    if (convertCharset(body, charset, "GBK", decoded)) page = decoded.substr(0, decoded.find('\0'));
  }
  return page;
}

}  // namespace mofa
