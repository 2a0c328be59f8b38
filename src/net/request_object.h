// An object-style HTTP client: open a request, set headers, send, then read status, head
// and body. On top of a plain request it adds browser-like default headers that are sent
// unless the caller set them, an optional CookieJar kept in the object (CookieMode::Jar) or
// the persistent per-host CookieStore (CookieMode::Store), redirects that the object follows
// itself while a cookie mode is on (so every hop's cookies are seen, at most 20 hops in one
// chain), and decoding of the body as UTF-8. Addresses are read as net/url.h says for the
// request object. The translation-API client posts its signed form with one: construct,
// open("POST", address), sendText(form), status(), responseText().
//
// Contracts:
// - Certificates are verified unless setIgnoreCertErrors() asks otherwise.
// - Every request goes through the transport of the Environment the object was made with.
// - Every request has time-outs: the network time-out setting until setTimeouts() says
//   otherwise (a time-out of 0 or less also means the setting).
// - The proxy setting is used until setProxy() names another proxy or none.
// - When a request fails (unreachable host, time-out, invalid address, a body broken off),
//   status() is 0 and every response text is empty. Nothing throws.
// - A RequestObject belongs to one thread at a time. A request opened with async = true runs
//   on a worker thread of the object's own; waitForResponse() waits for it, abort() stops it,
//   and destroying the last object that shares the request stops and joins it.
// - A copy shares the underlying request (its headers, options and response) but has its own
//   address, flags and cookie jar.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "net/cookie_jar.h"
#include "platform/environment.h"
#include "text/text.h"

namespace mofa {

// Where a RequestObject keeps cookies between its requests.
enum class CookieMode {
  None,   // not at all: the caller's Cookie header is sent as it stands
  Jar,    // in the object's CookieJar, for one session
  Store,  // in the program's CookieStore, across objects and runs
};

// Whom Basic credentials are for.
enum class CredentialTarget { Server, Proxy };

class RequestObject {
 public:
  static constexpr std::string_view kDefaultUserAgent = "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2)";
  static constexpr std::string_view kFormContentType = "application/x-www-form-urlencoded";
  // Option 4 ("ignore certificate errors") is a set of flags, each forgiving one certificate
  // error. The transport can forgive an unknown issuer, a bad date and a wrong usage only all
  // together, so those three are forgiven only when all three are set; a wrong host name is
  // forgiven on its own.
  static constexpr long kIgnoreUnknownIssuer = 0x100;
  static constexpr long kIgnoreWrongUsage = 0x200;
  static constexpr long kIgnoreWrongHostName = 0x1000;
  static constexpr long kIgnoreBadDate = 0x2000;
  static constexpr long kIgnoreAllCertErrors =
      kIgnoreUnknownIssuer | kIgnoreWrongUsage | kIgnoreWrongHostName | kIgnoreBadDate;  // 0x3300
  static constexpr int kOptionCertErrorFlags = 4;
  static constexpr int kOptionEnableRedirects = 6;

  // A fresh object ready for open(): createObject() then applyDefaults(). Its requests go
  // through env's transport, with env's network settings and cookie store.
  explicit RequestObject(const Environment& env);
  RequestObject(const RequestObject& other);
  RequestObject& operator=(const RequestObject& other);
  ~RequestObject();

  // Creates a new underlying request (releasing the old one).
  void createObject();
  // Releases the underlying request; until createObject() every operation does nothing and
  // every result is empty.
  void releaseObject();
  // autoHeaders on, no cookie mode, redirects followed, certificates verified, empty jar.
  void applyDefaults();
  // Cookie mode Jar after a response: the jar takes in the response's Set-Cookie headers
  // (CookieJar::takeResponse). With ignoreDeletion 1, deletions and empty values leave the
  // jar alone.
  void updateJarFromResponse(int ignoreDeletion);
  // Cookie mode Store after a response: the store takes in the Set-Cookie headers.
  void updateStoreFromResponse(int ignoreDeletion);
  // Each name=value of cookies ("a=1; b=2") into the store for the current address.
  void putStoreCookies(std::string_view cookies);
  // The Cookie header of the next send from the jar, or from the store.
  void applyJarCookies();
  void applyStoreCookies();
  // User-Agent, Accept-Language, and (for a POST or a send with a body) Content-Type, each
  // unless the caller set it since open().
  void applyDefaultHeaders(bool bodyGiven);
  void applyCookies();
  // After a synchronous send in a cookie mode: take in the cookies, then follow a redirect.
  void afterSend(int ignoreDeletion);
  // Follows the Location of the last response with a GET, at most 20 hops in one chain.
  void followRedirect(int ignoreDeletion);
  bool setAutoHeaders(bool on = true);
  // Jar and Store switch the transport's own redirects off so the object sees every hop;
  // None gives them back when redirects are followed.
  void setCookieMode(CookieMode mode = CookieMode::Jar);
  // Back to the state of a fresh object (the jar emptied, no cookie mode).
  void reset();

