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
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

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

TEST(ArticlePlatform, PrefixSettingsMayOmitDotCom) {
  test::ToolsEnvironment env;
  env.setSetting("collect", "toutiao_prefix", "http://m.toutiao");
  EXPECT_EQ(recogniseArticlePlatform(env.env().settings(), "http://m.toutiao.com/i1/"), ArticlePlatform::Toutiao);
  EXPECT_EQ(recogniseArticlePlatform(env.env().settings(), "https://www.toutiao.com/i1/"), ArticlePlatform::Unknown);
}

// A Baijiahao page around a body.
std::string baijiahaoPage(std::string_view body) {
  return "<h1>t</h1><h3>a</h3>" + std::string(body) + "</p>\n</div>tail";
}
// A Toutiao page around a body.
std::string toutiaoPage(std::string_view body) {
  return "<img src=\"c.jpg\" inline=\"0\"></p><p><span>" + std::string(body) +
         "<div class=\"y-box article-actions\">\nrest";
}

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
      {"an image without its end loses only its opening", "甲<img src=\"a.jpg\">乙", "甲\"a.jpg\"乙"},
      {"data paragraphs and caption", "<p data-x=\"1\" data-h=\"2\"><br>图注", "图注"},
      {"<br> openings go in the third pass", "甲<br>乙", "甲乙"},
      {"a line feed in the body stays", "甲\n乙", "甲\n乙"},
      {"a body holding only markup", "<span></span>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(extractBaijiahaoText(G(baijiahaoPage(c.body)))), U(G(c.expected))) << c.name;
}

TEST(ExtractBaijiahaoText, LimitsAreSilent) {
  // The first 99 paragraph tags become blank lines; the 100th stays as markup and loses its
  // ">" in the second pass.
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage(times("<p>a", 100))), times("\r\n\r\na", 99) + "<pa");
  // 50 "</span>" vanish in the second pass; the 51st stays without its ">".
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage(times("a</span>", 51))), times("a", 51) + "</span");
  // Only 50 ">" go in the second pass.
  EXPECT_EQ(extractBaijiahaoText(baijiahaoPage(times(">", 52))), ">>");
}

TEST(ExtractBaijiahaoText, MissingBodyMarkersGiveNothing) {
  EXPECT_EQ(extractBaijiahaoText("<h3>a</h3><p>text</p></div>"), "");  // no line feed before </div>
  EXPECT_EQ(extractBaijiahaoText("<p>text</p>\n</div>"), "");
  EXPECT_EQ(extractBaijiahaoText(""), "");
}

TEST(ExtractToutiaoText, MarkupPasses) {
  struct Case {
    const char* name;
    std::string body, expected;
  } cases[] = {
      {"line breaks become blank lines", "甲</span><br><span>乙", "甲\r\n\r\n乙"},
      {"two image paragraphs go with their closing tags; text paragraphs keep theirs",
       "一</p><p><img src=\"a.jpg\"></p><p>二</p><p>三</p><p><img src=\"b.jpg\"></p><p>四</p></div></div>\n",
       "一二</p>三四</p>\n"},
      {"an image paragraph in capitals stays (its marker search keeps case)", "一</P><P><IMG SRC=\"a.jpg\"></P><p>二",
       "一</P><IMG SRC=\"a.jpg\"></P>二"},
      {"div closings twice over", times("</div>", 101), "</div>"},
  };
  for (const Case& c : cases) EXPECT_EQ(U(extractToutiaoText(G(toutiaoPage(c.body)))), U(G(c.expected))) << c.name;
  EXPECT_EQ(extractToutiaoText(toutiaoPage(times("a<br>", 100))), times("a\r\n\r\n", 99) + "a<br>");
  EXPECT_EQ(extractToutiaoText("<div class=\"y-box article-actions\">\n"), "");
}

