/*
 * Runs CurlHttpTransport against local servers and checks two sides of each exchange: the
 * HttpResponse fields the transport fills and the request the server recorded byte for byte. Most
 * tests build a LocalHttpServer whose handler returns a Reply, perform one or more requests made
 * by get(), then compare the recorded request line, header lines and body. Failure tests choose
 * Reply flags that make the server stay silent, reset or stall, and check failure, timedOut and
 * the partial body. A table test covers proxyForScheme, and the last test uses LocalHttpsServer
 * for certificate checks.
 */
#include "platform/curl_http_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "local_http_server.h"
#include "local_https_server.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;

// Both time-outs are 2000 ms, so a case that hangs ends within seconds.
HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.connectTimeoutMs = r.receiveTimeoutMs = 2000;
  return r;
}

TEST(CurlHttpTransport, SendsOnlyTheCallersHeaderLinesInOrder) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("x"); });
  CurlHttpTransport t;
  HttpRequest r = get(server.url("/p?q=1"));
  r.method = "POST";
  // The blank line between X-Empty and Cookie is expected to be dropped, while X-Empty with no
  // value is kept; callerLines leaves out Host and Content-Length, so only the caller's lines are
  // compared.
  r.headers = "Z-Last: 1\r\nA-First: 2\r\nX-Empty:\r\n\r\nCookie: a=1; b=2\r\n";
  // The pointer-and-length constructor keeps the zero byte, which building from the literal alone
  // would cut off.
  r.body = std::string("k=\xD6\xD0\0z", 6);  // GBK bytes and a zero byte travel unchanged
  HttpResponse resp = t.perform(r);
  ASSERT_TRUE(resp.ok()) << resp.errorDetail;
  RecordedRequest got = server.lastRequest();
  EXPECT_EQ(got.requestLine, "POST /p?q=1 HTTP/1.1");
  EXPECT_EQ(got.callerLines(), (std::vector<std::string>{"Z-Last: 1", "A-First: 2", "X-Empty:", "Cookie: a=1; b=2"}));
  // Six counts the zero byte and the z after it, so the body was not cut at the zero.
  EXPECT_EQ(got.header("Content-Length"), "6");
  EXPECT_EQ(got.body, r.body);
}

TEST(CurlHttpTransport, MethodsAndBodies) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("body"); });
  CurlHttpTransport t;
  // In the table, POST with an empty body and sendBody true must send Content-Length 0, the
  // bodiless rows none, and the last GET row shows a non-empty body going out with Content-Length
  // 1 even though sendBody is false.
  struct Case {
    const char* method;
    std::string body;
    bool sendBody;
    const char* contentLength;  // "" when none must be sent
  } cases[] = {
      {"GET", "", false, ""},    {"POST", "", true, "0"},    {"PUT", "abc", true, "3"},
      {"DELETE", "", false, ""}, {"OPTIONS", "", false, ""}, {"GET", "q", false, "1"},
  };
  for (const auto& c : cases) {
    HttpRequest r = get(server.url("/m"));
    r.method = c.method;
    r.body = c.body;
    r.sendBody = c.sendBody;
    HttpResponse resp = t.perform(r);
    ASSERT_TRUE(resp.ok()) << c.method << " " << resp.errorDetail;
    RecordedRequest got = server.lastRequest();
    EXPECT_EQ(got.method(), c.method);
    EXPECT_EQ(got.header("Content-Length"), c.contentLength) << c.method;
    EXPECT_EQ(got.body, c.body) << c.method;
    EXPECT_EQ(resp.body, "body") << c.method;
  }
  // HEAD is checked apart from the table: the handler still answers with a four-byte body and its
  // Content-Length, yet the response body must be empty.
  HttpRequest head = get(server.url("/h"));
  head.method = "HEAD";
  HttpResponse resp = t.perform(head);
  EXPECT_TRUE(resp.ok());
  EXPECT_EQ(server.lastRequest().method(), "HEAD");
  EXPECT_EQ(resp.body, "");
}

TEST(CurlHttpTransport, HeadHasStatusLineFirstAndCrLfLines) {
  // A server that ends its lines with bare LF still gives a head with CR LF line breaks.
  LocalHttpServer server([](const RecordedRequest&) {
    // The raw bytes are written by hand because httpResponse always uses CR LF.
    return Reply{
        "HTTP/1.1 203 Non-Authoritative Information\nX-A: 1\nSet-Cookie: s=1; path=/\nContent-Length: 2\n\nhi"};
  });
  HttpResponse resp = CurlHttpTransport().perform(get(server.url()));
  ASSERT_TRUE(resp.ok());
  EXPECT_EQ(resp.status, 203);
  // Each line is expected rewritten with CR LF, order and reason phrase kept, and the head ends
  // with its blank line.
  EXPECT_EQ(
      resp.rawHeaders,
      "HTTP/1.1 203 Non-Authoritative Information\r\nX-A: 1\r\nSet-Cookie: s=1; path=/\r\nContent-Length: 2\r\n\r\n");
  EXPECT_EQ(resp.body, "hi");
}

