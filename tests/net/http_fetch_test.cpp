#include "net/http_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <list>
#include <thread>

#include "allocation_meter.h"
#include "local_http_server.h"
#include "local_https_server.h"
#include "net_test_support.h"
#include "platform/curl_http_transport.h"
#include "platform/fake_http_transport.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;

// The fixture adds nothing of its own; its tests use env(), setSetting and useTransport from
// NetTest.
class HttpFetchTest : public test::NetTest {};

// A proxy on 127.0.0.1 that opens every tunnel it is asked for (to a port of 127.0.0.1,
// whatever host the CONNECT names) and relays the bytes both ways until either side closes.
class LocalTunnelProxy {
 public:
  // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. Each
  // accepted connection is served on its own thread kept in tunnels_.
  LocalTunnelProxy() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(0);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] {
      // readable returns false only once stop_ is set, so this loop runs until destruction. A
      // failed accept4 is skipped and the loop keeps waiting.
      while (readable(listenFd_)) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) tunnels_.emplace_back([this, fd] { serve(fd); });
      }
    });
  }
  ~LocalTunnelProxy() {
    // stop_ is set first, so the accept loop and every relay loop leave within one 50 ms poll. The
    // accept thread is joined before tunnels_ is walked because it is the only thread that appends
    // to that list.
    stop_ = true;
    acceptThread_.join();
    for (auto& t : tunnels_) t.join();
    ::close(listenFd_);
  }
  LocalTunnelProxy(const LocalTunnelProxy&) = delete;
  LocalTunnelProxy& operator=(const LocalTunnelProxy&) = delete;
  // Returns host:port in the form that args.proxy takes.
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
  }
  // Waits in 50 ms slices so that stop_ is noticed. It returns true as soon as poll reports any
  // event on fd, and never gives up on a quiet socket by itself.
  bool readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void serve(int client) {
    std::string head;
    char buf[16384];
    // Reads until the blank line that ends the CONNECT head. A client that closes first, or a
    // stop, makes n zero and the socket is closed without a reply.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = readable(client) ? ::recv(client, buf, sizeof buf, 0) : 0;
      if (n <= 0) return (void)::close(client);
      head.append(buf, static_cast<size_t>(n));
    }
    // "CONNECT host:port HTTP/1.1"
    const size_t colon = head.find(':'), space = head.find(' ', colon);
    const int port = std::atoi(head.substr(colon + 1, space - colon - 1).c_str());
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(port);
    // If the target refuses the connection, no reply is sent; both sockets are closed and the
    // client sees the proxy hang up.
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const std::string accepted = "HTTP/1.1 200 Connection established\r\n\r\n";
      ::send(client, accepted.data(), accepted.size(), MSG_NOSIGNAL);
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      for (bool open = true; open && !stop_;) {
        if (::poll(p, 2, 50) <= 0) continue;
        // p[1 - i] is the opposite end, so bytes read from the client go to the server and the
        // other way round. A close (recv of 0), an error or a short send ends the tunnel.
        for (int i = 0; i < 2 && open; ++i) {
          if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
          open = n > 0 && ::send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
        }
      }
    }
    ::close(server);
    ::close(client);
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;
  std::list<std::thread> tunnels_;  // only the accepting thread adds to it
};

// These are the default lines exactly as the server must receive them; the comparisons are exact,
// so case and spacing both count.
const std::string kUa = "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
const std::string kAccept = "Accept: text/html, application/xhtml+xml, */*";
const std::string kEncoding = "Accept-Encoding: gbk, GB2312";
const std::string kLanguage = "Accept-Language: zh-cn";
const std::string kForm = "Content-Type: application/x-www-form-urlencoded";
const std::string kCache = "Cache-Control: no-cache";

