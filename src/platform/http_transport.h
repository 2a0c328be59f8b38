// The one road every web request of the editor takes: translators, search, suggestions,
// article collection, the link resolver and the update server all speak HTTP through an
// HttpTransport. The logic above builds the exact request (method, header lines, body,
// proxy, credentials, time-outs, redirects) and gets back the raw response; the transport
// adds nothing of its own to the request but the Host line and the body length, keeps no
// cookies, and never raises.
//
// The realisation is libcurl (CurlHttpTransport); tests use FakeHttpTransport or a curl
// transport pointed at servers on 127.0.0.1. The request operations take theirs from the
// Environment their caller hands them.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mofa {

// One request. Every text is sent as the bytes it holds (the callers decide on encodings).
struct HttpRequest {
  std::string method = "GET";  // any token: GET, POST, HEAD, PUT, OPTIONS, DELETE, ...
  // Absolute http:// or https:// address in wire form (no spaces, non-ASCII percent-encoded).
  std::string url;
  // Header lines separated by CR LF, sent unchanged and in order after the Host line. A line
  // "Name:" with nothing after it is sent as an empty header. Empty lines are skipped. Only
  // these headers are sent: no default Accept, User-Agent, Content-Type or Expect is added.
  std::string headers;
  std::string body;
  // Whether to transmit the body (with its Content-Length) even when it is empty, as a POST
  // does. A non-empty body is always transmitted, whatever the method.
  bool sendBody = false;
  // Proxy in the Windows form: "host:port" (or a URL) for every request, or a list of
  // "scheme=host:port" entries separated by spaces or ";", of which only the entry for the
  // request's scheme applies ("http=p:8080" proxies plain-HTTP requests only). Empty: none.
  std::string proxy;
  // Basic credentials, sent only when the user name is not empty.
  std::string serverUser, serverPassword;
  std::string proxyUser, proxyPassword;
  // Time-out of resolving and connecting (TLS included), and of every wait for data while
  // sending and receiving, in milliseconds; each must be at least 1. A transfer that keeps
  // moving is never cut off, whatever its size; one that stalls for receiveTimeoutMs is.
  // The receive time-out is kept to within about a second.
  long connectTimeoutMs = 30000;
  long receiveTimeoutMs = 30000;
  // The whole exchange (resolving, connecting, the head and the body) ends by this many
  // milliseconds, also when data keeps trickling in; it then fails like a silent server (a
  // time-out). 0: no bound of its own (a long download bounds each piece instead).
  long totalTimeoutMs = 0;
  // The most body bytes the caller takes. A body that would pass it is cut off there and the
  // response fails as tooLarge (BodyIncomplete, with what arrived up to the bound). 0: none.
  std::size_t maxBodyBytes = 0;
  bool followRedirects = false;
  int maxRedirects = 10;
  // Certificates are verified unless the caller explicitly asks otherwise, in two parts that
  // can be switched off one at a time: the certificate itself (a chain to a trusted issuer,
  // its dates and its usage, which libcurl checks only together), and whether it names the
  // host asked for.
  bool verifyCertificates = true;
  bool verifyHostName = true;
  // Set from another thread to abandon the request; the transfer stops within about a second
  // and the response says cancelled. May be null.
  const std::atomic<bool>* cancel = nullptr;
  // When set, the body is handed over piece by piece as it arrives, with the status of the
  // response it belongs to, instead of being kept in HttpResponse::body (which stays empty),
  // so a large answer never has to fit in memory. maxBodyBytes still bounds it. Returning
  // false stops the transfer: the response fails as BodyIncomplete.
  std::function<bool(int status, std::string_view piece)> bodySink;
};

// How far a request got before it failed.
enum class HttpFailure {
  None,            // a complete response arrived (whatever its status)
  InvalidRequest,  // the address or the method cannot be sent
  InvalidHeader,   // a header line cannot be sent (no name, or a line break inside)
  SendFailed,      // resolving, connecting, the TLS handshake or sending the request failed
  NoResponse,      // the request went out but no complete response head came back
  BodyIncomplete,  // the head arrived but the body was cut short; body holds what came
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::None;
  bool timedOut = false;          // the failure was a time-out
  bool cancelled = false;         // the failure was the caller's cancel flag
  bool certificateError = false;  // the failure was a certificate that does not verify
  bool tooLarge = false;          // the body passed the request's maxBodyBytes
  bool refused = false;           // the server (or proxy) refused the connection, or its name is unknown
  bool reset = false;             // the connection was broken off by the other side
  bool tooManyRedirects = false;  // the redirect chain ran past maxRedirects (or looped)
  bool notAllowed = false;        // the address (or a redirect) names a scheme other than http/https
  std::string errorDetail;        // the library's own words, for diagnostics only

  int status = 0;  // 0 when no response head arrived
  // The head of the final response (after any redirects followed): the status line first,
  // then each header line as received, every line ending in CR LF, then one empty line.
  // Empty when no head arrived. A proxy's answer to CONNECT is never the response, except
  // when the proxy refuses the tunnel: its head then is the response (with an empty body),
  // as when it refuses a plain-HTTP request.
  std::string rawHeaders;
  std::string body;

  bool ok() const { return failure == HttpFailure::None; }
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Performs one request synchronously. Thread-safe: any number of threads may call it at
  // once. Never throws; failures are described in the response.
  virtual HttpResponse perform(const HttpRequest& request) = 0;
};

// Splits "scheme=host:port" proxy lists as HttpRequest::proxy describes and returns the proxy
// that applies to a request with this scheme ("http" or "https"), or "" for none.
std::string proxyForScheme(const std::string& proxySetting, const std::string& scheme);

}  // namespace mofa
