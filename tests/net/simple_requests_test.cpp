/*
 * Checks the one-shot request functions, each of which sends and reads a single exchange using the
 * test environment. wininetGetText returns raw bytes; wininetRequest reads its settings from a
 * WininetRequestArgs and writes cookies and the response head back into it; httpObjectRequest and
 * httpObjectExchange decode the body to text. Each function sends its own fixed set of header
 * lines, and the last case shows three of them taking timeouts and proxy from the network
 * settings.
 */
#include "net/simple_requests.h"

#include <gtest/gtest.h>

#include "local_http_server.h"
#include "net_test_support.h"
#include "platform/fake_http_transport.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;

class SimpleRequestsTest : public test::NetTest {};

TEST_F(SimpleRequestsTest, WininetGetTextSendsTheBrowserLinesAndKeepsTheBytes) {
  LocalHttpServer server(
      [](const RecordedRequest&) { return test::ok("\xE4\xB8\xAD raw", "Content-Type: text/plain; charset=utf-8"); });
  const std::string url = server.url("/v?id=7");
  // The Referer is the requested address itself, and the body comes back unconverted even though
  // the server names a charset.
  EXPECT_EQ(wininetGetText(env(), url), "\xE4\xB8\xAD raw");  // unconverted
  RecordedRequest got = server.lastRequest();
  EXPECT_EQ(got.requestLine, "GET /v?id=7 HTTP/1.1");
  EXPECT_EQ(got.callerLines(),
            (std::vector<std::string>{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn",
                                      "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"}));
}

TEST_F(SimpleRequestsTest, WininetRequestCompletesHeadersAndHarvestsCookies) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/r")
      return Reply{test::httpResponse(302, "Found", "Location: /done\r\nSet-Cookie: hop=1; path=/", "hop")};
    return test::ok("done", "Set-Cookie: sid=abc; path=/\r\nSet-Cookie: plain=z\r\nset-cookie: lower=ignored; path=/");
  });
  WininetRequestArgs args;
  // methodIndex picks the method by position; 3 gives PUT below.
  args.methodIndex = 1;
  args.formText = G("k=值");
  args.cookies = "old=1; sid=stale";
  // Caller lines that name a default header replace it and come first, and the cookies string goes
  // out as one Cookie line.
  args.extraHeaders = "User-Agent: mine\r\nAccept: text/html";
  args.noRedirect = true;
  // noRedirect returns the 302 itself with its body hop, and its cookie is merged in front of the
  // cookies given.
  EXPECT_EQ(wininetRequest(env(), server.url("/r"), args), "hop");
  RecordedRequest got = server.lastRequest();
  EXPECT_EQ(got.callerLines(),
            (std::vector<std::string>{"User-Agent: mine", "Accept: text/html", "Referer: " + server.url("/r"),
                                      "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded",
                                      "Cookie: old=1; sid=stale"}));
  EXPECT_EQ(got.body, G("k=值"));
  EXPECT_EQ(args.returnedCookies, "hop=1");
  EXPECT_EQ(args.cookies, "hop=1; old=1; sid=stale");
  EXPECT_EQ(args.returnedHeaders.substr(0, 20), "HTTP/1.1 302 Found\r\n");

  // Following the redirect: the cookies of the final response only, merged into the jar.
  args.noRedirect = false;
  args.methodIndex = 0;
  // Following the redirect keeps only the final response's cookies: plain=z counts though it lacks
  // ';', the lower-case set-cookie line is skipped, and sid=abc replaces the stale sid at the
  // front.
  EXPECT_EQ(wininetRequest(env(), server.url("/r"), args), "done");
  // The merge leaves the received cookies without their spaces, as the cookie merge does.
  EXPECT_EQ(args.returnedCookies, "sid=abc;plain=z");
  EXPECT_EQ(args.cookies, "sid=abc; plain=z; hop=1; old=1");

  // A bodyBytes body wins over formText; autoMergeCookies off leaves the cookies alone.
  WininetRequestArgs put;
  put.methodIndex = 3;
  put.formText = "ignored";
  put.bodyBytes = std::string("\0\1\2", 3);
  // A cookies string that already starts with "Cookie: " is sent as that whole line.
  put.cookies = "Cookie: whole=line";
  put.autoMergeCookies = false;
  wininetRequest(env(), server.url("/put"), put);
  EXPECT_EQ(server.lastRequest().method(), "PUT");
  EXPECT_EQ(server.lastRequest().body, std::string("\0\1\2", 3));
  EXPECT_EQ(server.lastRequest().header("Cookie"), "whole=line");
  EXPECT_EQ(put.cookies, "Cookie: whole=line");
}