// Method index 1 is POST and any other index is GET. The caller's lines come first and the
// defaults follow. A default is dropped whenever the caller's line has the same name in any case,
// with or without a space after the colon. Content-Type is added only for POST. The Cookie line
// goes last, is omitted for empty cookies, and is omitted when the caller sends its own.
TEST_F(HttpFetchTest, SendsTheDefaultHeaderLinesInOrder) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("page"); });
  struct Case {
    const char* name;
    int method;
    std::string extra;
    std::optional<std::string> cookies;
    std::vector<std::string> lines;
  } cases[] = {
      {"plain GET", 0, "", std::nullopt, {kUa, kAccept, kEncoding, kLanguage, kCache}},
      {"POST adds the form type", 1, "", std::nullopt, {kUa, kAccept, kEncoding, kLanguage, kForm, kCache}},
      {"POST keeps its own type, capitalised",
       1,
       "content-type: application/json",
       std::nullopt,
       {"Content-Type: application/json", kUa, kAccept, kEncoding, kLanguage, kCache}},
      {"any-case user agent suppresses the default",
       0,
       "user-agent: X",
       std::nullopt,
       {"user-agent: X", kAccept, kEncoding, kLanguage, kCache}},
      {"a user agent without a space after the colon is the only one",
       0,
       "User-Agent:X",
       std::nullopt,
       {"User-Agent:X", kAccept, kEncoding, kLanguage, kCache}},
      {"an upper-case content type is the only one",
       1,
       "CONTENT-TYPE: text/xml",
       std::nullopt,
       {"CONTENT-TYPE: text/xml", kUa, kAccept, kEncoding, kLanguage, kCache}},
      {"a content type without a space is the only one",
       1,
       "Content-Type:text/xml",
       std::nullopt,
       {"Content-Type:text/xml", kUa, kAccept, kEncoding, kLanguage, kCache}},
      {"empty cookies send no Cookie line", 0, "", std::string(), {kUa, kAccept, kEncoding, kLanguage, kCache}},
      {"cookies come last",
       0,
       "",
       std::string("a=1; b=2"),
       {kUa, kAccept, kEncoding, kLanguage, kCache, "Cookie: a=1; b=2"}},
      {"a Cookie line of the caller wins",
       0,
       "Cookie: own=1",
       std::string("a=1"),
       {"Cookie: own=1", kUa, kAccept, kEncoding, kLanguage, kCache}},
      {"method out of range is GET", 9, "", std::nullopt, {kUa, kAccept, kEncoding, kLanguage, kCache}},
  };
  for (auto& c : cases) {
    HttpFetchArgs args;
    args.methodIndex = c.method;
    args.extraHeaders = c.extra;
    args.cookies = c.cookies;
    // One server serves every case; lastRequest then holds the request this case just sent.
    EXPECT_EQ(httpFetch(env(), server.url("/h"), args), "page") << c.name;
    RecordedRequest got = server.lastRequest();
    EXPECT_EQ(got.callerLines(), c.lines) << c.name;
    EXPECT_EQ(got.method(), c.method == 1 ? "POST" : "GET") << c.name;
  }
}

TEST_F(HttpFetchTest, FormTravelsAsGbkBytes) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("ok"); });
  HttpFetchArgs args;
  args.methodIndex = 1;
  args.formText = G("q=中文&x=1");
  httpFetch(env(), server.url("/post"), args);
  // The form is sent byte for byte as given, and Content-Length counts those bytes.
  EXPECT_EQ(server.lastRequest().body, G("q=中文&x=1"));
  EXPECT_EQ(server.lastRequest().header("Content-Length"), std::to_string(G("q=中文&x=1").size()));
}

TEST_F(HttpFetchTest, TimeoutProxyAndCredentialsReachTheTransport) {
  auto fake = std::make_shared<FakeHttpTransport>();
  fake->setHandler([](const HttpRequest&) { return FakeHttpTransport::response(200, "OK", "", ""); });
  useTransport(fake);
  struct Case {
    int seconds;
    long ms;
  } timeouts[] = {{0, 30000}, {-5, 30000}, {10, 10000}};
  for (auto c : timeouts) {
    HttpFetchArgs args;
    args.timeoutSeconds = c.seconds;
    httpFetch(env(), "http://h.test/", args);
    EXPECT_EQ(fake->requests().back().connectTimeoutMs, c.ms) << c.seconds;
    EXPECT_EQ(fake->requests().back().receiveTimeoutMs, c.ms) << c.seconds;
  }
  HttpFetchArgs args;
  args.proxy = "p.test:8080";
  args.userName = "u";
  args.password = "";  // a user without password sends no credentials
  args.proxyUser = "pu";
  args.proxyPassword = "pp";
  httpFetch(env(), "http://h.test/", args);
  HttpRequest sent = fake->requests().back();
  // For an http address the proxy goes to the transport with an "http=" prefix. For the https
  // request below it goes as given.
  EXPECT_EQ(sent.proxy, "http=p.test:8080");
  EXPECT_EQ(sent.serverUser, "");
  EXPECT_EQ(sent.proxyUser, "pu");
  EXPECT_EQ(sent.proxyPassword, "pp");
  EXPECT_TRUE(sent.followRedirects);
  EXPECT_TRUE(sent.verifyCertificates);
  args.noRedirect = true;
  httpFetch(env(), "https://h.test/", args);
  EXPECT_EQ(fake->requests().back().proxy, "p.test:8080");
  EXPECT_FALSE(fake->requests().back().followRedirects);

  // Without a proxy argument the proxy setting applies; the time-out setting replaces 30 s.
  setSetting("network", "proxy", "set.test:3128");
  // The setting is read on each call, so this change affects the very next httpFetch.
  setSetting("network", "timeout_seconds", "7");
  httpFetch(env(), "http://h.test/");
  EXPECT_EQ(fake->requests().back().proxy, "set.test:3128");
  EXPECT_EQ(fake->requests().back().connectTimeoutMs, 7000);
}