// Serves the page fixtures the way the platforms do, through the proxy setting, so the
// collection runs its real request against an in-process server.
class CollectFromServer : public ::testing::Test {
 protected:
  CollectFromServer()
      : server_([this](const test::RecordedRequest& r) {
          std::lock_guard<std::mutex> lock(mutex_);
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

  std::mutex mutex_;
  std::map<std::string, std::string> pages_;
  test::LocalHttpServer server_;
  test::ToolsEnvironment env_;
};

// Each folder under tests/data/tools/collect holds the article's address, its page as it
// arrives (UTF-8) and the text the document gets (UTF-8).
TEST_F(CollectFromServer, GoldenPages) {
  for (const char* name : {"baijiahao_article", "baijiahao_no_body", "toutiao_article"}) {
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

TEST_F(CollectFromServer, FailuresKeepTheDocument) {
  CollectedArticle article = collectArticle(env_.env(), "http://baijiahao.baidu.com/s?id=404");
  EXPECT_EQ(article.outcome, CollectedArticle::Outcome::FetchFailed);
  EXPECT_EQ(U(article.message), "文章页面获取失败：服务器返回 404");

  env_.setSetting("network", "proxy", "127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()));
  article = collectArticle(env_.env(), "http://baijiahao.baidu.com/s?id=1");
  EXPECT_EQ(article.outcome, CollectedArticle::Outcome::FetchFailed);
  EXPECT_EQ(U(article.message), "文章页面获取失败：无法连接服务器");
}

TEST_F(CollectFromServer, KuaibaoAndUnknownAddressesSendNothing) {
  CollectedArticle article = collectArticle(env_.env(), "https://kuaibao.qq.com/s/1");
  EXPECT_EQ(article.outcome, CollectedArticle::Outcome::Unsupported);
  EXPECT_EQ(U(article.message), "暂不支持快报文章采集");
  EXPECT_EQ(collectArticle(env_.env(), "https://example.org/a").outcome, CollectedArticle::Outcome::NotRecognised);
  EXPECT_TRUE(server_.requests().empty());
}

// A window's view of the collection, recording what it was told.
struct RecordingCollectView : CollectView {
  void setCollecting(bool busy) override { busyStates.push_back(busy); }
  void replaceDocument(const Text& text) override { documents.push_back(text); }
  void showMessage(const Text& text) override { messages.push_back(U(text)); }
  std::vector<bool> busyStates;
  std::vector<Text> documents;
  std::vector<std::string> messages;
};

TEST_F(CollectFromServer, CollectorReplacesTheDocumentOnTheWindowThread) {
  serve("http://baijiahao.baidu.com/s?id=7", baijiahaoPage("<p>正文"));
  RecordingCollectView view;
  test::PostedClosures window;
  ArticleCollector collector(env_.env(), view, window.poster());
  collector.collect("http://baijiahao.baidu.com/s?id=7");
  EXPECT_TRUE(collector.collecting());
  collector.collect("http://baijiahao.baidu.com/s?id=7");  // a second click while busy is ignored
  ASSERT_TRUE(window.runUntil([&] { return !view.documents.empty(); }));
  EXPECT_EQ(U(view.documents[0]), "\r\n\r\n正文");
  EXPECT_EQ(view.busyStates, (std::vector<bool>{true, false}));
  EXPECT_EQ(server_.requests().size(), 1u);

  collector.collect("https://kuaibao.qq.com/s/1");
  EXPECT_EQ(view.messages, std::vector<std::string>{"暂不支持快报文章采集"});
  collector.collect("not an address");
  EXPECT_EQ(view.documents.size(), 1u);
  EXPECT_EQ(view.messages.size(), 1u);
}

TEST(ArticleCollector, ClosingDuringTheFetchChangesNothing) {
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
  window.run();
  EXPECT_TRUE(view.documents.empty());
  EXPECT_TRUE(view.messages.empty());
}

TEST(SampleArticleAddress, IsRecognisedAsBaijiahao) {
  const Settings settings;
  EXPECT_EQ(recogniseArticlePlatform(settings, sampleArticleAddress(settings)), ArticlePlatform::Baijiahao);
}

}  // namespace
}  // namespace mofa