TEST_F(SimpleRequestsTest, WininetRequestProxyAndFailures) {
  auto fake = std::make_shared<FakeHttpTransport>();
  useTransport(fake);
  fake->enqueue(FakeHttpTransport::response(200, "OK", "", "x"));
  fake->enqueue(FakeHttpTransport::response(200, "OK", "", "x"));
  WininetRequestArgs args;
  args.proxy = "p.test:8080";
  wininetRequest(env(), "http://h.test/a", args);
  wininetRequest(env(), "https://h.test/a", args);
  ASSERT_EQ(fake->requests().size(), 2u);
  // A proxy from the arguments gets an http= prefix for an http address but not for https, and
  // both URLs gain their scheme's default port.
  EXPECT_EQ(fake->requests()[0].proxy, "http=p.test:8080");
  EXPECT_EQ(fake->requests()[0].url, "http://h.test:80/a");
  EXPECT_EQ(fake->requests()[1].proxy, "p.test:8080");
  EXPECT_EQ(fake->requests()[1].url, "https://h.test:443/a");
  EXPECT_EQ(fake->requests()[1].connectTimeoutMs, 30000);

  // A failed exchange: empty body, empty head, no cookies.
  WininetRequestArgs failed;
  failed.cookies = "a=1";
  // No third response is queued, so this exchange fails: empty body and head, and the cookies are
  // untouched.
  EXPECT_EQ(wininetRequest(env(), "http://h.test/", failed), "");
  EXPECT_EQ(failed.returnedHeaders, "");
  EXPECT_EQ(failed.cookies, "a=1");
}

TEST_F(SimpleRequestsTest, WininetHeadOfAnyLengthYieldsItsCookies) {
  // A head far longer than 5000 bytes still gives its cookies.
  std::string lines;
  // 200 lines of 55 to 57 bytes each push the head past 5000 bytes before the Set-Cookie line.
  for (int i = 0; i < 200; ++i) lines += "X-Padding-" + std::to_string(i) + ": " + std::string(40, 'p') + "\r\n";
  lines += "Set-Cookie: late=1; path=/";
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok("x", lines); });
  WininetRequestArgs args;
  wininetRequest(env(), server.url(), args);
  EXPECT_GT(args.returnedHeaders.size(), 5000u);
  EXPECT_EQ(args.returnedCookies, "late=1");
}

TEST_F(SimpleRequestsTest, HttpObjectRequestDecodesByTheDeclaredCharset) {
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    std::string expected;
  } cases[] = {
      {"no charset means UTF-8", "text/html", "中文", G("中文")},
      {"UTF-8 declared", "text/html; charset=UTF-8", "中文", G("中文")},
      {"GBK declared", "text/html; charset=gbk", G("中文"), G("中文")},
      {"quoted big5", "text/html; charset=\"big5\"", "\xA4\xA4\xA4\xE5", G("中文")},
      {"UTF-16 by its byte-order mark", "", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6), G("中文")},
      {"UTF-8 byte-order mark dropped", "text/plain", "\xEF\xBB\xBFok", "ok"},
      {"unknown charset read as UTF-8", "text/html; charset=x-nonesuch", "中文", G("中文")},
  };
  // Every case must decode to the expected text: a missing charset, UTF-8, GBK, quoted big5, a
  // UTF-16 byte-order mark, a UTF-8 mark that is dropped, and an unknown charset that falls back
  // to UTF-8.
  for (auto& c : cases) {
    LocalHttpServer server([&](const RecordedRequest&) {
      return test::ok(c.body, c.contentType.empty() ? "" : "Content-Type: " + c.contentType);
    });
    EXPECT_EQ(httpObjectRequest(env(), server.url("/a")), c.expected) << c.name;
    EXPECT_EQ(server.lastRequest().callerLines(), std::vector<std::string>{}) << c.name;  // no header of its own
  }
}