TEST_F(HttpFetchTest, CookiesStatusAndLocationFromTheHead) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/404") return Reply{test::httpResponse(404, "Not Found", "", "missing page")};
    return Reply{
        test::httpResponse(302, "Found", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nlocation: /x", "moved")};
  });
  HttpFetchArgs args;
  // With noRedirect the 302 itself is the answer. Its body comes back as the page and the location
  // comes from a lower-case "location" header.
  args.noRedirect = true;
  EXPECT_EQ(httpFetch(env(), server.url("/c"), args), "moved");
  // Set-Cookie values are joined as name=value with "; " between them, and attributes such as path
  // are dropped.
  EXPECT_EQ(args.returnedCookies, "a=1; b=2");
  EXPECT_EQ(args.redirectLocation, "/x");
  EXPECT_EQ(args.statusText, "302 Found");
  EXPECT_EQ(args.responseBytes, "moved");
  EXPECT_EQ(args.returnedHeaders.substr(0, 23), "HTTP/1.1 302 Found\r\nSet");
  // No cookies were given, so cookies stays empty: received cookies are only reported, not merged
  // into it.
  EXPECT_FALSE(args.cookies.has_value());

  HttpFetchArgs notFound;
  // A 404 is not a failure: its body is returned and its status text filled in.
  EXPECT_EQ(httpFetch(env(), server.url("/404"), notFound), "missing page");
  EXPECT_EQ(notFound.statusText, "404 Not Found");
}

TEST_F(HttpFetchTest, ReceivedCookiesMergeIntoTheCookiesGiven) {
  LocalHttpServer server(
      [](const RecordedRequest&) { return test::ok("x", "Set-Cookie: b=3; path=/\r\nSet-Cookie: c=deleted; path=/"); });
  struct Case {
    const char* name;
    std::optional<std::string> cookies;
    bool merge;
    std::optional<std::string> cookiesAfter;
    std::string returned;
  } cases[] = {
      {"merged", std::string("a=1; b=2; c=9"), true, std::string("b=3; a=1"), "b=3; a=1"},
      {"empty cookies still merge", std::string(), true, std::string("b=3"), "b=3"},
      {"merge off", std::string("a=1"), false, std::string("a=1"), "b=3; c=deleted"},
      {"no cookies given", std::nullopt, true, std::nullopt, "b=3; c=deleted"},
  };
  for (auto& c : cases) {
    HttpFetchArgs args;
    args.cookies = c.cookies;
    args.mergeCookies = c.merge;
    httpFetch(env(), server.url(), args);
    EXPECT_EQ(args.cookies, c.cookiesAfter) << c.name;
    EXPECT_EQ(args.returnedCookies, c.returned) << c.name;
  }
}

TEST_F(HttpFetchTest, RedirectsFollowedByDefault) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/start") return Reply{test::httpResponse(301, "Moved Permanently", "Location: /end", "")};
    return test::ok("arrived");
  });
  HttpFetchArgs args;
  EXPECT_EQ(httpFetch(env(), server.url("/start"), args), "arrived");
  // After a followed redirect the status is the final hop's, and no location is reported.
  EXPECT_EQ(args.statusText, "200 OK");
  EXPECT_EQ(args.redirectLocation, "");
}