TEST(CurlHttpTransport, InvalidHeaderLinesAndAddressesAreRefused) {
  CurlHttpTransport t;
  // Port 1 has no server; the expected result is InvalidHeader, not a connection failure. The
  // third string slips one bare LF between CR LF lines.
  for (const char* headers : {"no colon here", ": no name", "A: 1\r\nB: 2\nC: 3"}) {
    HttpRequest r = get("http://127.0.0.1:1/");
    r.headers = headers;
    EXPECT_EQ(t.perform(r).failure, HttpFailure::InvalidHeader) << headers;
  }
  // A wrong scheme, a missing scheme and a space in the path are each expected to give
  // InvalidRequest.
  for (const char* url : {"ftp://127.0.0.1/", "127.0.0.1/x", "http://127.0.0.1/a b"}) {
    EXPECT_EQ(t.perform(get(url)).failure, HttpFailure::InvalidRequest) << url;
  }
}

TEST(CurlHttpTransport, RedirectsFollowedOrReturned) {
  LocalHttpServer server([](const RecordedRequest& q) {
    // Only /a redirects; every other target, /b included, gets 200 with X-Hop: b.
    if (q.target() == "/a") return Reply{test::httpResponse(302, "Found", "Location: /b\r\nX-Hop: a", "moved")};
    return test::ok("final", "X-Hop: b");
  });
  CurlHttpTransport t;
  HttpRequest r = get(server.url("/a"));
  // followRedirects is still off, so the 302 and its own body come back as the response.
  HttpResponse stay = t.perform(r);
  EXPECT_EQ(stay.status, 302);
  EXPECT_EQ(stay.body, "moved");
  r.followRedirects = true;
  HttpResponse moved = t.perform(r);
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "final");
  // Only the final hop's head is reported.
  EXPECT_EQ(moved.rawHeaders.find("X-Hop: a"), std::string::npos);
  EXPECT_NE(moved.rawHeaders.find("X-Hop: b"), std::string::npos);
}

