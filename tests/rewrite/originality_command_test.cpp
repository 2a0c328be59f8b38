// `mofa originality` against a search service on 127.0.0.1.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "cli_runner.h"
#include "originality_search_server.h"
#include "rewrite/originality_check.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;

using Result = test::CliResult;
using test::runCli;

// Each test gets its own temporary home directory, so the search endpoint that pointAt writes
// applies only to that test's runs.
struct OriginalityCommand : ::testing::Test {
  test::TempDir home;
  // Saves the base URL under [endpoints] baidu_search through the config command. If that fails,
  // ASSERT_EQ marks the test failed and returns from pointAt.
  void pointAt(const std::string& base) {
    ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "baidu_search", base}).status, 0);
  }
};

TEST_F(OriginalityCommand, PrintsOneRowPerPassageThenTheScore) {
  // Every query gets the same page: a results section with 天下文章 inside <em>, and one 更多关于 link.
  // The expected rows below show that only the passage 天下文章 scores 1 against it.
  test::OriginalitySearchServer server("<em>天下文章</em>一大抄，天下文章", 1);
  pointAt(server.base());
  const std::string url = server.base() + "/s?wd=";
  // With --length 4, the text from standard input is cut into three passages: 天下文章, ，原创内 and 容
  // with its line break. The score line is consistent with the share of passages not found: two of
  // three gives 66%, with the fraction dropped, and in the second run one found of one gives 0%.
  Result r = runCli({"--home", home.path(), "originality", "--length", "4"}, "天下文章，原创内容\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Each row holds the number, the passage as shown, the query URL and the score. The URL carries
  // the GBK bytes escaped. The full-width comma is sent as an ASCII comma, and the last passage's
  // line break is sent as CRLF.
  EXPECT_EQ(r.out, "1\t天下文章\t" + url + escapeSearchQuery(G("天下文章")) + "\t1\n" + "2\t原创内\t" + url +
                       escapeSearchQuery(G(",原创内")) + "\t-1\n" + "3\t容\t" + url + escapeSearchQuery(G("容\r\n")) +
                       "\t-1\n" + "百度：66%\n");

  test::TempDir files;
  const std::string file = files.file("稿件.txt");
  ASSERT_TRUE(writeFileAtomic(file, G("天下文章")).ok());
  // Reads a GBK file named on the command line. With --gbk, the output is GBK with CRLF line ends,
  // and the attached form --length=4 is accepted.
  r = runCli({"--gbk", "--home", home.path(), "originality", "--length=4", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, G("1\t天下文章\t") + url + escapeSearchQuery(G("天下文章")) + G("\t1\r\n百度：0%\r\n"));
}

TEST_F(OriginalityCommand, RefusesALengthOutsideOneToAThousand) {
  // Zero, too large, non-numeric and negative lengths, in either the spaced or the = form, all
  // give status 2, the range message, and nothing on standard output.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--length", "0"}, {"--length", "1001"}, {"--length", "abc"}, {"--length=-3"}}) {
    args.insert(args.begin(), {"--home", home.path(), "originality"});
    Result r = runCli(args, "天下文章");
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("请输入1到1000之间的检测字数"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--length"}, "mofa: usage: mofa originality [--length N] [FILE]\n"},
      {{"a.txt", "b.txt"}, "mofa: usage: mofa originality [--length N] [FILE]\n"},
      {{"--bogus"}, "mofa: unknown option '--bogus'\n"},
  };
  for (auto& c : cases) {
    c.args.insert(c.args.begin(), {"--home", home.path(), "originality"});
    Result r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    // Only the first line of standard error is compared. If it holds no newline, find gives npos,
    // npos + 1 wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
  }
}

TEST_F(OriginalityCommand, SaysWhenNothingCouldBeChecked) {
  // Nothing listens at refusedPort, so every search fails.
  pointAt("http://127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()));
  Result r = runCli({"--home", home.path(), "originality"}, "天下文章");
  // Status 1 when no passage got a usable result. The row is still printed, marked 失败, and the
  // score line reads 检测失败.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("1\t天下文章\t"), std::string::npos);
  EXPECT_NE(r.out.find("\t失败\n百度：检测失败\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("mofa: 原创度检测失败：所有选段的搜索都没有返回可用的结果"), std::string::npos);

  // Text of ASCII letters and punctuation alone yields no passage. There are no rows, the status
  // is 0, and the only line says there is nothing to check.
  r = runCli({"--home", home.path(), "originality"}, "ASCII only.");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "百度：无可检测内容\n");
  // A line break is nothing to check either.
  r = runCli({"--home", home.path(), "originality"}, "ASCII only,\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "百度：无可检测内容\n");
}

}  // namespace
}  // namespace mofa