TEST_F(SimpleRequestsTest, HttpObjectRequestPostAndErrors) {
  LocalHttpServer server([](const RecordedRequest& q) {
    if (q.target() == "/missing") return Reply{test::httpResponse(404, "Not Found", "", "error page")};
    return test::ok("posted");
  });
  // A POST sends Accept, the given Referer, zh-CN and the form type; a PUT sends none of these and
  // no body, and a 404 still returns its page.
  EXPECT_EQ(httpObjectRequest(env(), server.url("/p"), "POST", G("q=中"), "http://ref.test/"), "posted");
  RecordedRequest got = server.lastRequest();
  EXPECT_EQ(got.callerLines(),
            (std::vector<std::string>{"Accept: */*", "Referer: http://ref.test/", "Accept-Language: zh-CN",
                                      "Content-Type: application/x-www-form-urlencoded"}));
  EXPECT_EQ(got.body, "q=中");  // the text body travels as UTF-8
  // Body and referer count only for POST.
  httpObjectRequest(env(), server.url("/g"), "PUT", "body", "r");
  EXPECT_EQ(server.lastRequest().body, "");
  EXPECT_EQ(server.lastRequest().callerLines(), std::vector<std::string>{});
  EXPECT_EQ(httpObjectRequest(env(), server.url("/missing")), "error page");
  // A refused connection gives empty text.
  EXPECT_EQ(httpObjectRequest(env(), "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/"), "");
}

TEST_F(SimpleRequestsTest, HttpObjectExchangePostsUtf8FormsAndGivesTheBytes) {
  LocalHttpServer server(
      [](const RecordedRequest&) { return test::ok("{\"t\":\"好\"}", "Content-Type: application/json"); });
  Bytes bytes = "previous";
  // With a body the exchange is a POST with only the form Content-Type; it returns decoded text
  // and puts the raw bytes in the out argument.
  EXPECT_EQ(httpObjectExchange(env(), server.url("/t"), G("q=你好&from=zh"), &bytes), G("{\"t\":\"好\"}"));
  EXPECT_EQ(bytes, "{\"t\":\"好\"}");
  RecordedRequest got = server.lastRequest();
  EXPECT_EQ(got.method(), "POST");
  EXPECT_EQ(got.body, "q=你好&from=zh");
  EXPECT_EQ(got.callerLines(), std::vector<std::string>{"Content-Type: application/x-www-form-urlencoded"});

  // Without a body it is a GET, yet the form Content-Type is still sent.
  EXPECT_EQ(httpObjectExchange(env(), server.url("/g")), G("{\"t\":\"好\"}"));
  EXPECT_EQ(server.lastRequest().method(), "GET");
  EXPECT_EQ(server.lastRequest().header("Content-Type"), "application/x-www-form-urlencoded");

  bytes = "previous";
  EXPECT_EQ(httpObjectExchange(env(), "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/",
                               G("a=1"), &bytes),
            "");
  // On failure the out bytes keep their earlier value.
  EXPECT_EQ(bytes, "previous");
}

TEST_F(SimpleRequestsTest, OneShotRequestsUseTheNetworkSettings) {
  auto fake = std::make_shared<FakeHttpTransport>();
  fake->setHandler([](const HttpRequest&) { return FakeHttpTransport::response(200, "OK", "", ""); });
  useTransport(fake);
  // timeout_seconds 4 becomes 4000 ms for both connect and receive, and the proxy setting is
  // passed without the http= prefix that wininetRequest adds to its own argument.
  setSetting("network", "timeout_seconds", "4");
  setSetting("network", "proxy", "p.test:1");
  httpObjectRequest(env(), G("http://h.test/中 文"));
  httpObjectExchange(env(), "http://h.test/", std::nullopt);
  wininetGetText(env(), "http://h.test/");
  for (const auto& r : fake->requests()) {
    EXPECT_EQ(r.connectTimeoutMs, 4000) << r.url;
    EXPECT_EQ(r.receiveTimeoutMs, 4000) << r.url;
    EXPECT_EQ(r.proxy, "p.test:1") << r.url;
    EXPECT_TRUE(r.verifyCertificates) << r.url;
  }
  // The non-ASCII address is percent-encoded byte by byte, with the blank as %20.
  EXPECT_EQ(fake->requests()[0].url, "http://h.test/%E4%B8%AD%20%E6%96%87");
}

}  // namespace
}  // namespace mofa