  // Prepares a request. An address without "http://" or "https://" gets "http://" in front
  // (withHttpScheme).
  // Resets the header-tracking flags and the request headers; the jar and options persist.
  void open(std::string_view method, std::string_view url, bool async = false);
  void open(std::string_view url) { open("GET", url); }
  // Sends with the optional body (a text body travels as UTF-8, a byte body as it is). A
  // synchronous send returns when the response is in (or the request failed).
  void sendBytes(std::optional<Bytes> body = std::nullopt, int ignoreDeletion = 0);
  void sendText(std::optional<Text> body = std::nullopt, int ignoreDeletion = 0);
  // Waits up to timeoutSeconds for an asynchronous send; true when the response is in (or the
  // request has ended), and always true for a synchronous one.
  bool waitForResponse(int timeoutSeconds);
  // Stops an asynchronous send that is still running; its response is then empty.
  void abort();

  Bytes responseBody() const;
  // The body taken as GBK text, unconverted (cut at its first zero byte).
  Text responseBodyText() const;
  // The body decoded from the charset the response declares (UTF-8 when none).
  Text responseTextProperty() const;
  // The body decoded from UTF-8, whatever charset the response declares.
  Text responseText() const;
  int status() const;
  Text statusText() const;
  // Every header line of the response, without the status line, each ending in CR LF.
  Text allResponseHeaders() const;
  Text responseHeader(std::string_view name) const;
  // The cookies the last response set, "a=1; b=2", deleted ones left out.
  Text receivedCookies() const;
  // The value of the named cookie in the last response's Set-Cookie headers; empty if absent.
  Text receivedCookie(std::string_view name) const;
  // The Location header of the last response; with resolve, made absolute against the
  // current address (resolveLocation). Empty when there is none.
  Text locationHeader(bool resolve) const;

  // Time-outs in milliseconds; a value not given is 10000, 15000, 120000 and 300000.
  // Resolving and connecting share one budget (their sum); sending and receiving are each
  // bounded by the longer of the two.
  void setTimeouts(std::optional<long> resolve = std::nullopt, std::optional<long> connect = std::nullopt,
                   std::optional<long> send = std::nullopt, std::optional<long> receive = std::nullopt);
  // A proxy for the following requests, or none for an empty proxy; with user or password,
  // also the proxy's credentials.
  void setProxy(std::string_view proxy, std::string_view user = {}, std::string_view password = {});
  // Basic credentials for the server or the proxy.
  void setCredentials(std::string_view user, std::string_view password,
                      CredentialTarget target = CredentialTarget::Server);
  // Writes option index (when a value is given) and returns it. Option 4 is the certificate
  // error flags (kIgnoreAllCertErrors ignores every error, 0 verifies, see above), option 6
  // the transport's own redirects; other options are kept but have no effect.
  long option(int index, std::optional<long> value = std::nullopt);
  void setRedirects(bool on = true);
  void setIgnoreCertErrors(bool on = true);
  // Sets a request header (an empty value removes it), with the header tracking of
  // autoHeaders; in a cookie mode a Cookie header goes to the jar or store instead.
  void setHeader(std::string_view name, std::string_view value);
  void setHeaderToZero(std::string_view name);
  void setCookies(std::string_view cookies);
  void setUserAgent(std::string_view agent = kDefaultUserAgent);
  // The Referer header; without an argument, the current address.
  void setReferer(std::optional<Text> referer = std::nullopt);
  void setAccept(std::string_view value = "*/*");
  void setAcceptLanguage(std::string_view value = "zh-cn");
  void setContentType(std::string_view value = kFormContentType);
  void setAjaxHeader();
  void setClientIp(std::string_view address);

  // Cookie mode Jar only (otherwise empty and nothing changes): the jar's cookies "a=1; b=2";
  // with a text, the jar is replaced by it and the text is returned.
  Text cookieJar() const;
  Text cookieJar(std::string_view text);
  // The value (or name=value with withName) of the named cookie in the jar; empty if absent.
  Text jarCookie(std::string_view name, bool withName = false) const;
  // Each name=value of cookies replaces the jar's cookie of that name or is appended; true
  // when the jar changed.
  bool mergeIntoJar(std::string_view cookies);
  // Removes the jar's cookies with the names in cookies; true when the jar changed.
  bool removeFromJar(std::string_view cookies);

  // State, for the callers' and tests' eyes.
  CookieMode cookieMode() const { return cookieMode_; }
  bool followsRedirects() const { return followRedirects_; }
  const Text& url() const { return url_; }
  // The jar in its stored form: "; " then each cookie followed by "; ".
  const Text& rawJar() const { return jar_.raw(); }
  int cookieJarLength() const { return jar_.length(); }

 private:
  struct Request;
  void setRequestHeader(std::string_view name, std::string_view value);
  void send(std::optional<std::string> body, bool bodyGiven, int ignoreDeletion);
  void trackHeader(std::string_view name);

  std::shared_ptr<const Environment> env_;
  std::shared_ptr<Request> request_;
  Text url_;
  bool isPost_ = false;
  bool async_ = false;
  bool autoHeaders_ = true;
  bool userAgentSet_ = false;
  bool contentTypeSet_ = false;
  bool acceptLanguageSet_ = false;
  CookieMode cookieMode_ = CookieMode::None;
  CookieJar jar_;
  bool followRedirects_ = true;
  int redirectCount_ = 0;
};

}  // namespace mofa