TEST(CurlHttpTransport, TooManyRedirectsIsNoResponse) {
  // Every request is answered with a 302 to /again, so the chain never ends on its own.
  LocalHttpServer server(
      [](const RecordedRequest&) { return Reply{test::httpResponse(302, "Found", "Location: /again", "")}; });
  HttpRequest r = get(server.url("/"));
  r.followRedirects = true;
  r.maxRedirects = 3;
  HttpResponse resp = CurlHttpTransport().perform(r);
  EXPECT_EQ(resp.failure, HttpFailure::NoResponse);
  EXPECT_EQ(resp.status, 0);
  // With maxRedirects 3 the server sees the first request and three followed redirects, 4 in all,
  // before the transport gives up without a status.
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(CurlHttpTransport, FailuresSayHowFarTheRequestGot) {
  // Positional fields are bytes, resetAfter, silent; silent makes the server hold the connection
  // without answering.
  LocalHttpServer silent([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  LocalHttpServer reset([](const RecordedRequest&) {
    std::string r = test::httpResponse(200, "OK", "", std::string(100000, 'x'));
    // The reply is the head plus 100000 body bytes; resetAfter is its size less 60000, so the head
    // and 40000 body bytes go out before the reset.
    return Reply{r, r.size() - 60000};
  });
  LocalHttpServer stall([](const RecordedRequest&) {
    // Content-Length says 10 but only abc follows; the fourth field sets stallAfter, so the
    // connection then stays open and silent.
    return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", std::string::npos, false, true};
  });
  CurlHttpTransport t;
  HttpRequest r = get(silent.url());
  r.receiveTimeoutMs = 1000;
  HttpResponse resp = t.perform(r);
  EXPECT_EQ(resp.failure, HttpFailure::NoResponse);
  EXPECT_TRUE(resp.timedOut);
  EXPECT_EQ(resp.status, 0);
  EXPECT_EQ(resp.rawHeaders, "");

  // refusedPort binds a port and closes it without listening, so the connect is refused at once
  // rather than timing out.
  resp = t.perform(get("http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/"));
  EXPECT_EQ(resp.failure, HttpFailure::SendFailed);
  EXPECT_FALSE(resp.timedOut);

  resp = t.perform(get(reset.url()));
  // The head arrived, so status is 200 and the partial body is kept; it must be all x, so no head
  // bytes leaked into it.
  EXPECT_EQ(resp.failure, HttpFailure::BodyIncomplete);
  EXPECT_EQ(resp.status, 200);
  EXPECT_GT(resp.body.size(), 0u);
  EXPECT_LT(resp.body.size(), 100000u);
  EXPECT_EQ(resp.body, std::string(resp.body.size(), 'x'));

  r = get(stall.url());
  r.receiveTimeoutMs = 1000;
  resp = t.perform(r);
  // Three of ten body bytes arrived before the time-out, which gives BodyIncomplete with timedOut
  // rather than NoResponse.
  EXPECT_EQ(resp.failure, HttpFailure::BodyIncomplete);
  EXPECT_TRUE(resp.timedOut);
  EXPECT_EQ(resp.body, "abc");
}

TEST(CurlHttpTransport, CancelFlagStopsAWaitingRequest) {
  LocalHttpServer silent([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  std::atomic<bool> cancel{false};
  HttpRequest r = get(silent.url());
  r.receiveTimeoutMs = 60000;  // only the flag can end it within the test's patience
  r.cancel = &cancel;
  // The flag is set only once the server has recorded the request, so the cancel lands while the
  // transport waits for the answer.
  std::thread stopper([&] {
    while (silent.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel = true;
  });
  HttpResponse resp = CurlHttpTransport().perform(r);
  stopper.join();
  EXPECT_TRUE(resp.cancelled);
  // Cancelling before any head arrives still reports NoResponse; cancelled is what tells it apart
  // from a time-out.
  EXPECT_EQ(resp.failure, HttpFailure::NoResponse);
}

TEST(CurlHttpTransport, RepeatedRequestsReuseTheConnection) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("same"); });
  CurlHttpTransport t;
  // One transport serves all five requests; connections() counts accepts, so 1 means the
  // connection was kept alive and reused.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(t.perform(get(server.url("/" + std::to_string(i)))).ok());
  EXPECT_EQ(server.requests().size(), 5u);
  EXPECT_EQ(server.connections(), 1);
}

// A request that goes out on a kept-alive connection keeps every bound of its own, and a
// connection the server has dropped, or one a failed request left behind, never costs the
// next request its answer.
TEST(CurlHttpTransport, AReusedConnectionKeepsTheRequestsBounds) {
  struct Case {
    const char* name;
    Reply second;          // the answer to the second request, on the first one's connection
    bool secondOk;         // whether the second request succeeds
    bool timedOut;         // whether it fails by its receive time-out
    bool tooLarge;         // whether it fails by its size bound
    int connectionsAfter;  // connections the server saw once the third request is answered
  } cases[] = {
      {"server closed it after answering, unannounced",
       Reply{test::httpResponse(200, "OK", "", "two"), std::string::npos, false, false, true}, true, false, false, 2},
      {"silent on the kept connection", Reply{"", std::string::npos, true}, false, true, false, 2},
      {"answer past the size bound", test::ok(std::string(5000, 'x')), false, false, true, 2},
  };
  // Each case gets a fresh server and transport. The first request opens connection 1, the second
  // is answered on it as the case says, and the third must succeed on a second connection after
  // the server closed the first, holds it silent, or left a 5000-byte body unread on it.
  for (const Case& c : cases) {
    std::atomic<int> count{0};
    // count is shared with the server's connection threads by reference, hence atomic; it numbers
    // requests in arrival order.
    LocalHttpServer server([&](const RecordedRequest&) {
      const int n = ++count;
      if (n == 1) return test::ok("one");
      if (n == 2) return c.second;
      return test::ok("three");
    });
    CurlHttpTransport t;
    HttpRequest r = get(server.url("/"));
    r.receiveTimeoutMs = 1000;
    // 1000 bytes lies between the 3-byte ordinary answers and the 5000-byte one of the last case.
    r.maxBodyBytes = 1000;
    ASSERT_TRUE(t.perform(r).ok()) << c.name;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse second = t.perform(r);
    // Ten seconds catches a second request left waiting on the stale connection instead of ending
    // by its own 1000 ms time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
    EXPECT_EQ(second.ok(), c.secondOk) << c.name << ": " << second.errorDetail;
    EXPECT_EQ(second.timedOut, c.timedOut) << c.name;
    EXPECT_EQ(second.tooLarge, c.tooLarge) << c.name;
    if (c.secondOk) {
      EXPECT_EQ(second.body, "two") << c.name;
    }
    const HttpResponse third = t.perform(r);
    ASSERT_TRUE(third.ok()) << c.name << ": " << third.errorDetail;
    EXPECT_EQ(third.body, "three") << c.name;
    EXPECT_EQ(server.connections(), c.connectionsAfter) << c.name;
  }
}

TEST(CurlHttpTransport, LargeBodyArrivesWhole) {
  // A varying byte pattern rather than one repeated value, so a dropped or misplaced chunk is
  // likely to make the comparison fail.
  std::string big(50 * 1024 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 7);
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok(big); });
  HttpResponse resp = CurlHttpTransport().perform(get(server.url()));
  ASSERT_TRUE(resp.ok()) << resp.errorDetail;
  // EXPECT_TRUE on == avoids gtest printing both 50 MiB strings when they differ.
  EXPECT_TRUE(resp.body == big);
}

TEST(CurlHttpTransport, BasicCredentialsForServerAndProxy) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok("x"); });
  HttpRequest r = get(server.url());
  r.serverUser = "user";
  r.serverPassword = "pass";
  ASSERT_TRUE(CurlHttpTransport().perform(r).ok());
  // The expected value is the Basic form of serverUser and serverPassword joined by a colon.
  EXPECT_EQ(server.lastRequest().header("Authorization"), "Basic dXNlcjpwYXNz");

  // The same server acts as the proxy: the request line then carries the whole address.
  HttpRequest viaProxy = get("http://target.invalid/path?x=1");
  // target.invalid is never reached: the request goes to the proxy, here the same local server,
  // which answers x to everything.
  viaProxy.proxy = "127.0.0.1:" + std::to_string(server.port());
  viaProxy.proxyUser = "pu";
  viaProxy.proxyPassword = "pp";
  ASSERT_TRUE(CurlHttpTransport().perform(viaProxy).ok());
  // A request through an HTTP proxy carries the absolute-form target on its request line.
  EXPECT_EQ(server.lastRequest().requestLine, "GET http://target.invalid/path?x=1 HTTP/1.1");
  EXPECT_EQ(server.lastRequest().header("Proxy-Authorization"), "Basic cHU6cHA=");
}

