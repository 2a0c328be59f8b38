#include "platform/curl_http_transport.h"

// The calls go through the library loaded at run time (curlLibrary below), so the variadic
// setopt and getinfo are plain functions here, not the header's type-checking macros.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>

#include "text/text_search.h"

namespace mofa {
namespace {

// libcurl, and through it TLS, LDAP, Kerberos, SSH and the rest of the network stack, is
// loaded at the first request rather than when the program starts: most runs of the editor's
// command line never fetch anything, and mapping those libraries was most of what a run cost.
struct CurlLibrary {
  bool loaded = false;
  std::string error;  // why it could not be loaded
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_reset) easy_reset = nullptr;
  decltype(&::curl_easy_perform) easy_perform = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The library's soname: the one the package depends on (libcurl4), the OpenSSL build whose
// certificate errors the transport tells apart.
constexpr const char* kCurlSoname = "libcurl.so.4";

// Loads libcurl once, thread-safely, and initialises it. The library stays loaded for the
// rest of the process (curl_global_cleanup is never safe to call while other code may still
// hold handles).
const CurlLibrary& curlLibrary() {
  static const CurlLibrary library = [] {
    CurlLibrary l;
    void* so = dlopen(kCurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!so) {
      const char* why = dlerror();
      l.error = std::string("cannot load ") + kCurlSoname + (why ? std::string(": ") + why : std::string());
      return l;
    }
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(so, name));
      return fn != nullptr;
    };
    bool all = bind(l.global_init, "curl_global_init") && bind(l.easy_init, "curl_easy_init") &&
               bind(l.easy_cleanup, "curl_easy_cleanup") && bind(l.easy_reset, "curl_easy_reset") &&
               bind(l.easy_perform, "curl_easy_perform") && bind(l.easy_setopt, "curl_easy_setopt") &&
               bind(l.easy_getinfo, "curl_easy_getinfo") && bind(l.easy_strerror, "curl_easy_strerror") &&
               bind(l.slist_append, "curl_slist_append") && bind(l.slist_free_all, "curl_slist_free_all");
    if (!all) {
      l.error = std::string(kCurlSoname) + " lacks the functions the editor needs";
      return l;
    }
    if (l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      l.error = "libcurl could not be initialised";
      return l;
    }
    l.loaded = true;
    return l;
  }();
  return library;
}

bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = s[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a | 0x20);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b | 0x20);
    if (a != b) return false;
  }
  return true;
}

// The status of a response head ("HTTP/1.1 206 ..."), or 0 when it holds no status line yet.
int statusOfHead(const std::string& head) { return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0; }

// What the callbacks collect during one transfer.
struct Transfer {
  std::string head;
  std::string body;
  bool headComplete = false;
  // A proxy's answer to CONNECT arrives before the request itself goes out; it is kept apart
  // from the server's heads, so that a failure after an accepted tunnel is not read as a
  // broken body, and a refused tunnel can be reported like the same refusal without one.
  bool requestSent = false;  // the current request went out: heads now come from the server
  bool inTunnelHead = false;
  std::string tunnelHead;
  bool tunnelHeadComplete = false;
  bool tunnelHeadLatest = false;  // no server head came after it
  bool outOfMemory = false;
  std::size_t maxBodyBytes = 0;  // 0: none
  std::size_t bodyBytes = 0;     // of the current head's body
  bool tooLarge = false;
  const std::function<bool(int, std::string_view)>* sink = nullptr;  // the request's bodySink, if any
  bool sinkStopped = false;
  const std::atomic<bool>* cancel = nullptr;
  // The receive time-out is a limit on silence, not on the whole transfer: it counts from
  // the last byte that moved once the request is under way.
  CURL* handle = nullptr;
  long idleLimitMs = 0;
  bool underWay = false;
  curl_off_t lastMoved = -1;
  std::chrono::steady_clock::time_point lastActivity;
  bool idleTimedOut = false;
};

