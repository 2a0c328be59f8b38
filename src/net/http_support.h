// The pieces every request operation of the editor is built from: the request it starts
// from (address in wire form, the network settings), the proxy a caller names, and the
// reading of a response head and body into the texts the callers see.
#pragma once

#include <string>
#include <string_view>

#include "net/http_method.h"
#include "platform/http_transport.h"
#include "platform/settings.h"
#include "text/text.h"

namespace mofa {

// The address in wire form: the GBK text converted to UTF-8, then every byte outside
// printable ASCII (and the space) percent-encoded. ASCII addresses pass unchanged.
std::string wireUrl(std::string_view url);

// The time-out, in milliseconds, of requests whose callers give none: the network time-out
// setting.
long defaultTimeoutMs(const Settings& settings);

// The request every operation starts from: method, url in wire form, the network time-out
// setting for connecting and for each wait while sending and receiving, the proxy setting,
// redirects followed, certificates verified, no header lines and no body; the body bounded by
// the page limit and the whole exchange by wholeRequestTimeoutMs (net/fetch_limits.h).
HttpRequest baseRequest(const Settings& settings, std::string_view method, std::string_view url);
inline HttpRequest baseRequest(const Settings& settings, HttpMethod method, std::string_view url) {
  return baseRequest(settings, httpMethodName(method), url);
}

// What went wrong with an exchange, as one Chinese clause for the writer (UTF-8, no final
// punctuation): the answer was too large, the server was silent (a time-out), refused the
// connection, broke it off, sent a certificate that does not verify, redirected too often,
// or the address (or a redirect) is not an http or https one. Empty for a complete response.
std::string fetchFailureReason(const HttpResponse& response);

// An error status as a Chinese clause (UTF-8): "服务器返回错误 503（服务暂时不可用）".
std::string httpStatusReason(int status);

// The proxy of a request whose caller names one (host:port): for an https request it serves
// every scheme, for an http request it is named for http only ("http=host:port"), so it is
// never used for a secure hop of a redirect. Without one, the proxy setting.
std::string callerProxy(const Settings& settings, std::string_view proxy, bool secure);

// The value of the first response header with this name (compared without regard to case),
// trimmed; empty when there is none. rawHeaders may start with the status line.
Text responseHeaderValue(std::string_view rawHeaders, std::string_view name);

// The reason phrase of the status line ("OK" for "HTTP/1.1 200 OK"); empty without one.
Text statusReason(std::string_view rawHeaders);

// The header lines without the status line, each ending in CR LF, as the request object's
// "all response headers" gives them. Empty when there is no head.
Text headerLinesWithoutStatus(std::string_view rawHeaders);

// The cookies a response head sets, as the page fetch and the link requests report them:
// "a=1; b=2". A line counts when its text before the first ": " is exactly "Set-Cookie"; its
// value runs to the first ";" (the whole rest of the line without one) and is trimmed of
// spaces. Empty when the head sets none.
Text setCookieValues(std::string_view rawHeaders);

// The charset parameter of a Content-Type value ("utf-8" for "text/html; charset=utf-8"),
// without quotes; empty when it names none.
std::string contentTypeCharset(std::string_view contentType);

// The body decoded into text for the callers that read a page by its declared charset: from
// the charset the Content-Type header declares, else from a byte-order mark, else from UTF-8;
// an unknown charset name is read as UTF-8. Returned as GBK text, cut at its first zero
// character. Invalid bytes become "?".
Text decodeResponseBody(std::string_view rawHeaders, std::string_view body);

}  // namespace mofa
