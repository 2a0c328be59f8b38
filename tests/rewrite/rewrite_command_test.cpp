// mofa rewrite, run in-process against a local server that answers as the translators do.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "cli_runner.h"
#include "fake_translators.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;

using Result = test::CliResult;
using test::runCli;

// Every command runs against a fresh home directory, so settings and the translation cache never
// leak between tests.
class RewriteCommandTest : public ::testing::Test {
 protected:
  // Puts --home in front of the caller's arguments, so each helper call and test reaches the same
  // home.
  Result run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--home", home_.path()});
    return runCli(args, input);
  }
  // Points all four translator endpoints, web and API, at one local server. Both the free modes
  // and the API mode then reach it.
  void serve(const LocalHttpServer& server) {
    for (const char* key :
         {"baidu_translate_web", "google_translate_web", "iciba_translate_web", "baidu_translate_api"})
      ASSERT_EQ(run({"config", "set", "endpoints", key, server.url("")}).status, 0);
  }
  test::TempDir home_;
};

TEST_F(RewriteCommandTest, FreeModesPrintTheRewrittenDocument) {
  LocalHttpServer server(test::translatorReply);
  serve(server);
  // Two lines give one progress line each on standard error, 50% then 100%. The cache file
  // 译文缓存.ini is written into the home directory.
  Result r = run({"rewrite"}, "第一行\n第二行\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "回第一行\n回第二行\n");  // UTF-8, in the input's line-break style
  EXPECT_EQ(r.err, "伪原创中....50%\n伪原创中....100%\n");
  EXPECT_TRUE(fileExists(home_.file("译文缓存.ini")));

  // Under --gbk, both input and output are GBK. The document, which has no line break, comes back
  // ending in CRLF.
  r = run({"--gbk", "rewrite", "--mode", "free2"}, G("你好"));
  EXPECT_EQ(r.out, G("回你好\r\n"));
}

TEST_F(RewriteCommandTest, ApiModeAndItsErrors) {
  // n counts only the requests that were answered with a translation. An API rewrite makes two of
  // them per document.
  int n = 0;
  LocalHttpServer server([&](const RecordedRequest& q) {
    if (test::formValue(q.body, "q") == "fail")
      return test::ok(R"({"error_code":"54003","error_msg":"Invalid Access Limit"})");
    ++n;
    return test::translatorReply(q);
  });
  serve(server);
  Result r = run({"rewrite", "--mode=api"}, "正文\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "回正文\r\n");
  // 4 is half of the 8 GBK bytes in the rewritten text 回正文 plus CRLF, matching apiSuccessText in
  // the driver tests.
  EXPECT_EQ(r.err, "伪原创成功4字\n");
  EXPECT_EQ(n, 2);

  // The request carrying "fail" gets an error reply. The command exits 1, prints nothing on
  // standard output, and explains the error code on standard error.
  r = run({"rewrite", "--mode", "api"}, "fail");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "伪原创收费失败，文档保持不变。\n错误代码: 54003（访问频率受限）\n错误信息: Invalid Access "
            "Limit\n请稍后再试。\n");
}

// With the network down the output still holds every line, and the exit status and standard
// error say the rewrite is not whole.
TEST_F(RewriteCommandTest, LinesNotRewrittenKeepTheirTextAndExitOne) {
  // Only the three web translators are used by the free mode, so only they are pointed at the port
  // that refuses connections.
  for (const char* key : {"baidu_translate_web", "google_translate_web", "iciba_translate_web"})
    ASSERT_EQ(
        run({"config", "set", "endpoints", key, "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort())})
            .status,
        0);
  Result r = run({"rewrite"}, "第一行\n第二行\n");
  EXPECT_EQ(r.status, 1);
  // Every line is printed unchanged. Status 1 and the count of 2 on standard error show that the
  // rewrite is incomplete.
  EXPECT_EQ(r.out, "第一行\n第二行\n");
  EXPECT_EQ(r.err,
            "伪原创中....50%\n伪原创中....100%\nmofa: 伪原创未完成：有 2 行未能改写（翻译服务没有应答），"
            "这些行保持原文。请检查网络连接后重试。\n");
}

TEST_F(RewriteCommandTest, DiffPrintsTheShareAndThePassages) {
  ASSERT_TRUE(writeFileAtomic(home_.file("a.txt"), "今天天气很好。\n我们去公园。\n").ok());
  ASSERT_TRUE(writeFileAtomic(home_.file("b.txt"), "今天天气不错。\n我们去公园。\n").ok());
  Result r = run({"rewrite", "--diff", home_.file("a.txt"), home_.file("b.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The original has 13 characters, 7 plus 6, of which 11 are shared. That leaves 2 changed, and
  // 2/13 is about 15.38%, printed as 15.4%. Each diff row gives the side, the line number and the
  // passage.
  EXPECT_EQ(r.out, "改动 15.4%：原文 13 字，伪原创 13 字，相同 11 字\n-\t1\t很好\n+\t1\t不错\n");
}

TEST_F(RewriteCommandTest, ErrorsAndUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {"empty document", {"rewrite"}, 1, "mofa: 别闹，最少也得写点内容吧？\n"},
      {"unknown mode", {"rewrite", "--mode", "free3"}, 2, "mofa: unknown mode 'free3'\n"},
      {"diff needs two files", {"rewrite", "--diff", "a"}, 2, "mofa: rewrite --diff needs ORIGINAL and REWRITTEN\n"},
      {"unknown option", {"rewrite", "--fast"}, 2, "mofa: unknown option '--fast'\n"},
      {"missing file", {"rewrite", "/nonexistent/x.txt"}, 1, "mofa: cannot read /nonexistent/x.txt: no such file\n"},
  };
  // Usage errors exit 2, while an empty document or an unreadable file exits 1. Only the first
  // line of standard error is compared.
  for (const Case& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err) << c.name;
  }
}

}  // namespace
}  // namespace mofa
