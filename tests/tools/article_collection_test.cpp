/*
 * Tests the article-collection tool: recogniseArticlePlatform classifying an address against the
 * prefix settings, extractBaijiahaoText and extractToutiaoText turning page markup into document
 * text, and collectArticle and ArticleCollector fetching a page. The fetching tests point the
 * "network"/"proxy" setting at a LocalHttpServer in the same process, so the real request path
 * runs against fixture pages or deliberately misbehaving replies. The ArticleCollector tests drive
 * the window side through test::PostedClosures and a RecordingCollectView, then check what reached
 * the view and in which order.
 */
#include "tools/article_collection.h"

#include <gtest/gtest.h>

#include <map>

#include "local_http_server.h"
#include "platform/fake_http_transport.h"
#include "platform/settings.h"
#include "tools_test_support.h"

namespace mofa {
namespace {

using test::G;
using test::U;

// Repeats s n times.
std::string times(std::string_view s, int n) {
  std::string out;
  // With n of zero or less the loop never runs and the result is empty.
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Matching is on the start of the address only and is case-sensitive: a capital in the host or
// scheme, http in place of https, a host without www or a .cn ending all give Unknown, as does an
// address that holds the platform host only later in its path.
TEST(ArticlePlatform, RecognisedFromThePartBeforeDotCom) {
  const Settings settings;  // the built-in prefixes
  struct Case {
    const char* name;
    const char* address;
    ArticlePlatform platform;
  } cases[] = {
      {"baijiahao", "https://baijiahao.baidu.com/s?id=1", ArticlePlatform::Baijiahao},
      {"toutiao", "https://www.toutiao.com/a6655432109876543210/", ArticlePlatform::Toutiao},
      {"kuaibao", "https://kuaibao.qq.com/s/20190101A0XYZ", ArticlePlatform::Kuaibao},
      {"host in another case", "https://Baijiahao.baidu.com/s?id=1", ArticlePlatform::Unknown},
      {"scheme in another case", "HTTPS://www.toutiao.com/a1/", ArticlePlatform::Unknown},
      {"other scheme", "http://baijiahao.baidu.com/s?id=1", ArticlePlatform::Unknown},
      {"host form without www", "https://toutiao.com/a1/", ArticlePlatform::Unknown},
      {"no .com", "https://baijiahao.baidu.cn/s?id=1", ArticlePlatform::Unknown},
      {"empty", "", ArticlePlatform::Unknown},
      {".com only in the path", "https://evil.example/https://baijiahao.baidu.com", ArticlePlatform::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(recogniseArticlePlatform(settings, c.address), c.platform) << c.name;
}

// A prefix setting replaces the built-in one rather than adding to it: after the change, the https
// www form accepted in the previous test is Unknown, while the setting's own form matches even
// though the setting stops before .com.
TEST(ArticlePlatform, PrefixSettingsMayOmitDotCom) {
  test::ToolsEnvironment env;
  env.setSetting("collect", "toutiao_prefix", "http://m.toutiao");
  EXPECT_EQ(recogniseArticlePlatform(env.env().settings(), "http://m.toutiao.com/i1/"), ArticlePlatform::Toutiao);
  EXPECT_EQ(recogniseArticlePlatform(env.env().settings(), "https://www.toutiao.com/i1/"), ArticlePlatform::Unknown);
}

// A Baijiahao page around a body.
std::string baijiahaoPage(std::string_view body) {
  // The body sits between the </h3> that closes the author line and a </p> followed by a line feed
  // and </div>; the MissingBodyMarkers test shows that both markers are needed.
  return "<h1>t</h1><h3>a</h3>" + std::string(body) + "</p>\n</div>tail";
}
// A Toutiao page around a body.
std::string toutiaoPage(std::string_view body) {
  // The body starts right after the image paragraph's closing and the <p><span> that follows it,
  // and ends at the y-box article-actions div.
  return "<img src=\"c.jpg\" inline=\"0\"></p><p><span>" + std::string(body) +
         "<div class=\"y-box article-actions\">\nrest";
}

// G turns each UTF-8 case into GBK before extraction and U turns the result back, so the
// expectations can be written in UTF-8 while the extractor works on GBK bytes.
TEST(ExtractBaijiahaoText, MarkupPasses) {
  struct Case {
    const char* name;
    std::string body, expected;
  } cases[] = {
      {"paragraphs become blank lines, inline tags vanish", "<p>一<span>二</span><strong>三</strong></p><p>四",
       "\r\n\r\n一二三\r\n\r\n四"},
      {"a classed opening goes with its attribute; its > in the second pass",
       "<p class=\"x\">甲</p><div class=\"y\">乙</div>", "甲乙"},
      {"markup in another case", "<P>甲<SPAN>乙</Span>", "\r\n\r\n甲乙"},
      {"an image runs to its paragraph end", "甲<img src=\"a.jpg\" /></p>乙", "甲乙"},
      {"an image without its paragraph end goes whole", "甲<img src=\"a.jpg\">乙", "甲乙"},
      {"data paragraphs and caption", "<p data-x=\"1\" data-h=\"2\"><br>图注", "图注"},
      {"<br> openings go in the third pass", "甲<br>乙", "甲乙"},
      {"a line feed in the body stays", "甲\n乙", "甲\n乙"},
      {"a body holding only markup", "<span></span>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(extractBaijiahaoText(G(baijiahaoPage(c.body)))), U(G(c.expected))) << c.name;
}

// However many tags a page holds, none of them reaches the document.
TEST(ExtractBaijiahaoText, NoTagSurvivesPastAnyCount) {
  // Each of the 100 <p> openings becomes \r\n\r\n and all 51 </span> closings vanish, so the
  // stripping is not limited to a fixed number of tags.
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage(times("<p>a", 100))), times("\r\n\r\na", 100));
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage(times("a</span>", 51))), times("a", 51));
  // A ">" that closes no tag is the writer's text.
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage("1 > 0")), "1 > 0");
}

TEST(ExtractBaijiahaoText, MissingBodyMarkersGiveNothing) {
  EXPECT_EQ(extractBaijiahaoText("<h3>a</h3><p>text</p></div>"), "");  // no line feed before </div>
  // Without the </h3> there is no start marker, so the text between the paragraph tags is not
  // taken either.
  EXPECT_EQ(extractBaijiahaoText("<p>text</p>\n</div>"), "");
  EXPECT_EQ(extractBaijiahaoText(""), "");
}

TEST(ExtractToutiaoText, MarkupPasses) {
  struct Case {
    const char* name;
    std::string body, expected;
  } cases[] = {
      {"line breaks become blank lines", "甲</span><br><span>乙", "甲\r\n\r\n乙"},
      {"paragraphs become blank lines; image paragraphs and closing tags leave nothing",
       "一</p><p><img src=\"a.jpg\"></p><p>二</p><p>三</p><p><img src=\"b.jpg\"></p><p>四</p></div></div>\n",
       "一\r\n\r\n二\r\n\r\n三\r\n\r\n四\n"},
      {"markup in capitals goes too", "一</P><P><IMG SRC=\"a.jpg\"></P><p>二", "一\r\n\r\n二"},
      {"no stray closing paragraph tag", "甲</span></p><p><span>乙</span></p>", "甲\r\n\r\n乙"},
      {"any number of div closings", times("</div>", 101), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(extractToutiaoText(G(toutiaoPage(c.body)))), U(G(c.expected))) << c.name;
  // Each of the 100 <br> tags becomes \r\n\r\n, and the "a" before it is kept.
  EXPECT_EQ(extractToutiaoText(toutiaoPage(times("a<br>", 100))), times("a\r\n\r\n", 100));
  // A page holding only the end marker, with no start marker, gives an empty result.
  EXPECT_EQ(extractToutiaoText("<div class=\"y-box article-actions\">\n"), "");
}

// The extraction looks at its stop flag as it goes, so a window that closes meanwhile is not
// held up by a long page.
TEST(ExtractArticleText, StopsWhenAsked) {
  // With 200000 copies of a paragraph, and stop already set, both extractors return empty; once
  // the flag is cleared the same page yields text, so the empty results come from the flag and not
  // from the page.
  const std::string body = times("<p><span>段落</span></p>", 200000);
  std::atomic<bool> stop{true};
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage(body), &stop), "");
  EXPECT_EQ(extractToutiaoText(toutiaoPage(body), &stop), "");
  stop = false;
  EXPECT_FALSE(extractToutiaoText(toutiaoPage(body), &stop).empty());
}

