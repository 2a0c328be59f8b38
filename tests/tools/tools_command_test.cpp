// mofa md5, collect, keywords and video, run in-process against servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "cli_runner.h"
#include "local_http_server.h"
#include "test_environment.h"
#include "tools/md5_changer.h"
#include "tools_test_support.h"
#include "video_server.h"

namespace mofa {
namespace {

using test::G;

using Result = test::CliResult;
using test::runCli;

TEST(Md5Command, PrintsOldNewAndPath) {
  test::TempDir dir;
  const std::string path = dir.file("片段.mp4");
  ASSERT_TRUE(writeFileAtomic(path, "video bytes").ok());
  // md5 prints three lines: the old digest, the new digest computed from the copy read back, and
  // the copy's path; the original file keeps its bytes.
  Result r = runCli({"md5", path});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string copy = readFileBytes(dir.file("片段_改.mp4")).value_or("");
  EXPECT_EQ(r.out, md5Hex("video bytes") + "\n" + md5Hex(copy) + "\n" + dir.file("片段_改.mp4") + "\n");
  EXPECT_EQ(readFileBytes(path).value_or(""), "video bytes");

  // A missing file exits 1 with the reason on standard error after "mofa: "; no argument or two
  // arguments are usage errors, exit status 2.
  r = runCli({"md5", dir.file("none.mp4")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: 无法读取文件 " + dir.file("none.mp4") + "：No such file or directory\n");
  EXPECT_EQ(runCli({"md5"}).status, 2);
  EXPECT_EQ(runCli({"md5", "a", "b"}).status, 2);
}

class CollectCommand : public ::testing::Test {
 protected:
  // The server answers only the one article address with page_ and 404 for everything else; the
  // handler reads page_ at each request, so a test can replace the page before running the
  // command.
  CollectCommand()
      : server_([this](const test::RecordedRequest& r) {
          if (r.target() == "http://baijiahao.baidu.com/s?id=1621456773817766937")
            return test::ok(page_, "Content-Type: text/html; charset=utf-8");
          return test::Reply{test::httpResponse(404, "Not Found", "", "")};
        }) {
    // With the proxy pointing at the local server the request carries the whole article address as
    // its target, which is why the handler compares against an absolute URL.
    config("network", "proxy", "127.0.0.1:" + std::to_string(server_.port()));
    config("collect", "baijiahao_prefix", "http://baijiahao.baidu.com");
  }
  void config(const std::string& section, const std::string& key, const std::string& value) {
    // Each setting is written by its own config set run against the same --home, so later commands
    // run with that home see it.
    ASSERT_EQ(runCli({"--home", home_.path(), "config", "set", section, key, value}).status, 0);
  }

  // Declared before server_, so the page is initialised before the handler can read it.
  std::string page_ = test::readData("collect/baijiahao_article/page.html");
  test::LocalHttpServer server_;
  test::TempDir home_;
};

TEST_F(CollectCommand, PrintsTheTextAsTheDocumentGetsIt) {
  const std::string address = test::readData("collect/baijiahao_article/address");
  Result r = runCli({"--home", home_.path(), "collect", address});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, test::readData("collect/baijiahao_article/expected.txt"));
  // --gbk and --home may come after the command and its address; the output under --gbk is
  // compared with the fixture passed through G.
  r = runCli({"collect", address, "--gbk", "--home", home_.path()});
  EXPECT_EQ(r.out, G(test::readData("collect/baijiahao_article/expected.txt")));
}

TEST_F(CollectCommand, AddressesThatAreNotCollected) {
  struct Case {
    const char* name;
    std::string address;
    int status;
    std::string err;
  } cases[] = {
      {"kuaibao", "https://kuaibao.qq.com/s/1", 1, "mofa: 暂不支持快报文章采集\n"},
      {"unknown", "https://example.org/a", 1,
       "mofa: 无法识别该文章地址，没有采集。目前只支持百家号文章（http://baijiahao.baidu.com/...）和头条号文章"
       "（https://www.toutiao.com/...）的地址，请从浏览器地址栏复制完整地址后重试。\n"},
      {"page missing", "http://baijiahao.baidu.com/s?id=2", 1,
       "mofa: 文章页面获取失败：服务器返回错误 404（页面不存在）。请确认文章地址正确，或稍后再试。\n"},
  };
  // Each refused address exits 1 with its own reason and prints nothing on standard output: an
  // unsupported site, an unrecognised address and a page that answers 404 get different messages.
  for (const Case& c : cases) {
    Result r = runCli({"--home", home_.path(), "collect", c.address});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
  }
  // collect without an address is a usage error.
  EXPECT_EQ(runCli({"collect"}).status, 2);
}

// A page that arrives without the article (a login wall, a captcha) fails like a page that
// cannot be fetched: nothing on standard output, the reason on standard error, exit status 1.
TEST_F(CollectCommand, APageWithoutAnArticleFails) {
  // Replacing page_ makes the server return a page with no article body; only the start of the
  // error is checked.
  page_ = "<html><body>请先登录</body></html>";
  Result r = runCli({"--home", home_.path(), "collect", test::readData("collect/baijiahao_article/address")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("mofa: 页面中没有找到文章正文", 0), 0u) << r.err;
}

// A failed query exits 1, says why, and leaves the keyword's earlier list as it was; a query
// that finds nothing says so and keeps it too.
TEST(KeywordsCommand, AFailedOrEmptyQueryKeepsTheEarlierFile) {
  test::LocalHttpServer server([](const test::RecordedRequest& r) {
    // Targets starting with /empty get an answer with an empty list; every other target gets a
    // 100-byte body with resetAfter 0, the reply the "/reset" case expects to be reported as the
    // connection being cut.
    if (r.target().rfind("/empty", 0) == 0) return test::ok("window.baidu.sug({q:\"x\",p:false,s:[]});");
    test::Reply reply;
    reply.bytes = test::httpResponse(200, "OK", "", std::string(100, 'a'));
    reply.resetAfter = 0;
    return reply;
  });
  test::TempDir home;
  // An earlier list for the keyword is written first; each case checks its bytes are unchanged
  // afterwards.
  ASSERT_TRUE(writeFileAtomic(home.file("减肥.TXT"), G("旧的列表\r\n")).ok());
  const struct Case {
    std::string endpoint;
    int status;
    std::string err;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()), 1,
       "mofa: 关键词查询失败：无法连接服务器（连接被拒绝或找不到服务器）。原有的关键词文件保持不变。"
       "请检查网络连接和联想服务地址（mofa.ini 的 [endpoints] baidu_suggestion）后重试。\n"},
      {server.url("/reset"), 1,
       "mofa: 关键词查询失败：连接被服务器中断。原有的关键词文件保持不变。"
       "请检查网络连接和联想服务地址（mofa.ini 的 [endpoints] baidu_suggestion）后重试。\n"},
      {server.url("/empty"), 0, "mofa: 没有找到“减肥”的下拉联想词，原有的关键词文件保持不变。可以换一个关键词再试。\n"},
  };
  // The endpoint is a refused port, a resetting server or an empty answer; only the empty answer
  // exits 0, but all three print nothing on standard output and keep the earlier file.
  for (const Case& c : cases) {
    ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "baidu_suggestion", c.endpoint}).status, 0);
    Result r = runCli({"--home", home.path(), "keywords", "减肥"});
    EXPECT_EQ(r.status, c.status) << c.endpoint;
    EXPECT_EQ(r.out, "") << c.endpoint;
    EXPECT_EQ(r.err, c.err) << c.endpoint;
    EXPECT_EQ(readFileBytes(home.file("减肥.TXT")).value_or(""), G("旧的列表\r\n")) << c.endpoint;
  }
}

