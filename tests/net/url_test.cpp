// The one address parser and the rule each request operation applies on top of it. The
// tables name each case; the wire tests of the operations themselves are in their own files.
#include "net/url.h"

#include <gtest/gtest.h>

#include "net/http_method.h"

namespace mofa {
namespace {

TEST(ParseUrl, SplitsAnAddressIntoItsParts) {
  struct Case {
    const char* name;
    std::string address;
    UrlScheme scheme;
    const char* userInfo;
    std::string host;
    bool hasPort;
    const char* port;
    const char* target;
  } cases[] = {
      {"plain", "http://h.test/a?b#c", UrlScheme::Http, "", "h.test", false, "", "/a?b#c"},
      {"scheme in capitals", "HTTPS://H.test:8443", UrlScheme::Https, "", "H.test", true, "8443", ""},
      {"query right after the host", "http://h.test?q=1", UrlScheme::Http, "", "h.test", false, "", "?q=1"},
      {"fragment right after the host", "http://h.test#top", UrlScheme::Http, "", "h.test", false, "", "#top"},
      {"user and password", "http://u:p@h.test:81/x", UrlScheme::Http, "u:p", "h.test", true, "81", "/x"},
      {"empty port", "http://h.test:/x", UrlScheme::Http, "", "h.test", true, "", "/x"},
      {"IPv6 host", "http://[::1]:8080/x", UrlScheme::Http, "", "[::1]", true, "8080", "/x"},
      {"IPv6 host without port", "http://[::1]/x", UrlScheme::Http, "", "[::1]", false, "", "/x"},
      {"no scheme", "example.com:8/x", UrlScheme::None, "", "example.com", true, "8", "/x"},
      {"another scheme is no scheme", "ftp://h.test/x", UrlScheme::None, "", "ftp", true, "", "//h.test/x"},
      {"empty", "", UrlScheme::None, "", "", false, "", ""},
      // 0x40 ("@") as the second byte of a GBK character is not a user-name separator.
      {"GBK host", "http://\x81\x40.cn/x", UrlScheme::Http, "", "\x81\x40.cn", false, "", "/x"},
  };
  // Comparing a const char* field against a std::string member goes through operator==, so the
  // text is compared, not the pointers.
  for (const auto& c : cases) {
    const Url u = parseUrl(c.address);
    EXPECT_EQ(u.scheme, c.scheme) << c.name;
    EXPECT_EQ(u.userInfo, c.userInfo) << c.name;
    EXPECT_EQ(u.host, c.host) << c.name;
    EXPECT_EQ(u.hasPort, c.hasPort) << c.name;
    EXPECT_EQ(u.port, c.port) << c.name;
    EXPECT_EQ(u.target, c.target) << c.name;
  }
}

// fetchRequestUrl rebuilds the address it sends. The scheme, host and port keep their spelling,
// and the user info and fragment are dropped. An empty port is left out, and an empty target
// becomes "/" in front of any query. It gives nullopt unless the address is absolute http or
// https, has a host, and has a port of 1 to 65535 written in at most five digits; "000080" is
// refused even though its value is 80.
TEST(FetchRequestUrl, AcceptsAbsoluteHttpAddressesOnly) {
  struct Case {
    const char* name;
    std::string address;
    std::optional<std::string> sent;  // none: the fetch's 701
  } cases[] = {
      {"plain", "http://h.test/a/b?q=1", "http://h.test/a/b?q=1"},
      {"scheme and host keep their case", "HTTP://H.Test/X", "HTTP://H.Test/X"},
      {"port kept", "https://h.test:8443/x", "https://h.test:8443/x"},
      {"nothing after the host", "http://h.test", "http://h.test/"},
      {"query without a path keeps its query", "http://h.test?q=1#frag", "http://h.test/?q=1"},
      {"fragment dropped", "http://h.test/a#frag", "http://h.test/a"},
      {"user and password dropped", "http://u:p@h.test/a", "http://h.test/a"},
      {"empty port", "http://h.test:/a", "http://h.test/a"},
      {"highest port", "http://h.test:65535/", "http://h.test:65535/"},
      {"IPv6 host", "http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"GBK host", "http://\x81\x40.cn/x", "http://\x81\x40.cn/x"},
      {"another scheme", "ftp://h.test/", std::nullopt},
      {"no scheme", "h.test/x", std::nullopt},
      {"no host", "http://:80/", std::nullopt},
      {"only the scheme", "https://", std::nullopt},
      {"port 0", "http://h.test:0/", std::nullopt},
      {"port beyond 65535", "http://h.test:99999/", std::nullopt},
      {"port of six digits", "http://h.test:000080/", std::nullopt},
      {"port not a number", "http://h.test:8a/", std::nullopt},
  };
  // An optional that holds a value compared against nullopt fails with both sides printed, so an
  // address accepted by mistake shows what would have been sent.
  for (const auto& c : cases) EXPECT_EQ(fetchRequestUrl(c.address), c.sent) << c.name;
}

// urlHost lowercases the host, and with true it appends the port text exactly as written, even
// when that text is empty or not a number. urlPort fills in 80 or 443 from the scheme only when no
// ":" follows the host. An empty or non-numeric port gives 0, so "h.test:abc" gives 0, not 80.
// urlPath keeps the query and is "/" when nothing follows the host.
TEST(LinkRequestUrls, SplitLikeTheLinkParserNeedsIt) {
  struct Case {
    const char* url;
    const char* host;
    const char* hostWithPort;
    int port;
    const char* path;
  } cases[] = {
      {"HTTP://WwW.Example.COM:8080/a/b?q=1", "www.example.com", "www.example.com:8080", 8080, "/a/b?q=1"},
      {"example.com/x", "example.com", "example.com", 80, "/x"},
      {"http://example.com", "example.com", "example.com", 80, "/"},
      {"https://secure.test", "secure.test", "secure.test", 443, "/"},
      {"https://secure.test/P/Q", "secure.test", "secure.test", 443, "/P/Q"},
      {"http://127.0.0.1:9/", "127.0.0.1", "127.0.0.1:9", 9, "/"},
      {"HTTPS://Secure.Test:444/", "secure.test", "secure.test:444", 444, "/"},
      // A link copied with words in front of it is read from its "http://".
      {"see http://Video.test/v/1", "video.test", "video.test", 80, "/v/1"},
      {"http://h.test:abc/", "h.test", "h.test:abc", 0, "/"},
      {"http://h.test:/", "h.test", "h.test:", 0, "/"},
      {"http://h.test?q=1", "h.test", "h.test", 80, "/?q=1"},
      {"http://u:p@h.test:81/x", "h.test", "h.test:81", 81, "/x"},
      {"", "", "", 80, "/"},
  };
  // The rows carry no name, so the url itself labels each failure, and all four readings are
  // checked on the same text.
  for (const auto& c : cases) {
    EXPECT_EQ(urlHost(c.url), c.host) << c.url;
    EXPECT_EQ(urlHost(c.url, true), c.hostWithPort) << c.url;
    EXPECT_EQ(urlPort(c.url), c.port) << c.url;
    EXPECT_EQ(urlPath(c.url), c.path) << c.url;
  }
}

TEST(LinkRequestUrls, WhatTheLinkRequestSends) {
  struct Case {
    const char* url;
    std::optional<std::string> sent;
  } cases[] = {
      {"http://h.test/a", "http://h.test:80/a"},
      {"https://h.test/a", "https://h.test:443/a"},
      {"H.Test:8080/A?B", "http://h.test:8080/A?B"},
      {"see http://v.test/1", "http://v.test:80/1"},
      {"http:///x", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(linkRequestUrl(c.url), c.sent) << c.url;
}

TEST(RequestObjectUrls, AnAddressWithoutSchemeIsOpenedAsHttp) {
  struct Case {
    const char* given;
    const char* opened;
  } cases[] = {
      {"api.test/x", "http://api.test/x"},
      {"HTTPS://api.test/x", "HTTPS://api.test/x"},
      {"Http://a.test", "Http://a.test"},
      {"a.b", "http://a.b"},
      {"https://", "https://"},
      {"http://", "http://http://"},  // a bare scheme names no host
      {"ftp://f.test/", "http://ftp://f.test/"},
  };
  for (const auto& c : cases) EXPECT_EQ(withHttpScheme(c.given), c.opened) << c.given;
}

// A location starting with "/" keeps the current scheme and host. The current port is kept only
// when it reads as a number of 11 or more, with no upper bound, so 11 and 123456 survive. A port
// of 10, 5, "abc" or empty is written as 80, even under https. 443 is filled in only for https
// with no port. A ":" more than seven bytes before the path is not a port, so "h.test:1234567"
// stays as the host and ":80" follows it. A relative location replaces the text after the last
// "/", and an absolute http(s) location replaces the whole address.
TEST(RequestObjectUrls, RedirectLocationsResolveAgainstTheOpenedAddress) {
  struct Case {
    const char* name;
    const char* current;
    const char* location;
    const char* resolved;
  } cases[] = {
      {"secure, no port", "https://secure.test/a/b", "/x", "https://secure.test:443/x"},
      {"port written", "http://h.test:8080/a/b", "/x", "http://h.test:8080/x"},
      {"short host", "http://a.cn/p", "/x", "http://a.cn:80/x"},
      {"port below 11", "http://h.test:5/p", "/x", "http://h.test:80/x"},
      {"port 10", "https://h.test:10/p", "/x", "https://h.test:80/x"},
      {"port 11", "http://h.test:11/p", "/x", "http://h.test:11/x"},
      {"port not a number", "https://h.test:abc/p", "/x", "https://h.test:80/x"},
      {"empty port", "https://h.test:/p", "/x", "https://h.test:80/x"},
      {"six-character port", "http://h.test:123456/p", "/x", "http://h.test:123456/x"},
      // A port's ":" stands at most seven bytes before the path.
      {"seven-character port stays with the host", "http://h.test:1234567/p", "/x", "http://h.test:1234567:80/x"},
      {"no path", "http://h.test", "/x", "http://h.test:80/x"},
      {"relative", "http://h.test/a/b", "c.html", "http://h.test/a/c.html"},
      {"relative to a directory", "http://h.test/a/", "c.html", "http://h.test/a/c.html"},
      {"absolute", "http://h.test/a/b", "HTTPS://other.test/", "HTTPS://other.test/"},
      {"another scheme is relative", "http://h.test/a/b", "ftp://f.test/", "http://h.test/a/ftp://f.test/"},
      {"empty location", "http://h.test/a", "", ""},
      {"no current address", "", "/x", "/x"},
      {"current address without a slash", "h.test", "c.html", "h.test/c.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveLocation(c.current, c.location), c.resolved) << c.name;
}

// httpMethodFromIndex follows the order of the table for 0 to 7 and maps any other index, negative
// or too large, to GET. The last two checks cover httpMethodIndex and a round trip through both
// functions.
TEST(HttpMethod, NumberedInTheFetchOrderWithGetForAnyOther) {
  struct Case {
    int index;
    const char* name;
  } cases[] = {{-1, "GET"},    {0, "GET"},    {1, "POST"},  {2, "HEAD"},    {3, "PUT"},
               {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"}};
  for (const auto& c : cases) EXPECT_EQ(httpMethodName(httpMethodFromIndex(c.index)), c.name) << c.index;
  EXPECT_EQ(httpMethodIndex(HttpMethod::Put), 3);
  EXPECT_EQ(httpMethodFromIndex(httpMethodIndex(HttpMethod::Connect)), HttpMethod::Connect);
}

}  // namespace
}  // namespace mofa
