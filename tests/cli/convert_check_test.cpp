// mofa convert and mofa check, run in-process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli_runner.h"
#include "platform/fake_chinese_converter.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::runCli;
using test::TempDir;

// Placed in the GBK test files to check that a character outside GBK survives each path, from raw
// output to UTF-8 output.
const std::string kEmoji = H("94 39 FC 36");  // 😀 in GB18030

TEST(CliConvert, ConvertsFilesAndStandardInputInTheirEncodings) {
  TempDir dir;
  const std::string gbkFile = dir.file("gbk.txt");
  const std::string utf8File = dir.file("utf8.txt");
  // gbk.txt is GBK with CR LF and utf8.txt is UTF-8 with LF, so a single batch mixes encodings and
  // line ends.
  ASSERT_TRUE(writeFileAtomic(gbkFile, G("软件和头发") + kEmoji + "\r\n").ok());
  ASSERT_TRUE(writeFileAtomic(utf8File, "里面的信息\n").ok());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input, expected;
  };
  // With no file operand, or with the operand "-", text comes from standard input. When files are
  // named, the input is left unread.
  const Case cases[] = {
      {"UTF-8 on standard input, LF kept", {"convert", "s2twp"}, "软件和头发\n", "軟體和頭髮\n"},
      {"standard input named -", {"convert", "t2s", "-"}, "頭髮", "头发"},
      {"a GBK file with an emoji, out as UTF-8", {"convert", "s2t", gbkFile}, "", "軟件和頭髮😀\r\n"},
      {"raw GBK keeps the four-byte form", {"--gbk", "convert", "s2t", gbkFile}, "", G("軟件和頭髮") + kEmoji + "\r\n"},
      {"several files in turn", {"convert", "s2tw", gbkFile, utf8File}, "", "軟件和頭髮😀\r\n裡面的信息\n"},
  };
  for (const Case& c : cases) {
    // Each case is a separate in-process run with its own standard input text.
    test::CliResult r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.name;
  }
}

// The batch rules of the other text commands: -o DIR writes UTF-8 copies, --in-place saves each
// file in its own encoding, and a character GBK lacks keeps its GB18030 form there.
TEST(CliConvert, OutputDirectoryAndInPlace) {
  TempDir dir;
  const std::string gbkFile = dir.file("gbk.txt");
  const std::string utf8File = dir.file("utf8.txt");
  ASSERT_TRUE(writeFileAtomic(gbkFile, G("软件和头发") + kEmoji + "\r\n").ok());
  ASSERT_TRUE(writeFileAtomic(utf8File, "里面的信息\n").ok());

  // -o writes UTF-8 copies under DIR, named after their sources. The checks show the sources stay
  // as they were.
  test::CliResult r = runCli({"convert", "s2twp", "-o", dir.file("out"), gbkFile, utf8File});
  EXPECT_EQ(r.status, 0) << r.err;
  // s2twp changes vocabulary as well as character forms, so these copies differ from the s2t
  // results below.
  EXPECT_EQ(readFileBytes(dir.file("out/gbk.txt")), "軟體和頭髮😀\r\n");
  EXPECT_EQ(readFileBytes(dir.file("out/utf8.txt")), "裡面的資訊\n");
  EXPECT_EQ(readFileBytes(gbkFile), G("软件和头发") + kEmoji + "\r\n");

  // --in-place rewrites each file in its own encoding. The GBK file stays GBK, emoji bytes
  // included, and the UTF-8 file stays UTF-8.
  r = runCli({"convert", "s2t", "--in-place", gbkFile, utf8File});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFileBytes(gbkFile), G("軟件和頭髮") + kEmoji + "\r\n");
  EXPECT_EQ(readFileBytes(utf8File), "裏面的信息\n");
}