// A window's view of the collection, recording what it was told.
struct RecordingCollectView : CollectView {
  void setCollecting(bool busy) override { busyStates.push_back(busy); }
  void replaceDocument(const Text& text) override { documents.push_back(text); }
  // Messages are kept as UTF-8 so they can be compared with the literals below.
  void showMessage(const Text& text) override { messages.push_back(U(text)); }
  std::vector<bool> busyStates;
  std::vector<Text> documents;
  std::vector<std::string> messages;
};

// Serves the page fixtures the way the platforms do, through the proxy setting, so the
// collection runs its real request against an in-process server.
class CollectFromServer : public ::testing::Test {
 protected:
  // The handler runs on the server's thread, so pages_ is read under mutex_, which serve() also
  // takes; a target with no served page gets a 404. The constructor points the proxy at server_
  // and sets both prefixes to plain http, so the http addresses the tests send are recognised.
  CollectFromServer()
      : server_([this](const test::RecordedRequest& r) {
          std::lock_guard<std::mutex> lock(mutex_);
          // Keys are full addresses: a request sent through a proxy names the whole address as its
          // target.
          auto it = pages_.find(r.target());
          if (it == pages_.end()) return test::Reply{test::httpResponse(404, "Not Found", "", "no such page")};
          return test::ok(it->second, "Content-Type: text/html; charset=utf-8");
        }) {
    env_.setSetting("network", "proxy", "127.0.0.1:" + std::to_string(server_.port()));
    env_.setSetting("collect", "baijiahao_prefix", "http://baijiahao.baidu.com");
    env_.setSetting("collect", "toutiao_prefix", "http://www.toutiao.com");
  }
  void serve(const std::string& address, const std::string& page) {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_[address] = page;
  }

