#include "net/simple_requests.h"

#include "net/fetch_limits.h"
#include "net/http_support.h"
#include "platform/http_transport.h"
#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {
namespace {

constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";

// The header lines of a link request: the caller's lines completed like a browser would send
// them, each only where missing, then the cookies and the user agent.
Text linkHeaders(const WininetRequestArgs& args, std::string_view url, HttpMethod method) {
  Text headers = args.extraHeaders;
  if (headers.empty())
    headers = "Accept: */*";
  else if (find(headers, "Accept:") < 0)
    headers += "\r\nAccept: */*";
  if (find(headers, "Referer:") < 0) headers += "\r\nReferer: " + Text(url);
  if (find(headers, "Accept-Language:") < 0) headers += "\r\nAccept-Language: zh-cn";
  if (method == HttpMethod::Post && find(headers, "Content-Type:") < 0)
    headers += "\r\nContent-Type: " + Text(kFormContentType);
  if (args.cookies && !args.cookies->empty()) {
    if (find(*args.cookies, "Cookie:") >= 0)
      headers += "\r\n" + *args.cookies;
    else
      headers += "\r\nCookie: " + *args.cookies;
  }
  // The agent goes with the connection; a User-Agent line of the caller's stands for it.
  if (find(args.extraHeaders, "User-Agent:", 1, true) < 0) headers += "\r\nUser-Agent: " + Text(kWininetUserAgent);
  return headers;
}

// The body of a page the object requests fetched, or the empty text when the exchange failed.
Text objectResponseText(const HttpResponse& response) {
  return response.ok() ? decodeResponseBody(response.rawHeaders, response.body) : Text();
}

}  // namespace

Text httpObjectRequest(const Environment& env, std::string_view url, std::string_view method, std::string_view body,
                       std::string_view referer) {
  if (!hasHttpScheme(url)) return {};  // the transport sends nothing else either
  HttpRequest r = baseRequest(env.settings(), method.empty() ? httpMethodName(HttpMethod::Get) : method, url);
  if (method == httpMethodName(HttpMethod::Post)) {
    r.headers = "Accept: */*\r\nReferer: " + std::string(referer) +
                "\r\nAccept-Language: zh-CN\r\nContent-Type: " + std::string(kFormContentType);
    r.body = gbkToUtf8(body);  // pages are posted to as UTF-8, as browsers post them
    r.sendBody = true;
  }
  return objectResponseText(env.http.perform(r));
}

Text httpObjectExchange(const Environment& env, std::string_view url, const std::optional<Text>& form,
                        Bytes* responseBytes, const std::atomic<bool>* cancel) {
  if (!hasHttpScheme(url)) return {};
  HttpRequest r = baseRequest(env.settings(), form ? HttpMethod::Post : HttpMethod::Get, url);
  r.maxBodyBytes = kTranslationAnswerBytes;  // the translators' forms: one line's answer
  r.cancel = cancel;
  r.headers = "Content-Type: " + std::string(kFormContentType);
  if (form) {
    r.body = gbkToUtf8(*form);  // the form text travels as UTF-8; its values come encoded by the caller
    r.sendBody = true;
  }
  HttpResponse response = env.http.perform(r);
  if (response.ok() && responseBytes) *responseBytes = response.body;
  return objectResponseText(response);
}

Bytes wininetRequest(const Environment& env, std::string_view url, WininetRequestArgs& args) {
  const std::optional<std::string> address = linkRequestUrl(url);
  if (!address) return {};
  const HttpMethod method = httpMethodFromIndex(args.methodIndex);
  HttpRequest r = baseRequest(env.settings(), method, *address);
  r.followRedirects = !args.noRedirect;
  r.proxy = callerProxy(env.settings(), args.proxy, urlScheme(url) == UrlScheme::Https);
  r.cancel = args.cancel;
  r.headers = linkHeaders(args, url, method);
  if (method != HttpMethod::Get) {
    r.body = args.bodyBytes.empty() ? args.formText : args.bodyBytes;
    r.sendBody = method != HttpMethod::Head;
  }

  HttpResponse response = env.http.perform(r);
  // A failed send simply leaves no head and no body; whatever part of the body arrived
  // before a broken connection is kept.
  args.failureReason = fetchFailureReason(response);
  args.status = response.status;
  args.returnedHeaders = response.rawHeaders;
  args.returnedCookies = setCookieValues(args.returnedHeaders);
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

}  // namespace mofa
