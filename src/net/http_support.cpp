#include "net/http_support.h"

#include <algorithm>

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
    if (equalIgnoreCase(trimBlanks(line.substr(0, colon)), name)) return Text(trimBlanks(line.substr(colon + 1)));
  }
  return {};
}

Text statusReason(std::string_view rawHeaders) {
  size_t end = rawHeaders.find("\r\n");
  std::string_view line = rawHeaders.substr(0, end);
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
  if (end == std::string_view::npos) return {};
  return Text(rawHeaders.substr(end + 2));
}

std::string contentTypeCharset(std::string_view contentType) {
  std::string folded = foldAsciiCase(contentType);
  size_t p = folded.find("charset=");
  if (p == std::string::npos) return {};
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
  if (isAsciiCompatible(charset) && isAsciiOnly(body)) return cutAtZero(std::string(body));
  std::string out;
  if (folded.empty() || folded == "utf-8" || folded == "utf8" || !convertCharset(body, charset, "GBK", out))
    out = utf8ToGbk(body);
  return cutAtZero(std::move(out));
}

long defaultTimeoutMs(const Settings& settings) { return static_cast<long>(settings.networkTimeoutSeconds()) * 1000L; }

HttpRequest baseRequest(const Settings& settings, std::string_view method, std::string_view url) {
  HttpRequest r;
  r.method = std::string(method);
  r.url = wireUrl(url);
  r.connectTimeoutMs = r.receiveTimeoutMs = defaultTimeoutMs(settings);
  r.proxy = settings.proxy();
  r.followRedirects = true;
  return r;
}

std::string callerProxy(const Settings& settings, std::string_view proxy, bool secure) {
  if (proxy.empty()) return settings.proxy();
  return secure ? std::string(proxy) : "http=" + std::string(proxy);
}

Text setCookieValues(std::string_view rawHeaders) {
  Text cookies;
  for (const Text& line : split(rawHeaders, "\r\n")) {
    if (textBefore(line, ": ") != "Set-Cookie") continue;
    Text value = find(line, ";") < 0 ? replace(line, "Set-Cookie:", "", false) : textBetween(line, "Set-Cookie:", ";");
    cookies += trim(value) + "; ";
  }
  return left(cookies, static_cast<int>(cookies.size()) - 2);
}

}  // namespace mofa
