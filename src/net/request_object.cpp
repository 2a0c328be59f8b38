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
  bool proxyChosen = false;  // false: the proxy setting
  std::string proxy;
  std::string serverUser, serverPassword, proxyUser, proxyPassword;
  std::map<int, long> options{{kOptionCertErrorFlags, 0}, {kOptionEnableRedirects, 1}};

  std::mutex mutex;
  std::condition_variable finishedSignal;
  bool finished = false;
  HttpResponse response;
  std::thread worker;
  std::atomic<bool> cancel{false};

  ~Request() { stop(); }

  void stop() {
    if (worker.joinable()) {
      cancel = true;
      worker.join();
    }
    cancel = false;
  }

  void open(std::string m, std::string u, bool a) {
    stop();
    method = std::move(m);
    url = std::move(u);
    async = a;
    headers.clear();
    std::lock_guard<std::mutex> lock(mutex);
    finished = false;
    response = HttpResponse();
  }

  void setHeader(std::string_view name, std::string_view value) {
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
    HttpRequest r;
    r.method = method;
    r.url = wireUrl(url);
    for (const auto& [name, value] : headers) r.headers += name + ": " + value + "\r\n";
    r.sendBody = body.has_value() || method == "POST" || method == "PUT";
    if (body) r.body = std::move(*body);
    const long fallback = defaultTimeoutMs(env->settings());
    const long resolve = resolveMs > 0 ? resolveMs : 0, connect = connectMs > 0 ? connectMs : 0;
    r.connectTimeoutMs = (resolve > 0 || connect > 0) ? resolve + connect : fallback;
    const long transfer = std::max(sendMs, receiveMs);
    r.receiveTimeoutMs = transfer > 0 ? transfer : fallback;
    r.proxy = proxyChosen ? proxy : env->settings().proxy();
    r.serverUser = serverUser;
    r.serverPassword = serverPassword;
    r.proxyUser = proxyUser;
    r.proxyPassword = proxyPassword;
    r.followRedirects = options.at(kOptionEnableRedirects) != 0;
    r.verifyCertificates = options.at(kOptionCertErrorFlags) == 0;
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
    auto perform = [this, r]() mutable {
      r.cancel = &cancel;
      HttpResponse result = env->http.perform(r);
      std::lock_guard<std::mutex> lock(mutex);
      response = std::move(result);
      finished = true;
      finishedSignal.notify_all();
    };
    if (async)
      worker = std::thread(std::move(perform));
    else
      perform();
  }

  bool wait(int timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return finishedSignal.wait_for(lock, std::chrono::seconds(std::max(0, timeoutSeconds)), [&] { return finished; });
  }

  // The response when it is complete and whole; null while a send runs, before any send,
  // and after a failure.
  const HttpResponse* done() {
    std::lock_guard<std::mutex> lock(mutex);
    return (finished && response.ok()) ? &response : nullptr;
  }
};

namespace {

bool isDeletedPiece(std::string_view piece) {
  if (piece.size() < 9) return false;
  std::string_view tail = piece.substr(piece.size() - 9);
  return tail == "=deleted;" || tail == "=DELETED;" || tail == "=Deleted;";
}

Text withoutLeadingSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return Text(s);
}

// The cookies of a response head as "name=value;" pieces: after each "Set-Cookie:" (any
// case), the text up to and including the next ";" on the same line, leading spaces removed.
// A Set-Cookie line without ";" ends the walk; pieces without "=" are skipped.
std::vector<Text> setCookiePieces(std::string_view headers) {
  std::vector<Text> pieces;
  int pos = 1;
  for (;;) {
    int p = find(headers, "Set-Cookie:", pos, true);
    if (p < 0) break;
    int start = p + 11;
    int semicolon = find(headers, ";", start);
    int lineEnd = find(headers, "\r\n", start);
    if (semicolon < 0 || (lineEnd > 0 && semicolon > lineEnd)) break;
    Text piece = withoutLeadingSpaces(mid(headers, start, semicolon - start + 1));
    pos = semicolon + 1;
    if (piece.find('=') != std::string::npos) pieces.push_back(std::move(piece));
  }
  return pieces;
}

struct UrlParts {
  Text scheme;
  Text host;
  int port = 80;
};

int leadingInteger(std::string_view s) {
  long v = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(v);
}

