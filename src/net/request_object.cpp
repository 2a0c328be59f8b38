/*
 * Builds an HTTP client object over a shared Request that holds the method, address, header lines,
 * options and last response. open() records the address and clears the headers. send() adds
 * cookies and default headers, then Request::build turns everything into a transport request
 * starting from baseRequest, which runs on the caller's thread or on a worker thread. After a
 * synchronous send in a cookie mode, afterSend() takes in the cookies and may recursively GET the
 * Location. Every response accessor goes through done(), so a running, failed or absent exchange
 * reads as status 0 and empty texts.
 */
#include "net/request_object.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "net/cookie_store.h"
#include "net/http_support.h"
#include "net/url.h"
#include "platform/http_transport.h"
#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {

// The underlying request: method, address, headers, options and the last response.
// Shared between copies of a RequestObject.
struct RequestObject::Request {
  explicit Request(std::shared_ptr<const Environment> e) : env(std::move(e)) {}

  std::shared_ptr<const Environment> env;
  std::string method = "GET";
  std::string url;
  bool async = false;
  std::vector<std::pair<std::string, std::string>> headers;
  long resolveMs = 0, connectMs = 0, sendMs = 0, receiveMs = 0;  // 0: the network time-out setting
  bool proxyChosen = false;                                      // false: the proxy setting
  std::string proxy;
  std::string serverUser, serverPassword, proxyUser, proxyPassword;
  // Both keys exist from construction, and option() can overwrite them but not erase them, so the
  // at() calls in build() always find them. 0 keeps certificates verified; 1 lets the transport
  // follow redirects.
  std::map<int, long> options{{kOptionCertErrorFlags, 0}, {kOptionEnableRedirects, 1}};

  // Guards finished and response, which the worker thread writes while the caller may read them
  // through wait() and done().
  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  HttpResponse response;
  std::thread worker;
  // Handed to the transport through HttpRequest::cancel. stop() raises it to end a running
  // exchange before joining.
  std::atomic<bool> cancel{false};

  ~Request() { stop(); }

  // Does nothing for a synchronous exchange, which has already returned. cancel is cleared
  // afterwards so the next send does not start out cancelled.
  void stop() {
    if (worker.joinable()) {
      cancel = true;
      worker.join();
    }
    cancel = false;
  }

  void open(std::string m, std::string u, bool a) {
    // Joins any running worker first, so that worker cannot store its response after the reset
    // below.
    stop();
    method = std::move(m);
    url = std::move(u);
    async = a;
    headers.clear();
    std::lock_guard<std::mutex> lock(mutex);
    finished = false;
    response = HttpResponse();
  }

