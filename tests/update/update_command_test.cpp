/*
 * Tests the update command from start to finish. Each test runs the CLI against a temporary home
 * directory, with the update_server endpoint either pointed at a local HTTP server or left unset.
 * It then checks the exit status, stdout, stderr and up.ini. Faults are injected by building an
 * Environment where only the file system is a fake.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "cli_runner.h"
#include "local_http_server.h"
#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;

using Result = test::CliResult;
using test::runCli;

TEST(UpdateCommand, PrintsTheAnnouncement) {
  test::LocalHttpServer server([](const test::RecordedRequest&) {
    // The server returns the same percent-encoded body for every request, whatever the path.
    return test::ok("%5B%E6%9B%B4%E6%96%B0%5D%0D%0A%E5%85%AC%E5%91%8A%3D%E4%BB%8A%E6%97%A5%E6%9B%B4%E6%96%B0");
  });
  test::TempDir home;
  // ASSERT stops the test here, so the update command never runs against a home directory without
  // a configured server.
  ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "update_server", server.url("/")}).status, 0);
  Result r = runCli({"--home", home.path(), "update"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "公告：\n今日更新\n");
  // The client requests up.php under the configured base URL.
  EXPECT_EQ(server.lastRequest().target(), "/up.php");
  // The saved file is compared byte for byte, including its CRLF line endings.
  EXPECT_EQ(readFileBytes(home.file("up.ini")).value_or(""), G("[更新]\r\n公告=今日更新\r\n当前版本=30\r\n"));

  // With --gbk, the printed text also uses CRLF line endings.
  r = runCli({"--gbk", "--home", home.path(), "update"});
  EXPECT_EQ(r.out, G("公告：\r\n今日更新\r\n"));
}

// The announcement is printed, but a check that could not leave up.ini did not do its work,
// and the exit status says so.
TEST(UpdateCommand, FailedWriteOfUpIniIsAnError) {
  test::LocalHttpServer server([](const test::RecordedRequest&) { return test::ok("%E5%85%AC%E5%91%8A%3D%E4%BB%8A"); });
  test::TempDir home;
  ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "endpoints", "update_server", server.url("/")}).status, 0);
  FakeFileSystem files;
  files.failWrites(FakeFileSystem::Fault::PermissionDenied, home.file("up.ini"));
  const Environment& real = test::commandLineEnvironment();
  // Only the file system is replaced, so the HTTP request still reaches the local server.
  const Environment failing{real.http, real.clock, files, real.programDirectory, real.sharedSettings};
  const Result r = runCli(failing, {"--home", home.path(), "update"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "公告：\n\n");
  EXPECT_EQ(r.err, "mofa: 无法保存文件 " + home.file("up.ini") + "：没有写入权限\n");
  // The denied write leaves no file behind.
  EXPECT_FALSE(fileExists(home.file("up.ini")));
}

TEST(UpdateCommand, WithoutAServerItSaysSo) {
  test::TempDir home;
  Result r = runCli({"--home", home.path(), "update"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no update server is set"), std::string::npos);
  EXPECT_FALSE(fileExists(home.file("up.ini")));
  // An extra argument is a usage error with status 2, which is separate from status 1 for a
  // missing server.
  EXPECT_EQ(runCli({"--home", home.path(), "update", "extra"}).status, 2);
}

}  // namespace
}  // namespace mofa