TEST_F(HttpFetchTest, QueryWithoutPathIsKept) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok(""); });
  httpFetch(env(), "http://127.0.0.1:" + std::to_string(server.port()) + "?q=1#frag");
  // A missing path becomes "/" in front of the query, and the fragment is never sent.
  EXPECT_EQ(server.lastRequest().target(), "/?q=1");
}

TEST_F(HttpFetchTest, PageIsRedecodedFromItsMetaCharset) {
  const std::string chinese = "中文";
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  } cases[] = {
      {"utf-8", "<meta charset=\"utf-8\">" + chinese, G("<meta charset=\"utf-8\">中文")},
      {"utf-8 with BOM", "\xEF\xBB\xBF<META charset=UTF-8>" + chinese, G("<META charset=UTF-8>中文")},
      {"gbk stays", G("<meta charset=gbk>中文"), G("<meta charset=gbk>中文")},
      {"gb2312 stays", G("<meta content=\"text/html; charset=gb2312\">中文"),
       G("<meta content=\"text/html; charset=gb2312\">中文")},
      {"big5", "<meta charset=big5>\xA4\xA4\xA4\xE5", G("<meta charset=big5>中文")},
      {"unknown charset keeps the GBK reading", G("<meta charset=x-nonesuch>中文"), G("<meta charset=x-nonesuch>中文")},
      {"meta beyond 1024 bytes is not seen", std::string(1100, ' ') + "<meta charset=utf-8>" + chinese,
       std::string(1100, ' ') + "<meta charset=utf-8>" + chinese},
      {"a charset in the Content-Type header alone is not used", chinese, chinese},
      {"cut at the first zero byte", G("ab") + std::string(1, '\0') + "cd", "ab"},
  };
  // The server is rebuilt for each case; its lambda holds c by reference, which stays valid for
  // that iteration.
  for (auto& c : cases) {
    LocalHttpServer server(
        [&](const RecordedRequest&) { return test::ok(c.body, "Content-Type: text/html; charset=utf-8"); });
    HttpFetchArgs args;
    EXPECT_EQ(httpFetch(env(), server.url(), args), c.expected) << c.name;
    // Whatever happens to the page text, responseBytes keeps the body exactly as received, BOM and
    // zero byte included.
    EXPECT_EQ(args.responseBytes, c.body) << c.name;
  }
}

TEST(MetaTagCharset, FindsTheCharsetNameLikeThePattern) {
  struct Case {
    const char* page;
    const char* expected;
  } cases[] = {
      {"<meta charset=\"utf-8\">", "utf-8"},
      {"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB2312\">", "GB2312"},
      {"<meta charset='big5'/>", "big5"},
      {"<meta charset=\"\">", ""},
      {"<meta\ncharset=utf-8>", ""},  // never across a line break
      {"<meta name=x>\r\n<meta charset=euc-kr>", "euc-kr"},
      {"<metacharset=utf-8>", ""},  // at least one character between
      {"<meta x charset= \"utf-8\" charset=koi8-r>", "koi8-r"},
      {"<meta charset=-x->", "x-"},
      {"<head><title>t</title></head>", ""},
  };
  // The cases show the rules: a case-insensitive meta, a quoted or bare name, and empty quotes
  // give an empty name. There must be no line break and at least one character between "meta" and
  // "charset". The last charset in the tag wins, and a leading hyphen is skipped, so "-x-" gives
  // "x-".
  for (const auto& c : cases) EXPECT_EQ(metaTagCharset(c.page), c.expected) << c.page;
}