  // Add-or-replace: one line of each name, in any case, goes out.
  void setHeader(std::string_view name, std::string_view value) {
    name = trimBlanks(name);
    if (name.empty()) return;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
      if (equalIgnoreCase(it->first, name)) {
        if (value.empty())
          headers.erase(it);
        else
          it->second = std::string(value);
        return;
      }
    }
    if (!value.empty()) headers.emplace_back(std::string(name), std::string(value));
  }

  HttpRequest build(std::optional<std::string> body) const {
    HttpRequest r = baseRequest(env->settings(), method, url);
    for (const auto& [name, value] : headers) r.headers += name + ": " + value + "\r\n";
    // POST and PUT send a body even when none is given (an empty one); other methods send a body
    // only when one is given.
    r.sendBody =
        body.has_value() || method == httpMethodName(HttpMethod::Post) || method == httpMethodName(HttpMethod::Put);
    if (body) r.body = std::move(*body);
    // Negative values count as 0 and leave the network setting in place. With resolve 10000 and
    // connect 15000, the connect time-out becomes 25000; with send 120000 and receive 300000, the
    // receive time-out becomes 300000.
    const long resolve = resolveMs > 0 ? resolveMs : 0, connect = connectMs > 0 ? connectMs : 0;
    if (resolve > 0 || connect > 0) r.connectTimeoutMs = resolve + connect;
    const long transfer = std::max(sendMs, receiveMs);
    if (transfer > 0) r.receiveTimeoutMs = transfer;
    // Without setProxy() the proxy from baseRequest stays; after it, even an empty proxy replaces
    // that one.
    if (proxyChosen) r.proxy = proxy;
    r.serverUser = serverUser;
    r.serverPassword = serverPassword;
    r.proxyUser = proxyUser;
    r.proxyPassword = proxyPassword;
    r.followRedirects = options.at(kOptionEnableRedirects) != 0;
    const long certFlags = options.at(kOptionCertErrorFlags);
    constexpr long kCertificateItself = kIgnoreUnknownIssuer | kIgnoreWrongUsage | kIgnoreBadDate;
    // Needs all three flags: 0x300 (issuer and usage) still verifies, while 0x2300 or 0x3300 turns
    // verification off. The host name flag 0x1000 acts alone.
    r.verifyCertificates = (certFlags & kCertificateItself) != kCertificateItself;
    r.verifyHostName = (certFlags & kIgnoreWrongHostName) == 0;
    return r;
  }

  void send(std::optional<std::string> body) {
    stop();
    HttpRequest r = build(std::move(body));
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = false;
      response = HttpResponse();
    }
    // The lambda is mutable so that cancel can be set on its own copy of the request. Capturing
    // this is bounded by the destructor, whose stop() joins the worker before the Request goes.
    auto perform = [this, r]() mutable {
      r.cancel = &cancel;
      HttpResponse result = env->http.perform(r);
      std::lock_guard<std::mutex> lock(mutex);
      response = std::move(result);
      finished = true;
      finishedSignal.notify_all();
    };
    // A synchronous call runs perform() on the caller's thread, so finished is already true when
    // send() returns.
    if (async)
      worker = std::thread(std::move(perform));
    else
      perform();
  }

  bool wait(int timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex);
    // A negative time-out is clamped to 0, which only checks finished. Before any send, or after
    // open(), the call waits the whole time and returns false.
    return finishedSignal.wait_for(lock, std::chrono::seconds(std::max(0, timeoutSeconds)), [&] { return finished; });
  }

  // The response when it is complete and whole; null while a send runs, before any send,
  // and after a failure.
  const HttpResponse* done() {
    std::lock_guard<std::mutex> lock(mutex);
    // A response that is not ok() reads as none, so after a failed exchange status() gives 0 and
    // every text is empty.
    return (finished && response.ok()) ? &response : nullptr;
  }
};

// The environment is copied once into a shared pointer that the Request and every copy of this
// object hold, so it outlives all of them.
RequestObject::RequestObject(const Environment& env) : env_(std::make_shared<const Environment>(env)) {
  createObject();
  applyDefaults();
}

// Member-wise copies: request_ and env_ are shared, while url_, the flags and jar_ are copied.
RequestObject::RequestObject(const RequestObject& other) = default;
RequestObject& RequestObject::operator=(const RequestObject& other) = default;
// Drops only this object's share. The Request's destructor, which stops and joins its worker, runs
// when the last copy releases it.
RequestObject::~RequestObject() { releaseObject(); }

void RequestObject::createObject() { request_ = std::make_shared<Request>(env_); }

void RequestObject::releaseObject() { request_.reset(); }

// Must follow createObject(), since option() writes into the Request and does nothing without one.
// The redirect option is not touched because a fresh Request already holds 1.
void RequestObject::applyDefaults() {
  autoHeaders_ = true;
  cookieMode_ = CookieMode::None;
  followRedirects_ = true;
  // Certificates are verified by default; ignoring their errors is the caller's explicit
  // choice through setIgnoreCertErrors().
  option(kOptionCertErrorFlags, 0);
  jar_.clear();
}

void RequestObject::updateJarFromResponse(int ignoreDeletion) {
  // Only ignoreDeletion 1 passes true; 0, 2 or any other value passes false.
  jar_.takeResponse(allResponseHeaders(), ignoreDeletion == 1);
}

void RequestObject::updateStoreFromResponse(int ignoreDeletion) {
  // The store files the cookies under url_, which after a redirect is the address of that hop.
  CookieStore::programStore(*env_).takeResponse(url_, allResponseHeaders(), ignoreDeletion == 1);
}

void RequestObject::putStoreCookies(std::string_view cookies) {
  CookieStore::programStore(*env_).setCookies(url_, cookies);
}

// Set even when the jar is empty: the empty value then removes any Cookie line left in the
// request.
void RequestObject::applyJarCookies() { setRequestHeader("Cookie", cookieJar()); }

void RequestObject::applyStoreCookies() {
  Text cookies = CookieStore::programStore(*env_).cookiesFor(url_);
  // Unlike the jar, an empty store result leaves the request's Cookie line as it is.
  if (!cookies.empty()) setRequestHeader("Cookie", cookies);
}

