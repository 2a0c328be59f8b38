// mofa clean, mofa replace and mofa count, run in-process.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli_runner.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;

using Result = test::CliResult;
using test::runCli;

const std::string kEmoji = H("94 39 FC 36");  // 😀 in GB18030

TEST(CliTextCommands, GbkIsByteExact) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input, expected;
  };
  // With --gbk, bytes in and bytes out are raw GBK, and the option may stand before or after the
  // command. In count, 字数 is a byte total. 一二三\r\nabc gives 3 two-byte characters + CR LF 2 + 3 =
  // 11 over 2 lines. Empty input counts 0 over 1 line. replace takes FIND and REPLACEMENT split at
  // a space, and an argument with no space changes nothing. join-lines in GBK mode joins only at
  // CR LF, so a lone LF stays.
  const std::vector<Case> cases = {
      {"indent", {"--gbk", "clean", "indent"}, G("甲\r\n乙\r\n"), G("甲\r\n    乙\r\n    ")},
      {"blank-lines", {"clean", "blank-lines", "--gbk"}, G("甲\r\n\r\n乙"), G("甲\r\n\r\n\r\n\r\n乙")},
      {"trim-lines", {"--gbk", "clean", "trim-lines"}, G("  标题\r\n\r\na\r\n正文　"), G("标题\r\n正文\r\n")},
      {"delete-blank-lines",
       {"--gbk", "clean", "delete-blank-lines"},
       G("甲\r\n  \r\n \r\n乙\r\n"),
       G("甲\r\n  \r\n乙\r\n")},
      {"join-lines works on the whole input", {"--gbk", "clean", "join-lines"}, G("甲\r\n乙\r\n丙\r\n"), G("甲乙丙")},
      {"to-halfwidth works on the whole input",
       {"--gbk", "clean", "to-halfwidth"},
       G("ＡＢ１　２\r\n") + kEmoji,
       "AB1 2\r\n" + kEmoji},
      {"to-fullwidth keeps four-byte characters",
       {"--gbk", "clean", "to-fullwidth"},
       "a1 " + kEmoji + "9",
       G("ａ１　") + kEmoji + G("９")},
      {"delete TEXT, typed in the terminal's UTF-8",
       {"--gbk", "clean", "delete", "的"},
       G("我的书\r\n你的笔"),
       G("我书\r\n你笔")},
      {"delete an empty TEXT", {"--gbk", "clean", "delete", ""}, G("我的书"), G("我的书")},
      {"replace, typed in the terminal's UTF-8",
       {"--gbk", "replace", "电脑 计算机"},
       G("电脑，电脑\r\n"),
       G("计算机，计算机\r\n")},
      {"replace without a space changes nothing", {"--gbk", "replace", G("电脑")}, G("电脑"), G("电脑")},
      {"replace never matches inside a character", {"--gbk", "replace", "a b"}, H("81 61") + "a", H("81 61") + "b"},
      {"count", {"--gbk", "count"}, G("一二三\r\nabc"), G("字数/行数统计结果：\r\n\r\n  字数： 11\r\n  行数： 2\r\n")},
      {"count of nothing", {"--gbk", "count"}, "", G("字数/行数统计结果：\r\n\r\n  字数： 0\r\n  行数： 1\r\n")},
      {"stray bytes pass unchanged",
       {"--gbk", "clean", "indent"},
       H("80 FF 0D 0A 81"),
       H("80 FF 0D 0A 20 20 20 20 81")},
      {"LF-only input is not converted", {"--gbk", "clean", "join-lines"}, "a\nb\r\nc", "a\nbc"},
  };
  // Every case must also leave standard error empty.
  for (const auto& c : cases) {
    Result r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
  }
}

TEST(CliTextCommands, DefaultsToUtf8InTheInputsLineBreakStyle) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input, expected;
  };
  // Without --gbk, the input is decoded from GBK or UTF-8 and the output is UTF-8 in the input's
  // own line-break style. count still counts GBK bytes, with each LF counted as a CR LF:
  // 一二三\nabc\n gives 6 + 2 + 3 + 2 = 13 over 3 lines.
  const std::vector<Case> cases = {
      {"LF stays LF", {"clean", "trim-lines"}, "  标题\n\na\n正文　\n", "标题\n正文\n"},
      {"CR LF stays CR LF", {"clean", "indent"}, "甲\r\n乙", "甲\r\n    乙"},
      {"LF is a line break for the commands", {"clean", "blank-lines"}, "甲\n乙\n", "甲\n\n乙\n\n"},
      {"GBK input, UTF-8 output", {"clean", "to-halfwidth"}, G("ＡＢ，中文。"), "AB,中文。"},
      {"argument in UTF-8", {"replace", "电脑 计算机"}, "买电脑\n", "买计算机\n"},
      {"delete TEXT in UTF-8", {"clean", "delete", "的"}, "我的书", "我书"},
      {"outside GBK survives the round trip", {"clean", "to-fullwidth"}, "😀a", "😀ａ"},
      {"count in GBK bytes, LF taken as CR LF",
       {"count"},
       "一二三\nabc\n",
       "字数/行数统计结果：\n\n  字数： 13\n  行数： 3\n"},
  };
  for (const auto& c : cases) {
    // Each case is a fresh in-process run, so no state carries between cases.
    Result r = runCli(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.name;
  }
}