TEST(KeywordsCommand, PrintsAndSaves) {
  test::LocalHttpServer server([](const test::RecordedRequest& r) {
    // Only the seed query with p=2 gets three suggestions, one repeated; every other query gets a
    // single one.
    if (r.target() == "/su?wd=%E6%89%8B%E6%9C%BA&p=2")
      return test::ok(G("window.baidu.sug({s:[\"手机壳\",\"手机膜\",\"手机壳\"]});"));
    return test::ok(G("window.baidu.sug({s:[\"更多\"]});"));
  });
  test::TempDir home;
  // The server's URL for "/" without its trailing slash is the endpoint base, to which the client
  // adds the query path.
  const std::string base = server.url("/").substr(0, server.url("/").size() - 1);
  ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "baidu_suggestion", base}).status, 0);

  // --exact sends only the seed query: the repeated suggestion is dropped, output uses LF and the
  // saved file CRLF.
  Result r = runCli({"--home", home.path(), "keywords", "--exact", "手机"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "手机壳\n手机膜\n");
  EXPECT_EQ(readFileBytes(home.file("手机.TXT")).value_or(""), G("手机壳\r\n手机膜\r\n"));
  EXPECT_EQ(server.requests().size(), 1u);

  // Under --gbk the keyword is still typed in the terminal's UTF-8; only the output is GBK.
  r = runCli({"--home", home.path(), "--gbk", "keywords", "手机"});
  // Without --exact the suggestion from the follow-up queries appears once, after the first seed
  // suggestion, and the repeats are dropped; under --gbk the printed lines end in CRLF.
  EXPECT_EQ(r.out, G("手机壳\r\n更多\r\n手机膜\r\n"));
  EXPECT_EQ(server.requests().size(), 1u + 1u + 3u);  // the seed, then each of its three completions

  // An empty keyword is refused with a message; --fuzzy is not an accepted option, so that run is
  // a usage error.
  EXPECT_EQ(runCli({"--home", home.path(), "keywords", ""}).err, "mofa: 请输入关键词！\n");
  EXPECT_EQ(runCli({"keywords", "--fuzzy", "x"}).status, 2);
}