TEST_F(HttpFetchTest, FailuresGiveTheirNumberedTexts) {
  LocalHttpServer silent([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  const auto redirectTo = [](std::string target) {
    return [target](const RecordedRequest&) {
      return Reply{"HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nSet-Cookie: hop=1\r\nContent-Length: 0\r\n\r\n"};
    };
  };
  LocalHttpServer redirectToRefused(
      redirectTo("http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/"));
  LocalHttpServer redirectToSilent(redirectTo(silent.url()));
  LocalHttpServer noStatusLine([](const RecordedRequest&) {
    return Reply{"hello there\r\n\r\n", std::string::npos, false, false, true};
  });
  struct Case {
    const char* name;
    std::string url;
    std::string extra;
    const char* status;
  } cases[] = {
      {"not http", "ftp://127.0.0.1/", "", "701 解析URL地址失败!"},
      {"no scheme", "127.0.0.1/x", "", "701 解析URL地址失败!"},
      {"no host", "http://:80/", "", "701 解析URL地址失败!"},
      {"bad port", "http://127.0.0.1:99999/", "", "701 解析URL地址失败!"},
      {"bad header line", silent.url(), "no colon", "710 设置协议头失败!"},
      {"refused", "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/", "", "711 发送请求失败!"},
      {"silent server", silent.url(), "", "712 服务器未响应!"},
      {"answer without a status line", noStatusLine.url(), "", "712 服务器未响应!"},
      {"redirect to a refused target", redirectToRefused.url(), "", "711 发送请求失败!"},
      {"redirect to a silent target", redirectToSilent.url(), "", "712 服务器未响应!"},
  };
  for (auto& c : cases) {
    HttpFetchArgs args;
    // One second bounds each silent case.
    args.timeoutSeconds = 1;
    args.extraHeaders = c.extra;
    args.returnedHeaders = "untouched";
    args.redirectLocation = "untouched";
    args.responseBytes = "untouched";
    EXPECT_EQ(httpFetch(env(), c.url, args), "") << c.name;
    EXPECT_EQ(args.statusText, G(c.status)) << c.name;
    EXPECT_EQ(args.returnedHeaders, "untouched") << c.name;
    EXPECT_EQ(args.redirectLocation, "untouched") << c.name;
    EXPECT_EQ(args.responseBytes, "untouched") << c.name;
  }
}

TEST_F(HttpFetchTest, BrokenBodyKeepsThePartAndSaysSo) {
  LocalHttpServer server([](const RecordedRequest&) {
    std::string r =
        test::httpResponse(200, "OK", "Set-Cookie: s=1; path=/\r\nLocation: /next", std::string(200000, 'a'));
    // Fewer than the announced 200000 body bytes arrive before the connection ends.
    return Reply{r, r.size() - 150000};
  });
  HttpFetchArgs args;
  Text page = httpFetch(env(), server.url(), args);
  EXPECT_GT(page.size(), 0u);
  EXPECT_LT(page.size(), 200000u);
  EXPECT_EQ(page, std::string(page.size(), 'a'));
  EXPECT_EQ(args.responseBytes, page);
  // The page is incomplete, and the status text must not claim otherwise.
  EXPECT_EQ(args.statusText, G("713 读取数据失败!"));
  // Cookies and location come from the head, which arrived whole, so they are still reported
  // beside the partial page.
  EXPECT_EQ(args.returnedCookies, "s=1");
  EXPECT_EQ(args.redirectLocation, "/next");
}

TEST_F(HttpFetchTest, CertificateThatDoesNotVerifyFailsToSend) {
  test::LocalHttpsServer server([](const httplib::Request&, httplib::Response& res) {
    res.set_content("<meta charset=utf-8>安全", "text/html");
  });
  HttpFetchArgs args;
  // Certificates are verified by default, so an unverified server fails as a send (711) with an
  // empty page.
  EXPECT_EQ(httpFetch(env(), server.url(), args), "");
  EXPECT_EQ(args.statusText, G("711 发送请求失败!"));

  // The same refusal at the end of a redirect is the target's, not a broken page.
  const std::string target = server.url();
  LocalHttpServer hop([&](const RecordedRequest&) {
    return Reply{"HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n"};
  });
  HttpFetchArgs redirected;
  redirected.returnedHeaders = "untouched";
  EXPECT_EQ(httpFetch(env(), hop.url(), redirected), "");
  EXPECT_EQ(redirected.statusText, G("711 发送请求失败!"));
  // The hop's 302 head is not reported; the failure belongs to the target.
  EXPECT_EQ(redirected.returnedHeaders, "untouched");

  // Trusting the server's own certificate file lets the same address succeed, and the utf-8 meta
  // re-decodes the page.
  useTransport(std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificateFile()}));
  HttpFetchArgs trusted;
  EXPECT_EQ(httpFetch(env(), server.url(), trusted), G("<meta charset=utf-8>安全"));
  EXPECT_EQ(trusted.statusText, "200 OK");
}