void RequestObject::applyDefaultHeaders(bool bodyGiven) {
  if (!userAgentSet_) setRequestHeader("User-Agent", kDefaultUserAgent);
  if (!acceptLanguageSet_) setRequestHeader("Accept-Language", "zh-cn");
  // isPost_ is true only for "post" in any case, so a PUT without a body gets no default
  // Content-Type.
  if (!contentTypeSet_ && (isPost_ || bodyGiven)) setRequestHeader("Content-Type", kFormContentType);
}

void RequestObject::applyCookies() {
  if (cookieMode_ == CookieMode::Jar)
    applyJarCookies();
  else if (cookieMode_ == CookieMode::Store)
    applyStoreCookies();
}

void RequestObject::afterSend(int ignoreDeletion) {
  // An asynchronous send returns while its worker may still run, so its cookies are not taken in
  // and no redirect is followed here. Without a cookie mode, redirects are left to the transport
  // option.
  if (async_ || cookieMode_ == CookieMode::None) return;
  if (cookieMode_ == CookieMode::Jar)
    updateJarFromResponse(ignoreDeletion);
  else
    updateStoreFromResponse(ignoreDeletion);
  if (followRedirects_) followRedirect(0);
}

// Each hop runs open() and sendText(), whose afterSend() comes back here, so a chain recurses one
// level per hop. redirectCount_ goes back to 0 when a response has no Location or at the 21st
// Location, which then stays the last response.
void RequestObject::followRedirect(int /*ignoreDeletion*/) {
  Text location = locationHeader(true);
  if (location.empty()) {
    redirectCount_ = 0;
    return;
  }
  if (++redirectCount_ > 20) {
    redirectCount_ = 0;
    return;
  }
  // open() clears the request headers, so a hop carries only its cookies and, with autoHeaders,
  // the default headers. The hop is opened synchronously, so its afterSend() runs.
  open("GET", location);
  sendText();
}

bool RequestObject::setAutoHeaders(bool on) {
  autoHeaders_ = on;
  return autoHeaders_;
}

// Turning cookies off while redirects are not followed leaves option 6 as it was.
void RequestObject::setCookieMode(CookieMode mode) {
  cookieMode_ = mode;
  if (cookieMode_ != CookieMode::None)
    option(kOptionEnableRedirects, 0);  // stop at every hop so each hop's cookies are seen
  else if (followRedirects_)
    option(kOptionEnableRedirects, 1);
}

void RequestObject::reset() {
  releaseObject();
  createObject();
  applyDefaults();
}

void RequestObject::open(std::string_view method, std::string_view url, bool async) {
  async_ = async;
  if (autoHeaders_) {
    // With autoHeaders off, the flags keep their earlier values and isPost_ is not recomputed.
    isPost_ = foldAsciiCase(method) == "post";
    userAgentSet_ = acceptLanguageSet_ = contentTypeSet_ = false;
  }
  // url_ is kept even without a Request; Store cookies, setReferer() and Location resolution read
  // it.
  url_ = withHttpScheme(url);
  if (request_) request_->open(std::string(method), url_, async);
}

void RequestObject::send(std::optional<std::string> body, bool bodyGiven, int ignoreDeletion) {
  if (!request_) return;
  // Cookies go in first and the defaults after, both into the Request's header lines before
  // build() reads them.
  applyCookies();
  if (autoHeaders_) applyDefaultHeaders(bodyGiven);
  request_->send(std::move(body));
  afterSend(ignoreDeletion);
}

void RequestObject::sendBytes(std::optional<Bytes> body, int ignoreDeletion) {
  bool given = body.has_value();
  send(std::move(body), given, ignoreDeletion);
}

void RequestObject::sendText(std::optional<Text> body, int ignoreDeletion) {
  bool given = body.has_value();
  std::optional<std::string> wire;
  if (body) wire = gbkToUtf8(*body);  // a text body travels as UTF-8
  send(std::move(wire), given, ignoreDeletion);
}

bool RequestObject::waitForResponse(int timeoutSeconds) { return request_ ? request_->wait(timeoutSeconds) : false; }

void RequestObject::abort() {
  if (request_) request_->stop();
}

Bytes RequestObject::responseBody() const {
  const HttpResponse* r = request_ ? request_->done() : nullptr;
  return r ? r->body : Bytes();
}

Text RequestObject::responseBodyText() const {
  Bytes b = responseBody();
  // Cut at the first zero byte: "ab\0cd" gives "ab". Without one, find() gives npos and the whole
  // body stays.
  return b.substr(0, b.find('\0'));
}

Text RequestObject::responseTextProperty() const {
  const HttpResponse* r = request_ ? request_->done() : nullptr;
  return r ? decodeResponseBody(r->rawHeaders, r->body) : Text();
}