// Scheme, host and port of an address, as the redirect resolution needs them.
std::optional<UrlParts> splitUrl(std::string_view url) {
  if (url.empty()) return std::nullopt;
  Text u(url);
  UrlParts parts;
  int hostStart = 1;
  const bool shortAddress = u.size() < 8;
  if (shortAddress) {
    parts.scheme = "http://";
  } else if (foldAsciiCase(left(u, 8)) == "https://") {
    parts.scheme = "https://";
    hostStart = 9;
  } else if (foldAsciiCase(left(u, 7)) == "http://") {
    parts.scheme = "http://";
    hostStart = 8;
  } else {
    parts.scheme = "http://";
  }
  int slash = find(u, "/", hostStart);
  if (slash < 0) {
    u += "/";
    slash = static_cast<int>(u.size());
  }
  // The port's colon stands at most 6 bytes before the path, but never before the host: a
  // short host name must not find the scheme's own colon.
  int colonFrom = shortAddress ? 1 : std::max(slash - 7, hostStart);
  int colon = find(u, ":", colonFrom);
  if (colon < 0 || colon > slash) {
    parts.port = parts.scheme == "https://" ? 443 : 80;
    parts.host = mid(u, hostStart, slash - hostStart);
  } else {
    parts.port = leadingInteger(mid(u, colon + 1, slash - colon - 1));
    if (parts.port < 11) parts.port = 80;
    parts.host = mid(u, hostStart, colon - hostStart);
  }
  return parts;
}

}  // namespace

RequestObject::RequestObject(const Environment& env) : env_(std::make_shared<const Environment>(env)) {
  createObject();
  applyDefaults();
}

RequestObject::RequestObject(const RequestObject& other) = default;
RequestObject& RequestObject::operator=(const RequestObject& other) = default;
RequestObject::~RequestObject() { releaseObject(); }

void RequestObject::createObject() { request_ = std::make_shared<Request>(env_); }

void RequestObject::releaseObject() { request_.reset(); }

void RequestObject::applyDefaults() {
  autoHeaders_ = true;
  cookieMode_ = 0;
  followRedirects_ = true;
  // Certificates are verified by default; ignoring their errors is the caller's explicit
  // choice through setIgnoreCertErrors().
  option(kOptionCertErrorFlags, 0);
  cookieJar_ = "; ";
  cookieJarLength_ = 2;
}

void RequestObject::updateJarFromResponse(int ignoreDeletion) {
  bool changed = false;
  for (const Text& piece : setCookiePieces(allResponseHeaders())) {
    const Text name = textBefore(piece, "=");
    const bool deleted = isDeletedPiece(piece);
    const size_t p = cookieJar_.find("; " + name + "=");
    if (p == std::string::npos) {
      if (!deleted) {
        cookieJar_ += piece + " ";  // the jar keeps its "; "-separated form
        changed = true;
      }
      continue;
    }
    const size_t q = cookieJar_.find("; ", p + 2);
    if (q == std::string::npos) continue;
    const bool emptyValue = piece == name + "=;";
    if (ignoreDeletion == 1 && (deleted || emptyValue)) continue;
    if (deleted)
      cookieJar_.erase(p + 1, q - p);  // the stored cookie with the space in front of it
    else
      cookieJar_.replace(p + 2, q + 1 - (p + 2), piece);
    changed = true;
  }
  if (changed) cookieJarLength_ = static_cast<int>(cookieJar_.size());
}

void RequestObject::updateStoreFromResponse(int ignoreDeletion) {
  CookieStore store = CookieStore::programStore(*env_);
  for (const Text& piece : setCookiePieces(allResponseHeaders())) {
    const Text name = textBefore(piece, "=");
    Text value = piece.substr(piece.find('=') + 1);
    value.pop_back();  // the final ";"
    if (isDeletedPiece(piece)) {
      if (ignoreDeletion == 1) continue;
      value.clear();
    } else if (ignoreDeletion == 1 && withoutLeadingSpaces(value).empty()) {
      continue;
    }
    store.setCookie(url_, name, value);
  }
}

void RequestObject::putStoreCookies(std::string_view cookies) {
  CookieStore store = CookieStore::programStore(*env_);
  for (const Text& raw : split(cookies, ";")) {
    Text piece = withoutLeadingSpaces(raw);
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    store.setCookie(url_, piece.substr(0, eq), piece.substr(eq + 1));
  }
}

void RequestObject::applyJarCookies() { setRequestHeader("Cookie", cookieJar()); }