TEST(CliConvert, Errors) {
  // A missing conversion name gives status 2, the list of valid names and a hint line.
  test::CliResult r = runCli({"convert"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "mofa: convert needs a conversion: s2t|s2tw|s2twp|s2hk|t2s|tw2s|hk2s\nTry 'mofa --help' for more "
            "information.\n");
  r = runCli({"convert", "s2jp"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mofa: unknown conversion 's2jp'\nTry 'mofa --help' for more information.\n");

  TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir.file("a.txt"), "头发").ok());
  // Operands are handled in order and a failed read does not stop the batch. a.txt's converted
  // text still reaches standard output, while the missing file adds an error and makes the status
  // 1.
  r = runCli({"convert", "s2t", dir.file("missing.txt"), dir.file("a.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "頭髮");
  EXPECT_EQ(r.err, "mofa: cannot read " + dir.file("missing.txt") + ": no such file\n");

  // Without a converter nothing is read or written and the message says why.
  test::TestEnvironment bare;
  r = runCli(bare.env(), {"convert", "s2t", "--in-place", dir.file("a.txt")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "mofa: 简繁转换不可用。\n");
  EXPECT_EQ(readFileBytes(dir.file("a.txt")), "头发");

  // A converter that fails leaves the file as it was and the run fails.
  FakeChineseConverter failing;
  // The bare environment is copied with its chinese member pointed at the fake. After failWith,
  // each conversion fails with that message.
  Environment withFailing = bare.env();
  withFailing.chinese = &failing;
  failing.failWith("简繁转换失败：测试");
  r = runCli(withFailing, {"convert", "s2t", "--in-place", dir.file("a.txt")});
  EXPECT_EQ(r.status, 1);
  // The converter's message is printed unchanged after the program prefix.
  EXPECT_EQ(r.err, "mofa: 简繁转换失败：测试\n");
  EXPECT_EQ(readFileBytes(dir.file("a.txt")), "头发");
}

// Each check test gets its own environment and temporary directory.
class CliCheck : public ::testing::Test {
 protected:
  test::TestEnvironment environment_;
  TempDir dir_;
  // Initialised from dir_, which works only because dir_ is declared, and so constructed, before
  // it.
  std::string words_ = dir_.file("words.txt");
  // The list uses three line forms: word=suggestion, a bare word, and a line starting with '!'.
  void SetUp() override { ASSERT_TRUE(writeFileAtomic(words_, "最佳=较好\n国家级\n第一=领先\n!第一次\n").ok()); }
  // args is taken by value so "check" can be put in front of the caller's options.
  test::CliResult check(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "check");
    return runCli(environment_.env(), args, input);
  }
};

TEST_F(CliCheck, PrintsEachOccurrenceAndExitsOneWhenFound) {
  const std::string draft = dir_.file("draft.txt");
  // A GBK draft with CR LF, with the four-byte emoji just before 最佳.
  ASSERT_TRUE(writeFileAtomic(draft, G("第一次用") + kEmoji + G("最佳\r\n国家级第一") + "\r\n").ok());
  test::CliResult r = check({"--words", words_, draft});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, draft + ":1:6: 最佳 → 较好\n" + draft + ":2:1: 国家级\n" + draft + ":2:4: 第一 → 领先\n");
  EXPECT_EQ(r.err, "");

  // --words=FILE works like --words FILE. Clean text gives status 0 and no output.
  r = check({"--words=" + words_, "-"}, "没有问题\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Text read from standard input is reported under the name "-".
  r = check({"--words", words_}, "最佳");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "-:1:1: 最佳 → 较好\n");
}

TEST_F(CliCheck, UsesTheProgramListWrittenWithItsDefaults) {
  // Without --words, the program's own list is used. It is written into the environment's
  // directory on first use, as the fileExists check confirms.
  test::CliResult r = check({}, "这是全网最低价");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "-:1:3: 全网最低 → 优惠\n");
  EXPECT_TRUE(fileExists(environment_.file("违禁词.txt")));
}

TEST_F(CliCheck, AListOrFileThatCannotBeReadIsNeverAClean) {
  ASSERT_TRUE(writeFileAtomic(dir_.file("empty.txt"), "# nothing\n").ok());
  // A list holding only a comment has no words. This is an error with status 1, not a clean
  // result.
  test::CliResult r = check({"--words", dir_.file("empty.txt")}, "最佳");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: 词库 " + dir_.file("empty.txt") + " 中没有违禁词\n");

  // A named list that does not exist fails and, unlike the program list, is not created.
  r = check({"--words", dir_.file("none.txt")}, "最佳");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err, "");
  EXPECT_FALSE(fileExists(dir_.file("none.txt")));

  // A broken line is reported and skipped; the rest of the list still checks.
  ASSERT_TRUE(writeFileAtomic(dir_.file("broken.txt"), "=较好\n最佳\n").ok());
  // The line with nothing before '=' is reported with its line number and skipped. The remaining
  // 最佳 line still matches.
  r = check({"--words", dir_.file("broken.txt")}, "最佳");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: " + dir_.file("broken.txt") + ": 第 1 行：“=”前没有词\n");
  EXPECT_EQ(r.out, "-:1:1: 最佳\n");

  // A missing text file fails with status 1 even when the list itself is fine.
  r = check({"--words", words_, dir_.file("missing.txt")}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err, "");
  // --words with no value, and an unknown option, are usage errors.
  r = check({"--words"});
  EXPECT_EQ(r.status, 2);
  r = check({"--bogus"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace mofa