TEST(CurlHttpTransport, ProxyNamedForOneSchemeOnly) {
  LocalHttpServer proxy([](const RecordedRequest&) { return test::ok("via proxy"); });
  LocalHttpServer direct([](const RecordedRequest&) { return test::ok("direct"); });
  const std::string p = "127.0.0.1:" + std::to_string(proxy.port());
  HttpRequest r = get(direct.url());
  // A scheme-qualified setting applies only to that scheme: http= sends this http URL through the
  // proxy, https= leaves it going directly.
  r.proxy = "http=" + p;
  EXPECT_EQ(CurlHttpTransport().perform(r).body, "via proxy");
  r.proxy = "https=" + p;
  EXPECT_EQ(CurlHttpTransport().perform(r).body, "direct");
}

// Rows give the setting, the URL scheme and the expected proxy: a bare entry applies to every
// scheme, a qualified list picks its scheme's entry whether split by space or semicolon and in any
// case, an unlisted scheme gives empty, and spaces around the setting are trimmed.
TEST(ProxyForScheme, WindowsProxyLists) {
  struct Case {
    const char* setting;
    const char* scheme;
    const char* expected;
  } cases[] = {
      {"", "http", ""},
      {"p:8080", "http", "p:8080"},
      {"p:8080", "https", "p:8080"},
      {"http=p:8080", "http", "p:8080"},
      {"http=p:8080", "https", ""},
      {"http=a:1 https=b:2", "https", "b:2"},
      {"HTTP=a:1;https=b:2", "http", "a:1"},
      {" http://p:3128 ", "https", "http://p:3128"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proxyForScheme(c.setting, c.scheme), c.expected) << c.setting << " / " << c.scheme;
}

TEST(CurlHttpTransport, CertificatesAreVerified) {
  test::LocalHttpsServer server(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
  ASSERT_TRUE(server.valid());
  // A default transport does not trust the certificate made for this server, so the handshake
  // fails with SendFailed and certificateError set.
  HttpResponse untrusted = CurlHttpTransport().perform(get(server.url()));
  EXPECT_EQ(untrusted.failure, HttpFailure::SendFailed);
  EXPECT_TRUE(untrusted.certificateError) << untrusted.errorDetail;

  // Options built from the server's own certificate file make the same request succeed.
  CurlHttpTransport trusting(CurlHttpTransport::Options{server.certificateFile()});
  HttpResponse trusted = trusting.perform(get(server.url()));
  ASSERT_TRUE(trusted.ok()) << trusted.errorDetail;
  EXPECT_EQ(trusted.body, "secure");

  HttpRequest careless = get(server.url());
  // Turning verification off for one request lets a default transport through without trusting the
  // file.
  careless.verifyCertificates = false;
  EXPECT_EQ(CurlHttpTransport().perform(careless).body, "secure");
}

}  // namespace
}  // namespace mofa