TEST_F(HttpFetchTest, ProxyRefusalReadsTheSameThroughATunnel) {
  // The proxy asks for credentials whatever it is asked: a CONNECT for an https address as
  // well as a plain GET for an http one.
  LocalHttpServer proxy([](const RecordedRequest&) {
    return Reply{
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
        "Set-Cookie: px=1; path=/\r\nLocation: /proxy-login\r\nContent-Length: 0\r\n\r\n",
        std::string::npos, false, false, true};
  });
  auto fetch = [&](const std::string& url, HttpFetchArgs& args) {
    args.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    args.timeoutSeconds = 5;
    args.cookies = "a=1";
    return httpFetch(env(), url, args);
  };
  HttpFetchArgs plain, tunnel;
  const Text plainPage = fetch("http://127.0.0.1:9/page", plain);
  const Text tunnelPage = fetch("https://127.0.0.1:9/page", tunnel);
  const auto asked = proxy.requests();
  ASSERT_EQ(asked.size(), 2u);
  // A plain http request goes to the proxy with the full address, while https asks for a tunnel.
  // Port 9 is never contacted because the proxy answers both.
  EXPECT_EQ(asked[0].requestLine, "GET http://127.0.0.1:9/page HTTP/1.1");
  EXPECT_EQ(asked[1].requestLine, "CONNECT 127.0.0.1:9 HTTP/1.1");

  EXPECT_EQ(plainPage, "");
  EXPECT_EQ(plain.statusText, "407 Proxy Authentication Required");
  EXPECT_EQ(plain.returnedHeaders.substr(0, 44), "HTTP/1.1 407 Proxy Authentication Required\r\n");
  // The proxy's px=1 comes first and the given a=1 follows, just as merging works for a server's
  // answer.
  EXPECT_EQ(plain.returnedCookies, "px=1; a=1");
  EXPECT_EQ(*plain.cookies, "px=1; a=1");
  EXPECT_EQ(plain.redirectLocation, "/proxy-login");

  // Both requests are reported the same way: the 407 is treated as the answer in either case.
  EXPECT_EQ(tunnelPage, plainPage);
  EXPECT_EQ(tunnel.statusText, plain.statusText);
  EXPECT_EQ(tunnel.returnedHeaders, plain.returnedHeaders);
  EXPECT_EQ(tunnel.returnedCookies, plain.returnedCookies);
  EXPECT_EQ(tunnel.cookies, plain.cookies);
  EXPECT_EQ(tunnel.redirectLocation, plain.redirectLocation);
  EXPECT_EQ(tunnel.responseBytes, plain.responseBytes);
}

TEST_F(HttpFetchTest, FailureAfterAnAcceptedTunnelIsTheServers) {
  // The proxy's answer to CONNECT is not the page: what fails after it is the exchange with
  // the server, and the out arguments stay as the caller passed them.
  const std::string accepted = "HTTP/1.1 200 Connection established\r\nSet-Cookie: px=1\r\nLocation: /x\r\n\r\n";
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {
      {"tunnel closed at once", Reply{accepted, std::string::npos, false, false, true}},
      {"tunnel that never carries the handshake", Reply{accepted, std::string::npos, false, true}},
  };
  for (auto& c : cases) {
    LocalHttpServer proxy([&](const RecordedRequest&) { return c.reply; });
    HttpFetchArgs args;
    args.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    args.timeoutSeconds = 1;
    // The proxy's 200 carries its own Set-Cookie and Location, yet none of it may reach these
    // fields.
    args.returnedHeaders = args.returnedCookies = args.redirectLocation = args.responseBytes = "untouched";
    EXPECT_EQ(httpFetch(env(), "https://127.0.0.1:9/page", args), "") << c.name;
    EXPECT_EQ(proxy.lastRequest().method(), "CONNECT") << c.name;
    EXPECT_EQ(args.statusText, G("711 发送请求失败!")) << c.name;
    EXPECT_EQ(args.returnedHeaders, "untouched") << c.name;
    EXPECT_EQ(args.returnedCookies, "untouched") << c.name;
    EXPECT_EQ(args.redirectLocation, "untouched") << c.name;
    EXPECT_EQ(args.responseBytes, "untouched") << c.name;
  }
}

