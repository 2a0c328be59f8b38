// The editor's full page fetch: one call that sends a request with any of eight methods, a
// form, cookies, extra header lines completed by browser-like defaults, Basic credentials
// for the server and a proxy, a proxy, a time-out and a redirect switch, and hands back the
// page as text together with the raw response head, the cookies the server set, the
// redirect location, a status or error text and the raw body. The page text is re-decoded
// from the charset a <meta> tag near the top of the page declares. The update check fetches
// the update server's answer with it.
//
// Failures are reported only by the numbered texts in statusText and an empty result:
//   701 解析URL地址失败!   the address is not an absolute http or https address with a host
//                          and a valid port (fetchRequestUrl in net/url.h)
//   710 设置协议头失败!     a header line cannot be sent
//   711 发送请求失败!       resolving, connecting, TLS (a certificate that does not verify
//                          included) or sending failed, or timed out
//   712 服务器未响应!       no response head came back in time
//   713 读取数据失败!       the body broke off; the part that arrived is still returned, with
//                          the head's cookies and location, and statusText keeps this text
// The other numbers (700, 702-709) name set-up steps that cannot fail with this transport.
// A proxy that refuses the request answers it like a server ("407 Proxy Authentication
// Required", its head, cookies and location), whether it was asked for a tunnel to an https
// address or for a plain-HTTP page; only the body of a refused tunnel stays empty. What fails
// after the proxy opened a tunnel is the server's failure (711, 712).
//
// httpFetch blocks its caller for the whole exchange, up to the time-out for each network
// phase; it keeps no state, never throws, and may run on any thread. The window calls it off
// its own thread and may abandon it with the cancel flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_method.h"
#include "platform/environment.h"
#include "text/text.h"

namespace mofa {

// The arguments of httpFetch after the address, in their usual order. In fields are
// read; out fields are written only where the comment says, so a field a failed call does not
// reach keeps what the caller put there.
struct HttpFetchArgs {
  // The method by its number (httpMethodFromIndex): 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS,
  // 5 DELETE, 6 TRACE, 7 CONNECT; others mean GET.
  int methodIndex = 0;
  Text formText;  // the body, sent as its GBK bytes
  // Cookies to send, "a=1; b=2". Given or not matters: when given (even empty) and
  // mergeCookies is on, it receives the merge of itself and the cookies the server set.
  std::optional<Text> cookies;
  Text returnedCookies;  // out (after a head arrived): the cookies the server set, "a=1; b=2"
  Text extraHeaders;     // header lines separated by CR LF, no trailing line break
  Text returnedHeaders;  // out (after a head arrived): the raw head, status line first
  bool noRedirect = false;
  Text userName, password;  // Basic credentials for the server, used when both are given
  Text proxy;               // host:port; empty means the proxy setting
  Text proxyUser, proxyPassword;
  // Time-out of each network phase in seconds; 0 or less means the network time-out setting
  // (30 s unless changed).
  int timeoutSeconds = 0;
  Text redirectLocation;  // out: the response's Location header, when it has one
  Text statusText;        // out: "200 OK", or one of the numbered failure texts
  Bytes responseBytes;    // out (after a head arrived): the raw body
  bool mergeCookies = true;
  // Set from another thread to abandon the exchange; the call then fails like a time-out of
  // the phase it was in. May be null.
  const std::atomic<bool>* cancel = nullptr;
  // The most body bytes read (net/fetch_limits.h); 0 means the page limit. A longer answer
  // fails with 713 and failureReason says it was too large; nothing of such an answer is
  // returned (no page text, no head, no bytes).
  std::size_t maxBodyBytes = 0;
  // out: what went wrong with the exchange (fetchFailureReason, UTF-8); empty when a complete
  // response arrived.
  std::string failureReason;
};

// Fetches url as the comment at the top says and returns the page text: the body as GBK
// text (cut at its first zero byte), re-decoded when a <meta> tag in its first 1024 bytes
// names a charset other than gbk or gb2312 that the converter knows. Empty after every
// failure except 713, and when no head arrived.
// The transport, the network time-out and the proxy setting come from env.
Text httpFetch(const Environment& env, std::string_view url, HttpFetchArgs& args);
// The same with every argument left at its default.
Text httpFetch(const Environment& env, std::string_view url);

// The charset a "<meta ... charset=NAME" tag names in page: the first capture of the
// pattern <meta.+?charset=[^\w]?([-\w]+), case ignored, never across a line break; empty
// when there is none. Exposed for tests.
Text metaTagCharset(std::string_view page);

// The User-Agent line httpFetch sends unless the extra header lines have one.
inline constexpr std::string_view kFetchUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";

}  // namespace mofa
