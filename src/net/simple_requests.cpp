#include "net/simple_requests.h"

#include "net/http_support.h"
#include "platform/http_transport.h"
#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {
namespace {

constexpr const char* kMethods[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};

const char* methodName(int index) { return (index < 0 || index > 7) ? kMethods[0] : kMethods[index]; }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The settings every one-shot request starts from: network time-out, proxy setting,
// redirects followed, certificates verified.
HttpRequest baseRequest(const Settings& settings, std::string_view url, std::string method) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = wireUrl(url);
  r.connectTimeoutMs = r.receiveTimeoutMs = defaultTimeoutMs(settings);
  r.proxy = settings.proxy();
  r.followRedirects = true;
  return r;
}

int leadingInteger(std::string_view s) {
  long v = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

Text httpObjectRequest(const Environment& env, std::string_view url, std::string_view method, std::string_view body,
                       std::string_view referer) {
  HttpRequest r = baseRequest(env.settings(), url, std::string(method.empty() ? "GET" : method));
  if (method == "POST") {
    r.headers = "Accept: */*\r\nReferer: " + std::string(referer) +
                "\r\nAccept-Language: zh-CN\r\nContent-Type: application/x-www-form-urlencoded";
    r.body = gbkToUtf8(body);  // the scripting object sends a text body as UTF-8
    r.sendBody = true;
  }
  HttpResponse response = env.http.perform(r);
  if (!response.ok()) return {};
  return decodeResponseBody(response.rawHeaders, response.body);
}

Text httpObjectExchange(const Environment& env, std::string_view url, const std::optional<Text>& form, Bytes* responseBytes,
                        const std::atomic<bool>* cancel) {
  HttpRequest r = baseRequest(env.settings(), url, form ? "POST" : "GET");
  r.cancel = cancel;
  r.headers = "Content-Type: application/x-www-form-urlencoded";
  if (form) {
    r.body = gbkToUtf8(*form);  // the translators post Chinese text unescaped, as UTF-8
    r.sendBody = true;
  }
  HttpResponse response = env.http.perform(r);
  if (!response.ok()) return {};
  if (responseBytes) *responseBytes = response.body;
  return decodeResponseBody(response.rawHeaders, response.body);
}

Bytes wininetRequest(const Environment& env, std::string_view url, WininetRequestArgs& args) {
  const std::string method = methodName(args.methodIndex);
  const bool https = foldAsciiCase(left(url, 8)) == "https://";
  const Text host = urlHost(url);
  if (host.empty()) return {};

  HttpRequest r;
  r.method = method;
  r.url = wireUrl((https ? "https://" : "http://") + host + ":" + std::to_string(urlPort(url)) + urlPath(url));
  r.connectTimeoutMs = r.receiveTimeoutMs = defaultTimeoutMs(env.settings());
  r.followRedirects = !args.noRedirect;
  if (!args.proxy.empty())
    r.proxy = https ? args.proxy : "http=" + args.proxy;  // the proxy of a plain request is named for http only
  else
    r.proxy = env.settings().proxy();
  r.cancel = args.cancel;

  // Complete the header lines like a browser would send them, each only where missing.
  Text headers = args.extraHeaders;
  if (headers.empty())
    headers = "Accept: */*";
  else if (find(headers, "Accept:") < 0)
    headers += "\r\nAccept: */*";
  if (find(headers, "Referer:") < 0) headers += "\r\nReferer: " + Text(url);
  if (find(headers, "Accept-Language:") < 0) headers += "\r\nAccept-Language: zh-cn";
  if (method == "POST" && find(headers, "Content-Type:") < 0)
    headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (args.cookies && !args.cookies->empty()) {
    if (find(*args.cookies, "Cookie:") >= 0)
      headers += "\r\n" + *args.cookies;
    else
      headers += "\r\nCookie: " + *args.cookies;
  }
  // The agent goes with the connection; a User-Agent line of the caller's stands for it.
  if (find(args.extraHeaders, "User-Agent:", 1, true) < 0) headers += "\r\nUser-Agent: " + Text(kWininetUserAgent);
  r.headers = std::move(headers);

  if (method != "GET") {
    r.body = args.bodyBytes.empty() ? args.formText : args.bodyBytes;
    r.sendBody = method != "HEAD";
  }

  HttpResponse response = env.http.perform(r);
  // A failed send simply leaves no head and no body; whatever part of the body arrived
  // before a broken connection is kept.
  args.returnedHeaders = response.rawHeaders;

  Text harvested;
  for (const Text& line : split(args.returnedHeaders, "\r\n")) {
    if (textBefore(line, ": ") != "Set-Cookie") continue;
    Text value = find(line, ";") < 0 ? replace(line, "Set-Cookie:", "", false) : textBetween(line, "Set-Cookie:", ";");
    harvested += trim(value) + "; ";
  }
  args.returnedCookies = left(harvested, static_cast<int>(harvested.size()) - 2);
  if (args.cookies && args.autoMergeCookies) mergeCookieJar(*args.cookies, args.returnedCookies);
  return std::move(response.body);
}

Text wininetGetText(const Environment& env, std::string_view url) {
  WininetRequestArgs args;
  Bytes body = wininetRequest(env, url, args);
  size_t zero = body.find('\0');
  if (zero != std::string::npos) body.resize(zero);  // a text ends at its first zero byte
  return body;
}

Text urlHost(std::string_view url, bool keepPort) {
  Text u = foldAsciiCase(url);
  if (u.empty() || u.back() != '/') u += "/";
  Text host;
  if (startsWith(u, "https://")) {
    host = textBetween(u, "https://", "/");
  } else {
    if (find(u, "http://") < 0) u = "http://" + u;
    host = textBetween(u, "http://", "/");
  }
  if (!keepPort && find(host, ":") > 0) host = textBefore(host, ":");
  return host;
}

int urlPort(std::string_view url) {
  Text host = urlHost(url, true);
  size_t colon = host.rfind(':');
  if (colon == std::string::npos) return startsWith(foldAsciiCase(url), "https") ? 443 : 80;
  return leadingInteger(std::string_view(host).substr(colon + 1));
}

Text urlPath(std::string_view url) {
  int p = find(url, urlHost(url), 1, true);
  int slash = find(url, "/", p);
  if (slash < 0) return "/";
  return Text(url.substr(static_cast<size_t>(slash - 1)));
}

}  // namespace mofa