TEST(VideoCommand, PrintsTheAddressesAndDownloads) {
  test::VideoServer media(test::readData("video/resolver_answer/answer.html"));
  media.setVideo("the video");
  test::TempDir home;
  Result r = runCli({"--home", home.path(), "video", "https://v.douyin.com/x/"});
  // Without video_resolver configured the command exits 1 and the media server receives no
  // request.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: 未配置视频解析服务 (mofa config set endpoints video_resolver URL)\n");
  EXPECT_TRUE(media.server().requests().empty());

  ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "video_resolver", media.base()}).status, 0);
  // Text around the link is accepted; the cover address is printed, then the video address, and
  // the video is saved at the --download path.
  r = runCli({"--home", home.path(), "video", "看看 https://v.douyin.com/x/", "--download", home.file("v.mp4")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, media.base() + "/cover/c123.jpg\n" + media.base() + "/video/v123.mp4?sign=ab12\n");
  EXPECT_EQ(readFileBytes(home.file("v.mp4")).value_or(""), "the video");

  media.setAnswer("<html>链接无效</html>");
  r = runCli({"--home", home.path(), "video", "https://v.douyin.com/y/", "--download", home.file("w.mp4")});
  EXPECT_EQ(r.status, 1);
  // An answer without markers prints two empty lines, exits 1 and writes nothing at the download
  // path.
  EXPECT_EQ(r.out, "\n\n");
  EXPECT_EQ(r.err.rfind("mofa: 没有从这个链接解析出视频。", 0), 0u) << r.err;
  EXPECT_FALSE(fileExists(home.file("w.mp4")));
  // Without a download too: a resolver that cannot be read says why and exits 1.
  ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "video_resolver",
                    "http://127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort())})
                .status,
            0);
  // A resolver on a refused port fails with a connection message even when nothing is to be
  // downloaded.
  r = runCli({"--home", home.path(), "video", "https://v.douyin.com/y/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: 视频链接解析失败：无法连接服务器（连接被拒绝或找不到服务器）。请检查网络连接后重新解析。\n");
  // --download with no path after it is a usage error.
  EXPECT_EQ(runCli({"video", "x", "--download"}).status, 2);
}

}  // namespace
}  // namespace mofa