Text RequestObject::responseText() const {
  // The cut is made after the conversion to GBK, so it applies to the converted text.
  Text t = utf8BytesToGbk(responseBody());
  return t.substr(0, t.find('\0'));
}

int RequestObject::status() const {
  const HttpResponse* r = request_ ? request_->done() : nullptr;
  return r ? r->status : 0;
}

Text RequestObject::statusText() const {
  const HttpResponse* r = request_ ? request_->done() : nullptr;
  return r ? statusReason(r->rawHeaders) : Text();
}

Text RequestObject::allResponseHeaders() const {
  const HttpResponse* r = request_ ? request_->done() : nullptr;
  return r ? headerLinesWithoutStatus(r->rawHeaders) : Text();
}

Text RequestObject::responseHeader(std::string_view name) const {
  return responseHeaderValue(allResponseHeaders(), name);
}

Text RequestObject::receivedCookies() const {
  Text headers = allResponseHeaders();
  // Without a head (no response or a failed one), the result is empty before any joining.
  if (headers.empty()) return {};
  Text out;
  for (const Text& piece : setCookiePieces(headers))
    if (!isDeletedCookie(piece)) out += piece + " ";
  return left(out, static_cast<int>(out.size()) - 2);
}

Text RequestObject::receivedCookie(std::string_view name) const {
  Text headers = allResponseHeaders();
  auto valueAfter = [&](std::string_view marker) -> std::optional<Text> {
    // Positions are 1-based, and a negative one means not found. For the head "Set-Cookie: sid=ab;
    // path=/" with CR LF and the name "sid", the 16-character marker is found at 1, the value
    // starts at 17 and the ";" is at 19, so "ab" is returned.
    int p = find(headers, marker, 1, true);
    if (p < 0) return std::nullopt;
    int start = p + static_cast<int>(marker.size());
    // The value ends at its ";" or, for a cookie without attributes, at the end of its line;
    // it never runs on into the next header.
    int lineEnd = find(headers, "\r\n", start);
    int semicolon = find(headers, ";", start);
    int end = semicolon;
    if (lineEnd > 0 && (end < 0 || lineEnd < end)) end = lineEnd;
    // With neither a ";" nor a line end after the value, end lies past the last character, so the
    // value runs to the end of the head.
    if (end < 0) end = static_cast<int>(headers.size()) + 1;
    return mid(headers, start, end - start);
  };
  if (auto v = valueAfter("Set-Cookie: " + std::string(name) + "=")) return *v;
  if (auto v = valueAfter("Set-Cookie:" + std::string(name) + "=")) return *v;
  return {};
}

Text RequestObject::locationHeader(bool resolve) const {
  Text headers = allResponseHeaders();
  // "Location:" only where a header line begins, so Content-Location is never taken for it.
  int p = -1;
  for (int from = 1;;) {
    int at = find(headers, "Location:", from, true);
    if (at < 0) break;
    // at == 1 is the start of the first line; otherwise the two characters before it must be CR
    // LF.
    if (at == 1 || mid(headers, at - 2, 2) == "\r\n") {
      p = at;
      break;
    }
    from = at + 1;
  }
  if (p < 0) return {};
  // 9 is the length of "Location:". A Location line with no CR LF after it yields empty text.
  int start = p + 9;
  int end = find(headers, "\r\n", start);
  if (end < 0) return {};
  Text location = trim(mid(headers, start, end - start));
  return resolve ? resolveLocation(url_, location) : location;
}

void RequestObject::setTimeouts(std::optional<long> resolve, std::optional<long> connect, std::optional<long> send,
                                std::optional<long> receive) {
  if (!request_) return;
  // A call with no arguments still replaces the network setting with these fixed values, because
  // build() uses any value above 0.
  request_->resolveMs = resolve.value_or(10000);
  request_->connectMs = connect.value_or(15000);
  request_->sendMs = send.value_or(120000);
  request_->receiveMs = receive.value_or(300000);
}

void RequestObject::setProxy(std::string_view proxy, std::string_view user, std::string_view password) {
  if (!request_) return;
  // proxyChosen makes build() use this proxy, even an empty one, instead of the proxy setting.
  request_->proxyChosen = true;
  request_->proxy = std::string(proxy);
  // Without a user or password, the earlier proxy credentials stay.
  if (!user.empty() || !password.empty()) setCredentials(user, password, CredentialTarget::Proxy);
}

