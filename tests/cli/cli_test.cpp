/*
 * Tests run the mofa command line in-process through runCli and check the exit status and the
 * captured standard output and error. The status is 0 on success, 1 when a command runs but fails,
 * and 2 for usage errors. The config tests pass a temporary directory with --home and read the
 * bytes of mofa.ini back to see the exact stored form. One test swaps the file system of the real
 * command-line environment for a fake that refuses writes, then checks the message and that the
 * file on disk did not change.
 */
#include "cli/cli.h"
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using Result = test::CliResult;
using test::runCli;

// Help must list the config get form. --version prints only the program name and the compiled
// MOFA_VERSION.
TEST(Cli, HelpVersionAndUsage) {
  Result r = runCli({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("mofa config get"), std::string::npos);
  r = runCli({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "mofa " MOFA_VERSION "\n");
  // An empty argument list is a usage error (status 2), not a request for help. An unknown command
  // is one too.
  EXPECT_EQ(runCli({}).status, 2);
  r = runCli({"frobnicate"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("unknown command"), std::string::npos);
}

TEST(CliConfig, SetGetUnset) {
  test::TempDir home;
  // --home is accepted after the operands here and before the command in the later calls.
  EXPECT_EQ(runCli({"config", "set", "network", "proxy", "127.0.0.1:8080", "--home", home.path()}).status, 0);
  // The stored form is a bracketed section header and key=value, each line ending in CR LF.
  EXPECT_EQ(readFileBytes(home.file("mofa.ini")).value(), "[network]\r\nproxy=127.0.0.1:8080\r\n");
  // Lookup ignores case, so NETWORK/Proxy finds the value stored under network/proxy.
  Result r = runCli({"--home", home.path(), "config", "get", "NETWORK", "Proxy"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "127.0.0.1:8080\n");
  r = runCli({"--home", home.path(), "config", "get", "network", "missing", "--default", "d"});
  EXPECT_EQ(r.out, "d\n");
  // A missing key with no --default prints an empty line.
  r = runCli({"--home", home.path(), "config", "get", "network", "missing"});
  EXPECT_EQ(r.out, "\n");
  EXPECT_EQ(runCli({"--home", home.path(), "config", "unset", "network", "proxy"}).status, 0);
  EXPECT_EQ(runCli({"--home", home.path(), "config", "get", "network", "proxy"}).out, "\n");
  // With only a section, unset removes the whole section. The file is left empty rather than
  // removed.
  EXPECT_EQ(runCli({"--home", home.path(), "config", "unset", "network"}).status, 0);
  EXPECT_EQ(readFileBytes(home.file("mofa.ini")).value(), "");
}

TEST(CliConfig, RefusedWriteIsAnError) {
  test::TempDir home;
  // A section name containing ']' is refused with status 1 and a message.
  Result r = runCli({"--home", home.path(), "config", "set", "a]b", "k", "v"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(r.err.empty());
  // A value with a line break is refused too. Neither write happened, so mofa.ini was never
  // created.
  r = runCli({"--home", home.path(), "config", "set", "s", "k", "line\nbreak"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fileExists(home.file("mofa.ini")));
}

// A write the disk refuses is an error that names the file and the reason.
TEST(CliConfig, FailedWriteSaysWhy) {
  test::TempDir home;
  // A real write first stores k=old, so the file's bytes can be compared after the failures.
  ASSERT_EQ(runCli({"--home", home.path(), "config", "set", "s", "k", "old"}).status, 0);
  FakeFileSystem files;
  // Every write under the home directory now fails as DiskFull.
  files.failWrites(FakeFileSystem::Fault::DiskFull, home.path());
  const Environment& real = test::commandLineEnvironment();
  // Copies the real environment with only the file system replaced.
  const Environment failing{real.http, real.clock, files, real.programDirectory, real.sharedSettings};
  const std::string ini = home.file("mofa.ini");
  // Set, unset of a key and unset of a section must each hit the same refused write.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"set", "s", "k", "new"}, {"unset", "s", "k"}, {"unset", "s"}}) {
    // The prefix makes args[3] the subcommand, which labels each failure.
    args.insert(args.begin(), {"--home", home.path(), "config"});
    const Result r = runCli(failing, args);
    EXPECT_EQ(r.status, 1) << args[3];
    // The message holds the full path and a reason derived from the fault kind.
    EXPECT_EQ(r.err, "mofa: 无法保存文件 " + ini + "：磁盘空间不足\n") << args[3];
  }
  // None of the three failed writes touched the old value.
  EXPECT_EQ(readFileBytes(ini).value(), "[s]\r\nk=old\r\n");
}

// A missing subcommand, too few operands for get or set, and an unknown subcommand each give
// status 2.
TEST(CliConfig, UsageErrors) {
  EXPECT_EQ(runCli({"config"}).status, 2);
  EXPECT_EQ(runCli({"config", "get", "only-section"}).status, 2);
  EXPECT_EQ(runCli({"config", "set", "s", "k"}).status, 2);
  EXPECT_EQ(runCli({"config", "frob"}).status, 2);
}

}  // namespace
}  // namespace mofa