  // Declared before server_, so these are built before, and destroyed after, the server whose
  // handler uses them.
  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  test::LocalHttpServer server_;
  test::ToolsEnvironment env_;
};

// Each folder under tests/data/tools/collect holds the article's address, its page as it
// arrives (UTF-8) and the text the document gets (UTF-8).
TEST_F(CollectFromServer, GoldenPages) {
  // Each fixture must come back as Collected, with text equal to its expected.txt, fetched with
  // GET.
  for (const char* name : {"baijiahao_article", "toutiao_article"}) {
    const std::string folder = std::string("collect/") + name + "/";
    std::string address = test::readData(folder + "address");
    if (address.rfind("https://", 0) == 0) address = "http://" + address.substr(8);  // the proxy speaks plain HTTP
    serve(address, test::readData(folder + "page.html"));
    CollectedArticle article = collectArticle(env_.env(), address);
    EXPECT_EQ(article.outcome, CollectedArticle::Outcome::Collected) << name;
    EXPECT_EQ(U(article.text), test::readData(folder + "expected.txt")) << name;
    EXPECT_EQ(server_.lastRequest().method(), "GET") << name;
  }
}

// Every way a page can fail to bring an article is a failure that names what happened and
// leaves the document as it was.
TEST_F(CollectFromServer, FailuresKeepTheDocumentAndSayWhatHappened) {
  // The reply depends on the id in the target; any other id gets a normal page that lacks the
  // article markers.
  const test::LocalHttpServer misbehaving([](const test::RecordedRequest& r) {
    test::Reply reply;
    if (r.target().find("id=reset") != std::string::npos) {
      reply.bytes = test::httpResponse(200, "OK", "", std::string(1000, 'a'));
      // The body is paired with resetAfter = 0; the case below expects the message saying the
      // server cut the connection.
      reply.resetAfter = 0;
    } else if (r.target().find("id=loop") != std::string::npos) {
      // The Location header names the same target, so following redirects never ends and the
      // collector reports too many redirects.
      reply.bytes = test::httpResponse(302, "Found", "Location: " + r.target(), "");
    } else if (r.target().find("id=huge") != std::string::npos) {
      // No Content-Length is sent, so the body runs until the connection closes; the case expects
      // the collector to stop reading and report the content as too large.
      reply.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
      reply.more = std::string(64 * 1024, 'x');
    } else if (r.target().find("id=busy") != std::string::npos) {
      reply.bytes = test::httpResponse(503, "Service Unavailable", "", "busy");
    } else {
      // A login wall: a page that arrives without the article markers.
      return test::ok("<html><body>请登录后查看</body></html>", "Content-Type: text/html; charset=utf-8");
    }
    return reply;
  });
  // The general advice is appended only to connection-level failures; the huge, busy and login
  // messages carry advice of their own.
  const std::string advice = "。请检查网络连接和文章地址后重试。";
  const struct Case {
    const char* id;
    CollectedArticle::Outcome outcome;
    std::string message;
  } cases[] = {
      {"reset", CollectedArticle::Outcome::FetchFailed, "文章页面获取失败：连接被服务器中断" + advice},
      {"loop", CollectedArticle::Outcome::FetchFailed,
       "文章页面获取失败：服务器跳转次数过多（可能陷入了循环）" + advice},
      {"huge", CollectedArticle::Outcome::FetchFailed,
       "文章页面获取失败：服务器返回的内容过大，已停止读取。请确认地址是一篇文章的页面。"},
      {"busy", CollectedArticle::Outcome::FetchFailed,
       "文章页面获取失败：服务器返回错误 503（服务暂时不可用）。请确认文章地址正确，或稍后再试。"},
      {"login", CollectedArticle::Outcome::NoArticle,
       "页面中没有找到文章正文（可能是登录页、验证码页，或平台改变了页面格式），文档保持不变。"
       "请在浏览器中打开该地址，确认文章能正常查看后重试。"},
  };
  // Moving the proxy setting reroutes every later collectArticle call to the misbehaving server.
  env_.setSetting("network", "proxy", "127.0.0.1:" + std::to_string(misbehaving.port()));
  for (const Case& c : cases) {
    CollectedArticle article = collectArticle(env_.env(), std::string("http://baijiahao.baidu.com/s?id=") + c.id);
    EXPECT_EQ(article.outcome, c.outcome) << c.id;
    EXPECT_EQ(U(article.message), c.message) << c.id;
    // No failure carries text, so the caller has nothing to put in place of the document.
    EXPECT_TRUE(article.text.empty()) << c.id;
  }

  // With the proxy on the refused port, the collector cannot connect at all and reports that with
  // the general advice.
  env_.setSetting("network", "proxy", "127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()));
  CollectedArticle article = collectArticle(env_.env(), "http://baijiahao.baidu.com/s?id=1");
  EXPECT_EQ(article.outcome, CollectedArticle::Outcome::FetchFailed);
  EXPECT_EQ(U(article.message), "文章页面获取失败：无法连接服务器（连接被拒绝或找不到服务器）" + advice);
}

TEST_F(CollectFromServer, APageWithoutTheArticleLeavesTheDocumentInTheWindow) {
  serve("http://baijiahao.baidu.com/s?id=9", "<html>验证码</html>");
  RecordingCollectView view;
  test::PostedClosures window;
  ArticleCollector collector(env_.env(), view, window.poster());
  collector.collect("http://baijiahao.baidu.com/s?id=9");
  // runUntil runs the closures posted to the window until the collector reports that it is no
  // longer collecting.
  ASSERT_TRUE(window.runUntil([&] { return !collector.collecting(); }));
  EXPECT_TRUE(view.documents.empty());
  ASSERT_EQ(view.messages.size(), 1u);
  // rfind(prefix, 0) == 0 is a starts-with test, since the message continues with advice.
  EXPECT_EQ(view.messages[0].rfind("页面中没有找到文章正文", 0), 0u) << view.messages[0];
}

TEST_F(CollectFromServer, AGoldenPageWithoutABodyIsNoArticle) {
  const std::string folder = "collect/baijiahao_no_body/";
  std::string address = test::readData(folder + "address");
  // Same rewrite as in GoldenPages: the proxy speaks plain HTTP.
  if (address.rfind("https://", 0) == 0) address = "http://" + address.substr(8);
  serve(address, test::readData(folder + "page.html"));
  EXPECT_EQ(collectArticle(env_.env(), address).outcome, CollectedArticle::Outcome::NoArticle);
}

// A Kuaibao address is recognised but unsupported, and an unknown address is not recognised;
// neither reaches the server.
TEST_F(CollectFromServer, KuaibaoAndUnknownAddressesSendNothing) {
  CollectedArticle article = collectArticle(env_.env(), "https://kuaibao.qq.com/s/1");
  EXPECT_EQ(article.outcome, CollectedArticle::Outcome::Unsupported);
  EXPECT_EQ(U(article.message), "暂不支持快报文章采集");
  EXPECT_EQ(collectArticle(env_.env(), "https://example.org/a").outcome, CollectedArticle::Outcome::NotRecognised);
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(CollectFromServer, CollectorReplacesTheDocumentOnTheWindowThread) {
  serve("http://baijiahao.baidu.com/s?id=7", baijiahaoPage("<p>正文"));
  RecordingCollectView view;
  test::PostedClosures window;
  ArticleCollector collector(env_.env(), view, window.poster());
  collector.collect("http://baijiahao.baidu.com/s?id=7");
  // collect() returns before the page arrives, with the collector already busy.
  EXPECT_TRUE(collector.collecting());
  collector.collect("http://baijiahao.baidu.com/s?id=7");  // a second click while busy is ignored
  ASSERT_TRUE(window.runUntil([&] { return !view.documents.empty(); }));
  EXPECT_EQ(U(view.documents[0]), "\r\n\r\n正文");
  // A single true/false pair shows that the ignored second click started no fetch of its own.
  EXPECT_EQ(view.busyStates, (std::vector<bool>{true, false}));
  EXPECT_EQ(server_.requests().size(), 1u);

  collector.collect("https://kuaibao.qq.com/s/1");
  // This is checked without running the window's closures, so the refusal reaches the view within
  // collect() itself.
  EXPECT_EQ(view.messages, std::vector<std::string>{"暂不支持快报文章采集"});
  // An address of no known platform says which addresses are collected.
  collector.collect("not an address");
  // Neither refusal touched the document.
  EXPECT_EQ(view.documents.size(), 1u);
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[1],
            "无法识别该文章地址，没有采集。目前只支持百家号文章（http://baijiahao.baidu.com/...）和头条号文章"
            "（http://www.toutiao.com/...）的地址，请从浏览器地址栏复制完整地址后重试。");
}

TEST(ArticleCollector, ClosingDuringTheFetchChangesNothing) {
  // A silent reply never answers, so the fetch stays in flight until it is stopped.
  test::LocalHttpServer server([](const test::RecordedRequest&) {
    test::Reply r;
    r.silent = true;
    return r;
  });
  test::ToolsEnvironment env;
  env.setSetting("network", "proxy", "127.0.0.1:" + std::to_string(server.port()));
  env.setSetting("collect", "baijiahao_prefix", "http://baijiahao.baidu.com");
  RecordingCollectView view;
  test::PostedClosures window;
  {
    ArticleCollector collector(env.env(), view, window.poster());
    collector.collect("http://baijiahao.baidu.com/s?id=1");
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    collector.stop();  // returns within about a second although the server never answers
    EXPECT_FALSE(collector.collecting());
  }
  // Once the collector is gone, running whatever was posted to the window still leaves the view
  // untouched.
  window.run();
  EXPECT_TRUE(view.documents.empty());
  EXPECT_TRUE(view.messages.empty());
}

TEST(SampleArticleAddress, IsRecognisedAsBaijiahao) {
  const Settings settings;
  // The sample address has to match the built-in prefixes, since it is checked against a default
  // Settings.
  EXPECT_EQ(recogniseArticlePlatform(settings, sampleArticleAddress(settings)), ArticlePlatform::Baijiahao);
}

}  // namespace
}  // namespace mofa