void RequestObject::setCredentials(std::string_view user, std::string_view password, CredentialTarget target) {
  if (!request_) return;
  if (target == CredentialTarget::Proxy) {
    request_->proxyUser = std::string(user);
    request_->proxyPassword = std::string(password);
  } else {
    request_->serverUser = std::string(user);
    request_->serverPassword = std::string(password);
  }
}

// An index never written reads as 0. With no Request, nothing is written and 0 is returned.
long RequestObject::option(int index, std::optional<long> value) {
  if (!request_) return 0;
  if (value) request_->options[index] = *value;
  auto it = request_->options.find(index);
  return it == request_->options.end() ? 0 : it->second;
}

void RequestObject::setRedirects(bool on) {
  followRedirects_ = on;
  option(kOptionEnableRedirects, on ? 1 : 0);
}

// 0x3300 turns off both the certificate and the host name checks in build(). Off writes 0, so full
// verification returns.
void RequestObject::setIgnoreCertErrors(bool on) { option(kOptionCertErrorFlags, on ? kIgnoreAllCertErrors : 0); }

// Names are trimmed and case-folded, so "  content-TYPE " marks Content-Type as set and
// applyDefaultHeaders() leaves it alone.
void RequestObject::trackHeader(std::string_view name) {
  if (!autoHeaders_) return;
  std::string lower = foldAsciiCase(trimBlanks(name));
  if (lower == "user-agent") userAgentSet_ = true;
  if (lower == "accept-language") acceptLanguageSet_ = true;
  if (lower == "content-type") contentTypeSet_ = true;
}

void RequestObject::setHeader(std::string_view name, std::string_view value) {
  // A name with blanks around it is the same header as without them, so it replaces the
  // default line of that name instead of going out beside it.
  name = trimBlanks(name);
  if (name.empty()) return;
  // In Jar mode "a=1" is merged into the jar, which applyJarCookies() then sends; in Store mode it
  // goes to the store under url_.
  if (cookieMode_ != CookieMode::None && foldAsciiCase(name) == "cookie") {
    setCookies(value);
    return;
  }
  trackHeader(name);
  setRequestHeader(name, value);
}

void RequestObject::setHeaderToZero(std::string_view name) {
  if (name.empty()) return;
  trackHeader(name);
  setRequestHeader(name, "0");
}

void RequestObject::setCookies(std::string_view cookies) {
  if (cookieMode_ == CookieMode::Jar)
    mergeIntoJar(cookies);
  else if (cookieMode_ == CookieMode::Store)
    putStoreCookies(cookies);
  else
    setRequestHeader("Cookie", cookies);
}

void RequestObject::setUserAgent(std::string_view agent) {
  if (autoHeaders_) userAgentSet_ = true;
  setRequestHeader("User-Agent", agent);
}

void RequestObject::setReferer(std::optional<Text> referer) { setRequestHeader("Referer", referer.value_or(url_)); }

void RequestObject::setAccept(std::string_view value) { setRequestHeader("Accept", value); }

void RequestObject::setAcceptLanguage(std::string_view value) {
  if (autoHeaders_) acceptLanguageSet_ = true;
  setRequestHeader("Accept-Language", value);
}

void RequestObject::setContentType(std::string_view value) {
  if (autoHeaders_) contentTypeSet_ = true;
  setRequestHeader("Content-Type", value);
}

void RequestObject::setAjaxHeader() { setRequestHeader("x-requested-with", "XMLHttpRequest"); }

void RequestObject::setClientIp(std::string_view address) {
  for (const char* name : {"X-Forwarded-For", "CLIENT_IP", "VIA", "REMOTE_ADDR"}) setRequestHeader(name, address);
}

Text RequestObject::cookieJar() const { return cookieMode_ == CookieMode::Jar ? jar_.cookies() : Text(); }

Text RequestObject::cookieJar(std::string_view text) {
  if (cookieMode_ != CookieMode::Jar) return {};
  jar_.assign(text);
  return Text(text);
}

Text RequestObject::jarCookie(std::string_view name, bool withName) const {
  return cookieMode_ == CookieMode::Jar ? jar_.get(name, withName) : Text();
}

bool RequestObject::mergeIntoJar(std::string_view cookies) { return jar_.merge(cookies); }

bool RequestObject::removeFromJar(std::string_view cookies) { return jar_.remove(cookies); }

// Writes without trackHeader(), so the headers applyDefaultHeaders() puts in are not counted as
// set by the caller.
void RequestObject::setRequestHeader(std::string_view name, std::string_view value) {
  if (request_) request_->setHeader(name, value);
}

}  // namespace mofa