void RequestObject::applyStoreCookies() {
  Text cookies = CookieStore::programStore(*env_).cookiesFor(url_);
  if (!cookies.empty()) setRequestHeader("Cookie", cookies);
}

void RequestObject::applyDefaultHeaders(bool bodyGiven) {
  if (!userAgentSet_) setRequestHeader("User-Agent", kDefaultUserAgent);
  if (!acceptLanguageSet_) setRequestHeader("Accept-Language", "zh-cn");
  if (!contentTypeSet_ && (isPost_ || bodyGiven)) setRequestHeader("Content-Type", kFormContentType);
}

void RequestObject::applyCookies() {
  if (cookieMode_ == 1)
    applyJarCookies();
  else if (cookieMode_ == 2)
    applyStoreCookies();
}

void RequestObject::afterSend(int ignoreDeletion) {
  if (async_ || cookieMode_ == 0) return;
  if (cookieMode_ == 1)
    updateJarFromResponse(ignoreDeletion);
  else
    updateStoreFromResponse(ignoreDeletion);
  if (followRedirects_) followRedirect(0);
}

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
  open("GET", location);
  sendText();
}

bool RequestObject::setAutoHeaders(bool on) {
  autoHeaders_ = on;
  return autoHeaders_;
}

void RequestObject::setCookieMode(int mode) {
  cookieMode_ = (mode < 0 || mode > 2) ? 0 : mode;
  if (cookieMode_ != 0)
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
    isPost_ = foldAsciiCase(method) == "post";
    userAgentSet_ = acceptLanguageSet_ = contentTypeSet_ = false;
  }
  url_ = Text(url);
  std::string lower = foldAsciiCase(left(url_, 8));
  if (url_.size() < 8 || (lower.rfind("http://", 0) != 0 && lower != "https://")) url_ = "http://" + url_;
  if (request_) request_->open(std::string(method), url_, async);
}

void RequestObject::send(std::optional<std::string> body, bool bodyGiven, int ignoreDeletion) {
  if (!request_) return;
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
  return b.substr(0, b.find('\0'));
}

Text RequestObject::responseTextProperty() const {
  const HttpResponse* r = request_ ? request_->done() : nullptr;
  return r ? decodeResponseBody(r->rawHeaders, r->body) : Text();
}

Text RequestObject::responseText() const {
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
  if (headers.empty()) return {};
  Text out;
  for (const Text& piece : setCookiePieces(headers))
    if (!isDeletedPiece(piece)) out += piece + " ";
  return left(out, static_cast<int>(out.size()) - 2);
}

Text RequestObject::receivedCookie(std::string_view name) const {
  Text headers = allResponseHeaders();
  auto valueAfter = [&](std::string_view marker) -> std::optional<Text> {
    int p = find(headers, marker, 1, true);
    if (p < 0) return std::nullopt;
    int start = p + static_cast<int>(marker.size());
    // The value ends at its ";" or, for a cookie without attributes, at the end of its line;
    // it never runs on into the next header.
    int lineEnd = find(headers, "\r\n", start);
    int semicolon = find(headers, ";", start);
    int end = semicolon;
    if (lineEnd > 0 && (end < 0 || lineEnd < end)) end = lineEnd;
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
    if (at == 1 || mid(headers, at - 2, 2) == "\r\n") {
      p = at;
      break;
    }
    from = at + 1;
  }
  if (p < 0) return {};
  int start = p + 9;
  int end = find(headers, "\r\n", start);
  if (end < 0) return {};
  Text location = trim(mid(headers, start, end - start));
  if (location.empty() || !resolve) return location;

  if (location.front() == '/') {
    auto parts = splitUrl(url_);
    if (!parts) return location;
    return parts->scheme + parts->host + ":" + std::to_string(parts->port) + location;
  }
  std::string lower = foldAsciiCase(left(location, 8));
  if (lower.rfind("http://", 0) == 0 || lower == "https://") return location;
  size_t lastSlash = url_.rfind('/');
  if (lastSlash == std::string::npos) return url_ + "/" + location;
  return url_.substr(0, lastSlash + 1) + location;
}

void RequestObject::setTimeouts(std::optional<long> resolve, std::optional<long> connect, std::optional<long> send,
                                std::optional<long> receive) {
  if (!request_) return;
  request_->resolveMs = resolve.value_or(10000);
  request_->connectMs = connect.value_or(15000);
  request_->sendMs = send.value_or(120000);
  request_->receiveMs = receive.value_or(300000);
}