// A response head larger than this is no answer any service of the editor sends.
constexpr std::size_t kMaxHeadBytes = 256 * 1024;

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->maxBodyBytes > 0 && t->bodyBytes + n > t->maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  if (t->sink) {
    if (!(*t->sink)(statusOfHead(t->head), std::string_view(data, n))) {
      t->sinkStopped = true;
      return 0;  // makes libcurl stop with a write error
    }
  } else {
    try {
      t->body.append(data, n);
    } catch (const std::bad_alloc&) {
      t->outOfMemory = true;
      return 0;  // makes libcurl stop with a write error
    }
  }
  t->bodyBytes += n;
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    t->inTunnelHead = !t->requestSent;
    t->tunnelHeadLatest = t->inTunnelHead;
    if (t->inTunnelHead) {
      t->tunnelHead.clear();
      t->tunnelHeadComplete = false;
    } else {
      // Each hop of a redirect chain and each interim 100 response starts a new head; only
      // the final response's head and body are reported.
      t->head.clear();
      t->body.clear();
      t->bodyBytes = 0;
      t->headComplete = false;
    }
  } else if (t->inTunnelHead ? t->tunnelHeadComplete : t->headComplete) {
    return size * count;  // trailers after a chunked body are not part of the head
  }
  std::string& head = t->inTunnelHead ? t->tunnelHead : t->head;
  if (head.size() + line.size() > kMaxHeadBytes) {
    t->tooLarge = true;
    return 0;  // a head that never ends is no answer
  }
  head.append(line);
  head.append("\r\n");
  if (line.empty()) {
    if (t->inTunnelHead) {
      t->tunnelHeadComplete = true;
    } else {
      t->headComplete = true;
      // After a final head, the next head belongs to another request (the next hop of a
      // redirect), which may open a tunnel of its own first.
      if (t->head.size() > 9 && t->head[9] != '1') t->requestSent = false;
    }
  }
  return size * count;
}

// Called once the connection (through any tunnel, TLS included) is ready and a request is
// about to go out on it, for every request of a redirect chain.
int onRequestReady(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->requestSent = true;
  return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancel && t->cancel->load()) return 1;
  const auto now = std::chrono::steady_clock::now();
  if (!t->underWay) {
    curl_off_t pretransfer = 0;
    curlLibrary().easy_getinfo(t->handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    if (pretransfer <= 0) return 0;  // still resolving or connecting: the connect time-out rules
    t->underWay = true;
    t->lastActivity = now;
  }
  if (downloaded + uploaded != t->lastMoved) {
    t->lastMoved = downloaded + uploaded;
    t->lastActivity = now;
  } else if (now - t->lastActivity >= std::chrono::milliseconds(t->idleLimitMs)) {
    t->idleTimedOut = true;
    return 1;
  }
  return 0;
}

// Splits the caller's header text into libcurl's list. Returns false for a line that cannot
// be sent as a header (no name, or a stray line break inside it).
bool buildHeaderList(const std::string& headers, curl_slist** list, bool& hasAccept, bool& hasContentType,
                     bool& hasExpect) {
  size_t pos = 0;
  while (pos <= headers.size()) {
    size_t end = headers.find("\r\n", pos);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + pos, end - pos);
    pos = end + 2;
    if (trimBlanks(line).empty()) continue;
    if (line.find_first_of("\r\n") != std::string_view::npos) return false;
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    std::string_view name = trimBlanks(line.substr(0, colon));
    if (name.empty()) return false;
    if (startsWithIgnoreCase(name, "accept") && name.size() == 6) hasAccept = true;
    if (startsWithIgnoreCase(name, "content-type") && name.size() == 12) hasContentType = true;
    if (startsWithIgnoreCase(name, "expect") && name.size() == 6) hasExpect = true;
    std::string item;
    if (trimBlanks(line.substr(colon + 1)).empty())
      item = std::string(name) + ";";  // libcurl's spelling of a header sent with no value
    else
      item = std::string(line);
    curl_slist* next = curlLibrary().slist_append(*list, item.c_str());
    if (!next) return false;
    *list = next;
  }
  return true;
}

// Whether a head is a redirect the transfer went on to follow: its failures afterwards belong
// to the next hop, which has not answered yet.
bool isFollowedHop(const std::string& head, bool following) {
  if (!following || head.size() < 12) return false;
  const std::string_view code = std::string_view(head).substr(9, 3);
  if (code != "301" && code != "302" && code != "303" && code != "307" && code != "308") return false;
  size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    if (startsWithIgnoreCase(std::string_view(head).substr(pos + 2), "location:")) return true;
    pos = head.find("\r\n", pos + 2);
  }
  return false;
}

bool isCertificateError(CURLcode rc) {
  return rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CERTPROBLEM || rc == CURLE_SSL_CACERT_BADFILE ||
         rc == CURLE_SSL_ISSUER_ERROR || rc == CURLE_SSL_PINNEDPUBKEYNOTMATCH || rc == CURLE_SSL_INVALIDCERTSTATUS;
}

bool isSendFailure(CURLcode rc) {
  return rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT ||
         rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_USE_SSL_FAILED ||
         rc == CURLE_SSL_ENGINE_NOTFOUND || rc == CURLE_SSL_CIPHER || rc == CURLE_PROXY || isCertificateError(rc);
}

}  // namespace

CurlHttpTransport::CurlHttpTransport() : CurlHttpTransport(Options{}) {}

CurlHttpTransport::CurlHttpTransport(Options options) : options_(std::move(options)) {}

