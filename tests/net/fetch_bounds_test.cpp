// How much of an answer a request reads and how long it may take as a whole, and the words a
// failed exchange is reported in: against servers on 127.0.0.1 that play each failure.
#include <gtest/gtest.h>

#include "local_http_server.h"
#include "net/fetch_limits.h"
#include "net/http_support.h"
#include "net_test_support.h"
#include "platform/curl_http_transport.h"

namespace mofa {
namespace {

using test::LocalHttpServer;
using test::Reply;

// A head announcing no length, then a body that never ends.
Reply endlessBody(int pauseMs = 0, std::string more = std::string(64 * 1024, 'x')) {
  Reply r;
  r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
  r.more = std::move(more);
  r.pauseMs = pauseMs;
  return r;
}

HttpRequest get(const std::string& url) {
  HttpRequest r;
  r.url = url;
  r.connectTimeoutMs = r.receiveTimeoutMs = 2000;
  r.followRedirects = true;
  return r;
}

TEST(FetchBounds, AnAnswerPastItsBoundIsCutOffAndSaidTooLarge) {
  LocalHttpServer server([](const test::RecordedRequest&) { return endlessBody(); });
  CurlHttpTransport transport;
  HttpRequest request = get(server.url("/page"));
  request.maxBodyBytes = 1 * kMebibyte;
  HttpResponse response = transport.perform(request);
  EXPECT_EQ(response.failure, HttpFailure::BodyIncomplete);
  EXPECT_TRUE(response.tooLarge);
  EXPECT_LE(response.body.size(), request.maxBodyBytes);
  EXPECT_EQ(fetchFailureReason(response), "服务器返回的内容过大，已停止读取");

  // Within the bound the answer is whole.
  LocalHttpServer small([](const test::RecordedRequest&) { return test::ok(std::string(1000, 'y')); });
  request = get(small.url("/page"));
  request.maxBodyBytes = 1000;
  response = transport.perform(request);
  EXPECT_TRUE(response.ok());
  EXPECT_EQ(response.body.size(), 1000u);
}

TEST(FetchBounds, AServerThatKeepsTricklingIsDroppedByTheWholeRequestBound) {
  // One byte every 200 ms is never silent for the 2 s receive time-out; only the bound on the
  // whole request ends it, with the report of a silent server.
  LocalHttpServer server([](const test::RecordedRequest&) { return endlessBody(200, "x"); });
  CurlHttpTransport transport;
  HttpRequest request = get(server.url("/slow"));
  request.totalTimeoutMs = 1500;
  HttpResponse response = transport.perform(request);
  EXPECT_FALSE(response.ok());
  EXPECT_TRUE(response.timedOut);
  EXPECT_EQ(fetchFailureReason(response), "服务器长时间没有响应（连接超时）");
}

class BaseRequestBounds : public test::NetTest {};

TEST_F(BaseRequestBounds, DerivedFromTheSettings) {
  setSetting("network", "timeout_seconds", "7");
  HttpRequest r = baseRequest(env().settings(), "GET", "http://127.0.0.1/");
  EXPECT_EQ(r.totalTimeoutMs, 14000);
  EXPECT_EQ(r.maxBodyBytes, kPageAnswerBytes);
  // The page bound may be raised, never lowered or switched off.
  setSetting("network", "max_page_mb", "64");
  EXPECT_EQ(baseRequest(env().settings(), "GET", "http://127.0.0.1/").maxBodyBytes, 64 * kMebibyte);
  setSetting("network", "max_page_mb", "0");
  EXPECT_EQ(baseRequest(env().settings(), "GET", "http://127.0.0.1/").maxBodyBytes, kPageAnswerBytes);
}

TEST(FetchFailureReason, NamesWhatHappened) {
  LocalHttpServer reset([](const test::RecordedRequest&) {
    Reply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nab";
    r.resetAfter = 0;
    return r;
  });
  LocalHttpServer loop([](const test::RecordedRequest& req) {
    return Reply{test::httpResponse(302, "Found", "Location: " + req.target(), "")};
  });
  LocalHttpServer elsewhere([](const test::RecordedRequest&) {
    return Reply{test::httpResponse(302, "Found", "Location: ftp://127.0.0.1/file", "")};
  });
  LocalHttpServer garbage([](const test::RecordedRequest&) {
    Reply r;
    r.bytes = "no status line at all\r\n\r\n";
    r.close = true;
    return r;
  });
  CurlHttpTransport transport;
  const struct Case {
    const char* name;
    std::string url;
    std::string reason;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/",
       "无法连接服务器（连接被拒绝或找不到服务器）"},
      {"reset", reset.url("/"), "连接被服务器中断"},
      {"redirect loop", loop.url("/a"), "服务器跳转次数过多（可能陷入了循环）"},
      {"redirect to another scheme", elsewhere.url("/a"), "地址不被允许（只支持 http:// 和 https:// 地址）"},
      {"no HTTP answer", garbage.url("/"), "服务器没有返回有效的应答"},
  };
  for (const Case& c : cases) {
    HttpResponse r = transport.perform(get(c.url));
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(fetchFailureReason(r), c.reason) << c.name << ": " << r.errorDetail;
  }
  EXPECT_EQ(httpStatusReason(503), "服务器返回错误 503（服务暂时不可用）");
  EXPECT_EQ(httpStatusReason(418), "服务器返回错误 418");
}

}  // namespace
}  // namespace mofa