void RequestObject::setProxy(std::string_view proxy, std::string_view user, std::string_view password) {
  if (!request_) return;
  request_->proxyChosen = true;
  request_->proxy = std::string(proxy);
  if (!user.empty() || !password.empty()) setCredentials(user, password, 1);
}

void RequestObject::setCredentials(std::string_view user, std::string_view password, int flags) {
  if (!request_) return;
  if (flags == 1) {
    request_->proxyUser = std::string(user);
    request_->proxyPassword = std::string(password);
  } else {
    request_->serverUser = std::string(user);
    request_->serverPassword = std::string(password);
  }
}

void RequestObject::setClientCertificate(std::string_view) {}
void RequestObject::setAutoLogonPolicy(int) {}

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

void RequestObject::setIgnoreCertErrors(bool on) { option(kOptionCertErrorFlags, on ? kIgnoreAllCertErrors : 0); }

void RequestObject::trackHeader(std::string_view name) {
  if (!autoHeaders_) return;
  std::string lower = foldAsciiCase(name);
  if (lower == "user-agent") userAgentSet_ = true;
  if (lower == "accept-language") acceptLanguageSet_ = true;
  if (lower == "content-type") contentTypeSet_ = true;
}

void RequestObject::setHeader(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  if ((cookieMode_ == 1 || cookieMode_ == 2) && foldAsciiCase(name) == "cookie") {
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
  if (cookieMode_ == 1)
    mergeIntoJar(cookies);
  else if (cookieMode_ == 2)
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

Text RequestObject::cookieJar() const {
  if (cookieMode_ != 1 || cookieJar_.size() < 4) return {};
  return cookieJar_.substr(2, cookieJar_.size() - 4);
}

Text RequestObject::cookieJar(std::string_view text) {
  if (cookieMode_ != 1) return {};
  Text jar(text);
  if (jar.rfind("; ", 0) != 0) jar = "; " + jar;
  if (jar.size() < 2 || jar.compare(jar.size() - 2, 2, "; ") != 0) {
    const char last = jar.back();
    if (last != ';') jar += ";";
    if (last != ' ') jar += " ";
  }
  cookieJar_ = jar;
  cookieJarLength_ = static_cast<int>(cookieJar_.size());
  return Text(text);
}

Text RequestObject::jarCookie(std::string_view name, bool withName) const {
  if (cookieMode_ != 1 || name.empty()) return {};
  // The whole name with its "=", so that asking for "a" never finds the cookie "ab".
  size_t p = cookieJar_.find("; " + std::string(name) + "=");
  if (p == std::string::npos) return {};
  size_t start = withName ? p + 2 : p + 2 + name.size() + 1;
  size_t end = cookieJar_.find(';', start);
  return cookieJar_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool RequestObject::mergeIntoJar(std::string_view cookies) {
  bool changed = false;
  for (const Text& raw : split(cookies, ";")) {
    Text piece = withoutLeadingSpaces(raw);
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = "; " + piece.substr(0, eq) + "=";
    size_t p = cookieJar_.find(key);
    if (p == std::string::npos) {
      cookieJar_ += piece + "; ";
      changed = true;
      continue;
    }
    size_t q = cookieJar_.find("; ", p + 2);
    if (q == std::string::npos) continue;
    cookieJar_.replace(p + 2, q - (p + 2), piece);
    changed = true;
  }
  if (changed) cookieJarLength_ = static_cast<int>(cookieJar_.size());
  return changed;
}

bool RequestObject::removeFromJar(std::string_view cookies) {
  bool changed = false;
  for (const Text& raw : split(cookies, ";")) {
    Text piece = withoutLeadingSpaces(raw);
    size_t eq = piece.find('=');
    const std::string key = "; " + (eq == std::string::npos ? piece : piece.substr(0, eq)) + "=";
    size_t p = cookieJar_.find(key);
    if (p == std::string::npos) continue;
    size_t q = cookieJar_.find("; ", p + 2);
    if (q == std::string::npos) continue;
    cookieJar_.erase(p, q - p);
    changed = true;
  }
  if (changed) cookieJarLength_ = static_cast<int>(cookieJar_.size());
  return changed;
}

void RequestObject::setRequestHeader(std::string_view name, std::string_view value) {
  if (request_) request_->setHeader(name, value);
}

}  // namespace mofa