CurlHttpTransport::~CurlHttpTransport() {
  // Idle handles exist only once a request has loaded the library.
  for (void* h : idle_) curlLibrary().easy_cleanup(static_cast<CURL*>(h));
}

void* CurlHttpTransport::acquireHandle() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      void* h = idle_.back();
      idle_.pop_back();
      return h;
    }
  }
  return curlLibrary().easy_init();
}

void CurlHttpTransport::releaseHandle(void* handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (idle_.size() < options_.pooledHandles) {
    idle_.push_back(handle);
    return;
  }
  curlLibrary().easy_cleanup(static_cast<CURL*>(handle));
}

HttpResponse CurlHttpTransport::perform(const HttpRequest& request) {
  HttpResponse response;
  auto fail = [&](HttpFailure f, std::string detail) {
    response.failure = f;
    response.errorDetail = std::move(detail);
    return response;
  };
  if (!startsWithIgnoreCase(request.url, "http://") && !startsWithIgnoreCase(request.url, "https://"))
    return fail(HttpFailure::InvalidRequest, "not an http or https address");
  if (request.method.empty() || request.method.find_first_of(" \r\n\t") != std::string::npos)
    return fail(HttpFailure::InvalidRequest, "invalid method");
  if (request.url.find_first_of(" \r\n\t") != std::string::npos)
    return fail(HttpFailure::InvalidRequest, "invalid address");

  const CurlLibrary& curl = curlLibrary();
  if (!curl.loaded) return fail(HttpFailure::SendFailed, curl.error);

  curl_slist* headerList = nullptr;
  bool hasAccept = false, hasContentType = false, hasExpect = false;
  if (!buildHeaderList(request.headers, &headerList, hasAccept, hasContentType, hasExpect)) {
    curl.slist_free_all(headerList);
    return fail(HttpFailure::InvalidHeader, "invalid header line");
  }
  // Switch off the headers libcurl would otherwise add on its own; the caller's text is the
  // whole header.
  if (!hasAccept) headerList = curl.slist_append(headerList, "Accept:");
  if (!hasContentType) headerList = curl.slist_append(headerList, "Content-Type:");
  if (!hasExpect) headerList = curl.slist_append(headerList, "Expect:");

  CURL* h = static_cast<CURL*>(acquireHandle());
  if (!h) {
    curl.slist_free_all(headerList);
    return fail(HttpFailure::InvalidRequest, "cannot create a curl handle");
  }
  curl.easy_reset(h);

  Transfer transfer;
  transfer.cancel = request.cancel;
  transfer.handle = h;
  transfer.idleLimitMs = std::max(1L, request.receiveTimeoutMs);
  transfer.maxBodyBytes = request.maxBodyBytes;
  if (request.bodySink) transfer.sink = &request.bodySink;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  const bool https = startsWithIgnoreCase(request.url, "https://");

  curl.easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl.easy_setopt(h, CURLOPT_BUFFERSIZE, 128L * 1024L);

  const bool withBody = !request.body.empty() || request.sendBody;
  if (request.method == "HEAD") {
    curl.easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl.easy_setopt(h, CURLOPT_POST, 1L);
  } else if (request.method == "GET" && !withBody) {
    curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (withBody) curl.easy_setopt(h, CURLOPT_POST, 1L);
    curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.method != "HEAD" && (withBody || request.method == "POST")) {
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, headerList);

  std::string proxy = proxyForScheme(request.proxy, https ? "https" : "http");
  curl.easy_setopt(h, CURLOPT_PROXY, proxy.c_str());  // "" also keeps *_proxy variables out
  if (!proxy.empty() && !request.proxyUser.empty()) {
    curl.easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl.easy_setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
    curl.easy_setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
  }
  if (!request.serverUser.empty()) {
    curl.easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl.easy_setopt(h, CURLOPT_USERNAME, request.serverUser.c_str());
    curl.easy_setopt(h, CURLOPT_PASSWORD, request.serverPassword.c_str());
  }

  const long connectMs = std::max(1L, request.connectTimeoutMs);
  const long receiveSeconds = std::max(1L, (request.receiveTimeoutMs + 999) / 1000);
  curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  if (request.totalTimeoutMs > 0) curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  // A stall with no byte moving in either direction ends the transfer (see onProgress, which
  // is exact to about a second; libcurl's own speed check below is the backstop, and it also
  // covers the wait between connecting and the request going out). A slow but moving
  // download of any size goes on.
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, receiveSeconds);

  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl.easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, request.maxRedirects)));

  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.verifyCertificates ? 1L : 0L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.verifyHostName ? 2L : 0L);
  if (!options_.caFile.empty()) curl.easy_setopt(h, CURLOPT_CAINFO, options_.caFile.c_str());

  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl.easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl.easy_setopt(h, CURLOPT_PREREQFUNCTION, onRequestReady);
  curl.easy_setopt(h, CURLOPT_PREREQDATA, &transfer);

  CURLcode rc = curl.easy_perform(h);

  long status = 0;
  curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  curl_off_t pretransfer = 0;
  curl.easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  // The handle keeps no pointers into this call's data once it is back in the pool.
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl.slist_free_all(headerList);
  releaseHandle(h);

  // A proxy that refuses the tunnel (407 asking for credentials, 403, 502, ...) has answered
  // the request, just as it answers a plain-HTTP request it refuses: its head is the
  // response. The body it sent with that head is consumed by libcurl and never reaches us.
  const int tunnelStatus = statusOfHead(transfer.tunnelHead);
  if (rc != CURLE_OK && transfer.tunnelHeadLatest && transfer.tunnelHeadComplete && tunnelStatus >= 300) {
    response.status = tunnelStatus;
    response.rawHeaders = std::move(transfer.tunnelHead);
    return response;
  }
  // A head that arrived and then led on to a redirect target is not the response: when the
  // target fails, the failure is the target's, as if no head had come.
  const bool redirectedAway = transfer.headComplete && isFollowedHop(transfer.head, request.followRedirects);
  const bool finalHead = transfer.headComplete && (rc == CURLE_OK || rc == CURLE_TOO_MANY_REDIRECTS ||
                                                   !isFollowedHop(transfer.head, request.followRedirects));
  if (!finalHead && rc != CURLE_TOO_MANY_REDIRECTS) transfer.headComplete = false;
  if (rc != CURLE_OK) {
    response.errorDetail = errorBuffer[0] ? errorBuffer : curl.easy_strerror(rc);
    response.timedOut = rc == CURLE_OPERATION_TIMEDOUT || transfer.idleTimedOut;
    response.cancelled = rc == CURLE_ABORTED_BY_CALLBACK && !transfer.idleTimedOut;
    if (transfer.idleTimedOut) response.errorDetail = "no data for " + std::to_string(transfer.idleLimitMs) + " ms";
    response.certificateError = isCertificateError(rc);
    if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
      // Once a request went out, what came back was no HTTP answer (a server replying
      // without a status line): the address was sound, the server did not respond.
      response.failure =
          (transfer.headComplete || pretransfer > 0) ? HttpFailure::NoResponse : HttpFailure::InvalidRequest;
    } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
      response.failure = HttpFailure::NoResponse;
    } else if (transfer.headComplete) {
      response.failure = HttpFailure::BodyIncomplete;
    } else if (isSendFailure(rc) || pretransfer <= 0) {
      response.failure = HttpFailure::SendFailed;
    } else {
      response.failure = HttpFailure::NoResponse;
    }
    if (transfer.outOfMemory) response.errorDetail = "out of memory";
    if (transfer.sinkStopped) response.errorDetail = "the receiver of the body stopped the transfer";
    response.tooLarge = transfer.tooLarge;
    if (transfer.tooLarge) response.errorDetail = "answer larger than the caller's bound";
    response.refused =
        rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY;
    response.reset = rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR || rc == CURLE_GOT_NOTHING ||
                     rc == CURLE_PARTIAL_FILE || (rc == CURLE_SSL_CONNECT_ERROR && !response.timedOut);
    response.tooManyRedirects = rc == CURLE_TOO_MANY_REDIRECTS;
    // A server answering without a status line gives the same code; only an address or a
    // redirect that names another scheme is "not allowed".
    response.notAllowed = rc == CURLE_UNSUPPORTED_PROTOCOL && (redirectedAway || pretransfer <= 0);
    if (response.timedOut) response.refused = response.reset = false;
  }
  if (transfer.headComplete && response.failure != HttpFailure::NoResponse) {
    response.status = static_cast<int>(status);
    response.rawHeaders = std::move(transfer.head);
    response.body = std::move(transfer.body);
  } else if (transfer.headComplete) {
    // Too many redirects: the last hop is kept for diagnosis, but it is not a response.
    response.rawHeaders = std::move(transfer.head);
  }
  return response;
}

// ---------------------------------------------------------------------------------------

std::string proxyForScheme(const std::string& proxySetting, const std::string& scheme) {
  std::string_view all = trimBlanks(proxySetting);
  if (all.find('=') == std::string_view::npos) return std::string(all);
  std::string general;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find_first_of(" ;", pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view entry = all.substr(pos, end - pos);
    pos = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      if (general.empty()) general = std::string(entry);
    } else if (entry.substr(0, eq).size() == scheme.size() && startsWithIgnoreCase(entry, scheme)) {
      return std::string(entry.substr(eq + 1));
    }
  }
  return general;
}

}  // namespace mofa
