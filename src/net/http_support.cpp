/*
 * Shared helpers for building HTTP requests and reading their answers. baseRequest fills a request
 * from the settings (the address through wireUrl, time-outs, the page body bound, the proxy), and
 * callers then adjust it. responseHeaderValue, contentTypeCharset and decodeResponseBody turn a
 * raw head and body into GBK text; statusReason and headerLinesWithoutStatus split off the status
 * line; fetchFailureReason and httpStatusReason give messages for failures and error statuses.
 */
#include "net/http_support.h"

#include <algorithm>

#include "net/fetch_limits.h"
#include "platform/settings.h"
#include "text/encoding.h"
#include "text/text_search.h"

namespace mofa {
namespace {

bool isAsciiOnly(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Text cutAtZero(std::string s) {
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

// Charsets whose ASCII bytes mean ASCII, so an all-ASCII body needs no conversion.
bool isAsciiCompatible(std::string_view charset) {
  std::string c = foldAsciiCase(charset);
  return c.empty() || c == "utf-8" || c == "utf8" || c == "gbk" || c == "gb2312" || c == "gb18030" || c == "cp936" ||
         c == "iso-8859-1" || c == "us-ascii" || c == "windows-1252";
}

}  // namespace

std::string wireUrl(std::string_view url) {
  // An all-ASCII address with no blank, control byte or DEL goes out unchanged; any other is
  // converted from GBK to UTF-8 and each byte at or below 0x20 or at or above 0x7F is written as
  // %XX, so a space gives "%20". A "%" already present is kept.
  if (isAsciiOnly(url) && url.find_first_of(" \t\r\n\x7F") == std::string_view::npos) {
    bool control = std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (!control) return std::string(url);
  }
  std::string utf8 = gbkToUtf8(url);
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size() * 3);
  for (unsigned char c : utf8) {
    if (c <= 0x20 || c >= 0x7F) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

Text responseHeaderValue(std::string_view rawHeaders, std::string_view name) {
  size_t pos = 0;
  while (pos < rawHeaders.size()) {
    size_t end = rawHeaders.find("\r\n", pos);
    if (end == std::string_view::npos) end = rawHeaders.size();
    std::string_view line = rawHeaders.substr(pos, end - pos);
    pos = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // The first line whose name matches in any case wins; a missing header and an empty value both
    // give empty.
    if (equalIgnoreCase(trimBlanks(line.substr(0, colon)), name)) return Text(trimBlanks(line.substr(colon + 1)));
  }
  return {};
}

Text statusReason(std::string_view rawHeaders) {
  size_t end = rawHeaders.find("\r\n");
  std::string_view line = rawHeaders.substr(0, end);
  // "HTTP/1.1 404 Not Found" gives "Not Found"; a status line with fewer than two spaces gives
  // nothing.
  if (line.substr(0, 5) != "HTTP/") return {};
  size_t first = line.find(' ');
  if (first == std::string_view::npos) return {};
  size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return {};
  return Text(line.substr(second + 1));
}

Text headerLinesWithoutStatus(std::string_view rawHeaders) {
  if (rawHeaders.substr(0, 5) != "HTTP/") return Text(rawHeaders);
  size_t end = rawHeaders.find("\r\n");
  // A head that is only a status line without CR LF has no header lines.
  if (end == std::string_view::npos) return {};
  return Text(rawHeaders.substr(end + 2));
}

std::string contentTypeCharset(std::string_view contentType) {
  std::string folded = foldAsciiCase(contentType);
  size_t p = folded.find("charset=");
  if (p == std::string::npos) return {};
  // The position found in the folded copy is used on the original. A quoted value runs to its
  // closing quote, or to the end when unclosed; an unquoted one stops at ";", space or tab, so
  // "charset=gbk; x" gives gbk.
  std::string_view v = contentType.substr(p + 8);
  v = trimBlanks(v);
  if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
    char q = v.front();
    v.remove_prefix(1);
    size_t close = v.find(q);
    return std::string(v.substr(0, close));
  }
  size_t end = v.find_first_of("; \t");
  return std::string(trimBlanks(v.substr(0, end)));
}

Text decodeResponseBody(std::string_view rawHeaders, std::string_view body) {
  std::string charset = contentTypeCharset(responseHeaderValue(rawHeaders, "Content-Type"));
  // Without a declared charset, a UTF-16 byte-order mark picks the charset and is dropped.
  if (charset.empty()) {
    if (body.substr(0, 2) == "\xFF\xFE") {
      charset = "UTF-16LE";
      body.remove_prefix(2);
    } else if (body.substr(0, 2) == "\xFE\xFF") {
      charset = "UTF-16BE";
      body.remove_prefix(2);
    }
  }
  std::string folded = foldAsciiCase(charset);
  if ((folded.empty() || folded == "utf-8" || folded == "utf8") && body.substr(0, 3) == "\xEF\xBB\xBF")
    body.remove_prefix(3);
  // An all-ASCII body in one of these charsets is already valid GBK, so it is copied without
  // conversion.
  if (isAsciiCompatible(charset) && isAsciiOnly(body)) return cutAtZero(std::string(body));
  std::string out;
  // No charset, UTF-8, and a charset the converter refuses are all read as UTF-8.
  if (folded.empty() || folded == "utf-8" || folded == "utf8" || !convertCharset(body, charset, "GBK", out))
    out = utf8ToGbk(body);
  return cutAtZero(std::move(out));
}

long defaultTimeoutMs(const Settings& settings) { return static_cast<long>(settings.networkTimeoutSeconds()) * 1000L; }

HttpRequest baseRequest(const Settings& settings, std::string_view method, std::string_view url) {
  HttpRequest r;
  r.method = std::string(method);
  r.url = wireUrl(url);
  // The whole-request bound is twice this per-phase time-out, so 30 s per phase allows 60 s in
  // all.
  r.connectTimeoutMs = r.receiveTimeoutMs = defaultTimeoutMs(settings);
  r.totalTimeoutMs = wholeRequestTimeoutMs(settings);
  r.maxBodyBytes = pageAnswerLimit(settings);
  r.proxy = settings.proxy();
  r.followRedirects = true;
  return r;
}

std::string fetchFailureReason(const HttpResponse& r) {
  if (r.ok()) return {};
  // The most telling cause first: a bound, a time-out and a certificate say more than the
  // stage at which the exchange stopped.
  if (r.tooLarge) return "服务器返回的内容过大，已停止读取";
  if (r.timedOut) return "服务器长时间没有响应（连接超时）";
  if (r.certificateError) return "服务器的安全证书未通过验证，连接已拒绝";
  if (r.tooManyRedirects) return "服务器跳转次数过多（可能陷入了循环）";
  if (r.notAllowed) return "地址不被允许（只支持 http:// 和 https:// 地址）";
  if (r.refused) return "无法连接服务器（连接被拒绝或找不到服务器）";
  if (r.reset) return "连接被服务器中断";
  // With no cause flag set, the stage the exchange stopped at picks the message; None gives empty.
  switch (r.failure) {
    case HttpFailure::InvalidRequest:
    case HttpFailure::InvalidHeader:
      return "地址无效";
    case HttpFailure::SendFailed:
      return "无法连接服务器";
    case HttpFailure::NoResponse:
      return "服务器没有返回有效的应答";
    case HttpFailure::BodyIncomplete:
      return "数据接收不完整（连接中途断开）";
    case HttpFailure::None:
      break;
  }
  return {};
}

std::string httpStatusReason(int status) {
  const char* meaning = "";
  switch (status) {
    case 400:
      meaning = "（请求无效）";
      break;
    case 401:
    case 403:
      meaning = "（拒绝访问）";
      break;
    case 404:
    case 410:
      meaning = "（页面不存在）";
      break;
    case 429:
      meaning = "（请求过于频繁）";
      break;
    case 500:
      meaning = "（服务器内部错误）";
      break;
    case 502:
    case 503:
    case 504:
      meaning = "（服务暂时不可用）";
      break;
    default:
      break;
  }
  // 404 gives the number with a page-missing note; an unlisted status such as 418 gives the number
  // alone.
  return "服务器返回错误 " + std::to_string(status) + meaning;
}

std::string callerProxy(const Settings& settings, std::string_view proxy, bool secure) {
  if (proxy.empty()) return settings.proxy();
  // A caller's proxy is used as given for https and as "http=" plus it otherwise: "host:8080"
  // becomes "http=host:8080".
  return secure ? std::string(proxy) : "http=" + std::string(proxy);
}

Text setCookieValues(std::string_view rawHeaders) {
  Text cookies;
  for (const Text& line : split(rawHeaders, "\r\n")) {
    // Unlike setCookiePieces, the name must be exactly "Set-Cookie" before ": "; the value runs to
    // the first ";" or the line's end, trimmed, so "Set-Cookie: a=1; Path=/" and "Set-Cookie: b=2"
    // give "a=1; b=2" once the last "; " is cut.
    if (textBefore(line, ": ") != "Set-Cookie") continue;
    Text value = find(line, ";") < 0 ? replace(line, "Set-Cookie:", "", false) : textBetween(line, "Set-Cookie:", ";");
    cookies += trim(value) + "; ";
  }
  return left(cookies, static_cast<int>(cookies.size()) - 2);
}

}  // namespace mofa
