// The one-shot requests the tools use to fetch a page or post a form: article collection
// and the originality check read pages with httpObjectRequest, the web translators post
// their forms with httpObjectExchange, and the short-video link parser talks to its
// resolver with wininetGetText. How each reads its address is in net/url.h: the object
// requests send an absolute http or https address as it stands, wininetRequest splits it
// with urlHost, urlPort and urlPath (declared there).
//
// Every request goes through the transport of the caller's Environment, has a time-out (the
// network time-out setting, 30 s by default) and goes through the proxy setting unless the
// caller names a proxy; certificates are verified; redirects are followed unless the caller
// says otherwise. No operation keeps state between calls, none throws, and all may be called
// from any thread at once. Each blocks its caller until the exchange is over, so the window
// calls them off its own thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_method.h"
#include "net/url.h"
#include "platform/environment.h"
#include "text/text.h"

namespace mofa {

// Fetches url with method (only "POST" sends body, with the referer and a form
// Content-Type) and returns the response body decoded from the charset the response
// declares (UTF-8 when it declares none) into GBK text. An error page's text is returned
// like any other; a failed exchange, and an address that is not absolute http or https, give
// the empty text.
Text httpObjectRequest(const Environment& env, std::string_view url, std::string_view method = "GET",
                       std::string_view body = {}, std::string_view referer = {});

// POSTs form (its text travels as UTF-8) or, without one, GETs url, both with the form
// Content-Type, and returns the decoded response text as httpObjectRequest does. When a
// response arrived, *responseBytes (if given) receives its raw body; after a failed exchange
// the result is empty and *responseBytes is left as it was. Setting *cancel (when given) from
// another thread abandons the exchange within about a second; it then counts as failed.
Text httpObjectExchange(const Environment& env, std::string_view url, const std::optional<Text>& form = std::nullopt,
                        Bytes* responseBytes = nullptr, const std::atomic<bool>* cancel = nullptr);

// The arguments of wininetRequest after the address; the out fields are written as the
// comments say.
struct WininetRequestArgs {
  // The method by its number (httpMethodFromIndex): 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS,
  // 5 DELETE, 6 TRACE, 7 CONNECT; others mean GET.
  int methodIndex = 0;
  Text formText;  // the body of a method other than GET when bodyBytes is empty, unconverted
  // Cookies to send (name=value pairs separated by "; "). Given or not is what matters: when
  // given, the cookies the server sets are merged into it (autoMergeCookies).
  std::optional<Text> cookies;
  Text returnedCookies;  // out: the cookies of the response, "a=1; b=2"
  // Header lines separated by CR LF; the usual browser lines are added to them (Accept,
  // Referer, Accept-Language, and Content-Type for POST) where missing.
  Text extraHeaders;
  Text returnedHeaders;  // out: the response head, status line first, CR LF line breaks
  bool noRedirect = false;
  Bytes bodyBytes;
  Text proxy;  // host:port for this request; empty means the proxy setting
  bool autoMergeCookies = true;
  const std::atomic<bool>* cancel = nullptr;  // set from another thread to abandon the call
  // out: what went wrong (fetchFailureReason, UTF-8) when no complete response arrived;
  // empty otherwise.
  std::string failureReason;
  int status = 0;  // out: the response's status, 0 when no head arrived
};

// Performs the request to linkRequestUrl(url) and returns the response body bytes:
// everything that arrived, also when the connection broke off in the middle of the body;
// empty when no response came. An address without a host gives the empty result at once,
// with the out fields untouched.
Bytes wininetRequest(const Environment& env, std::string_view url, WininetRequestArgs& args);

// GETs url with the default user agent and the browser header lines, and returns the body
// bytes as a text, unconverted.
Text wininetGetText(const Environment& env, std::string_view url);

// The user agent wininetRequest sends when the caller's header lines name none.
inline constexpr std::string_view kWininetUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

}  // namespace mofa