TEST(CliTextCommands, ReadsTheNamedFile) {
  test::TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir.file("a.txt"), G("甲\r\n乙")).ok());
  // A named file takes precedence: the standard input text "ignored" is not read.
  Result r = runCli({"--gbk", "clean", "indent", dir.file("a.txt")}, "ignored");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, G("甲\r\n    乙"));
  // Without --gbk the same GBK file is still understood. Deleting 乙 leaves 甲 and its CR LF,
  // written as UTF-8.
  r = runCli({"clean", "delete", "乙", dir.file("a.txt")});
  EXPECT_EQ(r.out, "甲\r\n");
  r = runCli({"replace", "甲 丙", dir.file("a.txt")});
  EXPECT_EQ(r.out, "丙\r\n乙");
  // 甲\r\n乙 counts as two 2-byte characters plus the 2-byte CR LF, giving 6 over 2 lines.
  r = runCli({"count", dir.file("a.txt")});
  EXPECT_EQ(r.out, "字数/行数统计结果：\r\n\r\n  字数： 6\r\n  行数： 2\r\n");
  // A byte that is not text counts as the one byte it is.
  ASSERT_TRUE(writeFileAtomic(dir.file("stray.txt"), "\xFF").ok());
  r = runCli({"count", dir.file("stray.txt")});
  EXPECT_EQ(r.out, "字数/行数统计结果：\r\n\r\n  字数： 1\r\n  行数： 1\r\n");
}

TEST(CliTextCommands, UnreadableFileIsAnError) {
  test::TempDir dir;
  const std::string missing = dir.file("missing.txt");
  // Every text command fails a missing file the same way: status 1, nothing on standard output,
  // and one message naming the path.
  const std::vector<std::vector<std::string>> commands = {
      {"clean", "indent", missing},
      {"clean", "delete", "x", missing},
      {"replace", "a b", missing},
      {"count", missing},
  };
  for (const auto& args : commands) {
    Result r = runCli(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "mofa: cannot read " + missing + ": no such file\n") << args[0];
  }
  // A directory given as the file gets its own reason in the message.
  Result r = runCli({"clean", "indent", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: cannot read " + dir.path() + ": it is a directory\n");
}

TEST(CliTextCommands, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Only the first line of standard error is checked, since a usage error may add a hint line
  // after it.
  const std::vector<Case> cases = {
      {{"clean"}, "mofa: clean needs an action\n"},
      {{"clean", "frob"}, "mofa: unknown clean action 'frob'\n"},
      {{"clean", "delete"}, "mofa: usage: mofa clean delete TEXT [FILE...]\n"},
      {{"clean", "indent", "-x"}, "mofa: unknown option '-x'\n"},
      {{"replace"}, "mofa: usage: mofa replace \"FIND REPLACEMENT\" [FILE...]\n"},
      {{"count", "-x"}, "mofa: unknown option '-x'\n"},
  };
  for (const auto& c : cases) {
    Result r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    // When err has no '\n', find returns npos and npos + 1 wraps to 0, so the substring is empty
    // and the check fails.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
    EXPECT_EQ(r.out, "") << c.message;
  }
}

TEST(CliTextCommands, OperandsAfterDoubleDashAndStandardInput) {
  // After "--", "-x" is the TEXT to delete rather than an option, and "-" still names standard
  // input.
  Result r = runCli({"clean", "delete", "--", "-x", "-"}, "a-xb-x");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ab");
  // After "--", the operand "-- —" splits at its space into FIND "--" and REPLACEMENT "—".
  r = runCli({"replace", "--", "-- —"}, "a--b");
  EXPECT_EQ(r.out, "a—b");
}

TEST(CliTextCommands, HelpListsThem) {
  Result r = runCli({"--help"});
  // Each usage form must appear verbatim somewhere in the help output.
  for (const char* form :
       {"mofa clean indent|blank-lines|trim-lines|delete-blank-lines|join-lines|to-halfwidth|"
        "to-fullwidth [FILE]",
        "mofa clean delete TEXT [FILE]", "mofa clean ACTION[,ACTION...] [TEXT] [-o DIR | --in-place] [FILE...]",
        "mofa replace \"FIND REPLACEMENT\" [FILE]", "mofa replace \"FIND REPLACEMENT\" [-o DIR | --in-place] [FILE...]",
        "mofa count [FILE...]"})
    EXPECT_NE(r.out.find(form), std::string::npos) << form;
}

}  // namespace
}  // namespace mofa