TEST_F(HttpFetchTest, PageThroughATunnel) {
  test::LocalHttpsServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/hop") return res.set_redirect("/");
    res.set_header("Set-Cookie", "s=1; path=/");
    res.set_content("<meta charset=utf-8>安全", "text/html");
  });
  LocalTunnelProxy proxy;
  // A certificate refused behind the tunnel is the server's failure, not a broken page.
  HttpFetchArgs refused;
  refused.proxy = proxy.address();
  refused.returnedHeaders = "untouched";
  EXPECT_EQ(httpFetch(env(), server.url(), refused), "");
  EXPECT_EQ(refused.statusText, G("711 发送请求失败!"));
  EXPECT_EQ(refused.returnedHeaders, "untouched");

  useTransport(std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{server.certificateFile()}));
  HttpFetchArgs trusted;
  trusted.proxy = proxy.address();
  EXPECT_EQ(httpFetch(env(), server.url(), trusted), G("<meta charset=utf-8>安全"));
  EXPECT_EQ(trusted.statusText, "200 OK");
  EXPECT_EQ(trusted.returnedHeaders.substr(0, 17), "HTTP/1.1 200 OK\r\n");
  EXPECT_EQ(trusted.returnedCookies, "s=1");

  // Each hop of a redirect opens its own tunnel; the page is still the last hop's.
  HttpFetchArgs redirected;
  redirected.proxy = proxy.address();
  // /hop redirects to "/", so the page, status and cookie are those of the second hop.
  EXPECT_EQ(httpFetch(env(), server.url("/hop"), redirected), G("<meta charset=utf-8>安全"));
  EXPECT_EQ(redirected.statusText, "200 OK");
  EXPECT_EQ(redirected.returnedCookies, "s=1");
}

TEST_F(HttpFetchTest, FiftyMegabyteBody) {
  std::string big(50 * 1024 * 1024, 'z');
  // The zero byte at 1000 means the page text is the first 1000 bytes, while responseBytes holds
  // the whole 50 MiB.
  big[1000] = '\0';
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok(big); });
  // Past the built-in page bound: a page that large is read only when the user raised it.
  HttpFetchArgs tooLarge;
  EXPECT_EQ(httpFetch(env(), server.url(), tooLarge), "");
  // The default page bound is below 50 MiB, so reading stops and 713 comes with the too-large
  // reason.
  EXPECT_EQ(tooLarge.statusText, G("713 读取数据失败!"));
  EXPECT_EQ(tooLarge.failureReason, "服务器返回的内容过大，已停止读取");
  // Raising the bound to 64 MiB admits the same body whole.
  setSetting("network", "max_page_mb", "64");
  HttpFetchArgs args;
  Text page = httpFetch(env(), server.url(), args);
  EXPECT_EQ(page, std::string(1000, 'z'));
  EXPECT_EQ(args.responseBytes.size(), big.size());
  EXPECT_TRUE(args.responseBytes == big);
}

TEST_F(HttpFetchTest, LargePageIsHeldTwiceAtMost) {
  const size_t size = 50u * 1024 * 1024;
  struct Case {
    const char* name;
    std::string head;
  } cases[] = {
      {"page without a meta charset", "<html>"},
      {"page whose meta charset is gbk", "<meta charset=gbk>"},
  };
  for (const auto& c : cases) {
    auto fake = std::make_shared<FakeHttpTransport>();
    fake->setHandler([&](const HttpRequest&) {
      std::string body = c.head;
      // Padding to exactly 50 MiB: neither head leads to re-decoding, so the page text has the
      // same size as the body.
      body.resize(size, 'a');
      return FakeHttpTransport::response(200, "OK", "", std::move(body));
    });
    useTransport(fake);
    HttpFetchArgs args;
    test::resetAllocationPeak();
    const size_t before = test::allocationNow();
    Text page = httpFetch(env(), "http://127.0.0.1/big", args);
    const size_t peak = test::allocationPeak() - before;
    EXPECT_EQ(page.size(), size) << c.name;
    EXPECT_EQ(args.responseBytes.size(), size) << c.name;
    // The caller's bytes and the page text; a third copy would pass 3 times the size.
    EXPECT_LT(peak, size * 5 / 2) << c.name << ": " << peak / (1024 * 1024) << " MB held at most";
  }
}

}  // namespace
}  // namespace mofa
