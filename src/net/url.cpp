#include "net/url.h"

#include "text/text_search.h"

namespace mofa {
namespace {

// The integer value of s's leading digits after optional spaces and a sign; 0 without
// digits and for a value beyond 32 bits.
int leadingInteger(std::string_view s) {
  long long v = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 0x7FFFFFFF) return 0;
  }
  return static_cast<int>(negative ? -v : v);
}

bool isPortNumber(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  const int port = leadingInteger(s);
  return port >= 1 && port <= 65535;
}

// A target as a request path: "/" for none, and a "/" in front of a bare query or fragment.
Text targetPath(std::string_view target) {
  if (!target.empty() && target.front() == '/') return Text(target);
  return "/" + Text(target);
}

// Where the link requests read an address from (see urlHost in the header).
std::string_view linkAddress(std::string_view address) {
  if (urlScheme(address) == UrlScheme::Https) return address;
  const int p = find(address, "http://", 1, true);
  return p < 0 ? address : address.substr(static_cast<size_t>(p - 1));
}

// The longest port redirectOrigin reads: its ":" stands at most seven bytes before the path.
constexpr size_t kLongestRedirectPort = 6;

}  // namespace

UrlScheme urlScheme(std::string_view address) {
  if (equalIgnoreCase(address.substr(0, 8), "https://")) return UrlScheme::Https;
  if (equalIgnoreCase(address.substr(0, 7), "http://")) return UrlScheme::Http;
  return UrlScheme::None;
}

Url parseUrl(std::string_view address) {
  Url u;
  u.scheme = urlScheme(address);
  const size_t start = u.scheme == UrlScheme::Https ? 8 : u.scheme == UrlScheme::Http ? 7 : 0;
  u.schemeText = address.substr(0, start);
  std::string_view rest = address.substr(start);
  // "/", "?" and "#" are below 0x40, so they are never the second byte of a GBK character.
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (end != std::string_view::npos) u.target = rest.substr(end);
  // "@" and "]" can be the second byte of a GBK character: look for them character by
  // character.
  size_t at = std::string_view::npos, colon = std::string_view::npos, bracket = std::string_view::npos;
  for (size_t i = 0; i < authority.size(); i += gbkCharLength(authority, i)) {
    if (authority[i] == '@') at = i;
    if (authority[i] == ']') bracket = i;
    if (authority[i] == ':') colon = i;
  }
  if (at != std::string_view::npos) {
    u.userInfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    colon = (colon != std::string_view::npos && colon > at) ? colon - at - 1 : std::string_view::npos;
    bracket = (bracket != std::string_view::npos && bracket > at) ? bracket - at - 1 : std::string_view::npos;
  }
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    u.host = authority.substr(0, colon);
    u.hasPort = true;
    u.port = authority.substr(colon + 1);
  } else {
    u.host = authority;
  }
  return u;
}

int defaultPort(UrlScheme scheme) { return scheme == UrlScheme::Https ? 443 : 80; }

std::optional<std::string> fetchRequestUrl(std::string_view address) {
  const Url u = parseUrl(address);
  if (u.scheme == UrlScheme::None || u.host.empty()) return std::nullopt;
  if (!u.port.empty() && !isPortNumber(u.port)) return std::nullopt;
  std::string out;
  out.reserve(address.size() + 1);
  out += u.schemeText;
  out += u.host;
  if (!u.port.empty()) {
    out += ':';
    out += u.port;
  }
  // The fragment never goes to the server.
  out += targetPath(u.target.substr(0, u.target.find('#')));
  return out;
}

Text urlHost(std::string_view url, bool keepPort) {
  const Url u = parseUrl(linkAddress(url));
  Text host(u.host);
  if (keepPort && u.hasPort) {
    host += ':';
    host += u.port;
  }
  return foldAsciiCase(host);
}

int urlPort(std::string_view url) {
  const Url u = parseUrl(linkAddress(url));
  return u.hasPort ? leadingInteger(u.port) : defaultPort(u.scheme);
}

Text urlPath(std::string_view url) { return targetPath(parseUrl(linkAddress(url)).target); }

std::optional<std::string> linkRequestUrl(std::string_view url) {
  const Url u = parseUrl(linkAddress(url));
  if (u.host.empty()) return std::nullopt;
  std::string out = u.secure() ? "https://" : "http://";
  out += foldAsciiCase(u.host);
  out += ':';
  out += std::to_string(u.hasPort ? leadingInteger(u.port) : defaultPort(u.scheme));
  out += targetPath(u.target);
  return out;
}

Text withHttpScheme(std::string_view address) {
  if (address.size() < 8 || !hasHttpScheme(address)) return "http://" + Text(address);
  return Text(address);
}

Text redirectOrigin(std::string_view address) {
  const Url u = parseUrl(address);
  Text origin = u.secure() ? "https://" : "http://";
  origin += u.host;
  int port = defaultPort(u.scheme);
  if (u.hasPort && u.port.size() <= kLongestRedirectPort) {
    port = leadingInteger(u.port);
    if (port < 11) port = 80;
  } else if (u.hasPort) {
    origin += ':';
    origin += u.port;
  }
  origin += ':';
  origin += std::to_string(port);
  return origin;
}

Text resolveLocation(std::string_view current, std::string_view location) {
  if (location.empty()) return {};
  if (location.front() == '/') return current.empty() ? Text(location) : redirectOrigin(current) + Text(location);
  if (hasHttpScheme(location)) return Text(location);
  const size_t lastSlash = current.rfind('/');
  if (lastSlash == std::string_view::npos) return Text(current) + "/" + Text(location);
  return Text(current.substr(0, lastSlash + 1)) + Text(location);
}

}  // namespace mofa
