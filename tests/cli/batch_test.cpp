// The text commands over many files in one run: several clean-up actions at once, results in
// command-line order, -o DIR, --in-place, and a bad file that does not stop the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::runCli;
using Result = test::CliResult;

// A four-byte GB18030 sequence outside GBK's two-byte range; every action must carry it through
// unchanged.
const std::string kEmoji = H("94 39 FC 36");  // 😀 in GB18030

// "<missing>" makes an absent file compare unequal to any expected content, including an empty
// one.
std::string contentOf(const std::string& path) { return readFileBytes(path).value_or("<missing>"); }

TEST(CliBatch, SeveralActionsDoWhatAPipeOfSingleRunsDoes) {
  // The article mixes a full-width space, trailing and leading spaces, blank and space-only lines,
  // the four-byte emoji and a pair starting with FF, which no GBK character begins with, so each
  // action has something to change and stray bytes must survive.
  const std::string article = G("  标题　\r\n\r\n  \r\n正文一 的 \r\n\r\n正文二") + kEmoji + H("FF 81") + "\r\n";
  // The same actions appear in different orders: the space-only line is blank only after
  // trim-lines, so delete-blank-lines then trim-lines and the reverse can differ, and the combined
  // run must follow the listed order.
  const std::vector<std::vector<std::string>> lists = {
      {"delete-blank-lines", "trim-lines"},
      {"trim-lines", "delete-blank-lines"},
      {"trim-lines", "indent", "blank-lines"},
      {"to-fullwidth", "to-halfwidth", "join-lines"},
      {"delete", "trim-lines"},
      {"trim-lines", "delete", "indent"},
  };
  for (const auto& list : lists) {
    // joined becomes the comma list, for example "trim-lines,delete,indent"; piped feeds each
    // single run's output into the next single run.
    std::string joined, piped = article;
    for (const std::string& action : list) {
      joined += (joined.empty() ? "" : ",") + action;
      std::vector<std::string> args = {"--gbk", "clean", action};
      if (action == "delete") args.push_back("的");
      piped = runCli(args, piped).out;
    }
    std::vector<std::string> args = {"--gbk", "clean", joined};
    // The text for delete is passed once, after the comma list, just as each single delete run got
    // it.
    if (std::find(list.begin(), list.end(), "delete") != list.end()) args.push_back("的");
    Result r = runCli(args, article);
    EXPECT_EQ(r.status, 0) << joined << ": " << r.err;
    EXPECT_EQ(r.out, piped) << joined;
  }
}

TEST(CliBatch, SeveralFilesGoToStandardOutputInOrder) {
  test::TempDir dir;
  // More files than cores, of very different sizes, so the threads finish out of order.
  std::vector<std::string> files;
  std::string expected;
  for (int i = 0; i < 24; ++i) {
    const std::string name = dir.file("f" + std::to_string(i) + ".txt");
    const std::string line = "  第" + std::to_string(i) + "篇  ";
    std::string body;
    for (int k = 0; k < (i % 3 == 0 ? 3000 : 1); ++k) body += line + "\n";
    ASSERT_TRUE(writeFileAtomic(name, body).ok());
    files.push_back(name);
    for (int k = 0; k < (i % 3 == 0 ? 3000 : 1); ++k) expected += "第" + std::to_string(i) + "篇\n";
  }
  std::vector<std::string> args = {"clean", "trim-lines"};
  args.insert(args.end(), files.begin(), files.end());
  // No standard input is given, so the output is the files' results, which must be joined in
  // command-line order.
  Result r = runCli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // EXPECT_TRUE instead of EXPECT_EQ keeps the tens of thousands of lines out of the failure
  // report.
  EXPECT_TRUE(r.out == expected) << "output out of order or changed";
}

TEST(CliBatch, CountHeadsEachFileWithItsName) {
  test::TempDir dir;
  ASSERT_TRUE(writeFileAtomic(dir.file("a.txt"), G("甲\r\n乙")).ok());
  ASSERT_TRUE(writeFileAtomic(dir.file("b.txt"), "abc\n").ok());
  Result r = runCli({"count", dir.file("a.txt"), dir.file("b.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each report is headed by the file's path and a colon, and uses that file's own line break:
  // CRLF for a.txt, LF for b.txt.
  EXPECT_EQ(r.out, dir.file("a.txt") + ":\r\n字数/行数统计结果：\r\n\r\n  字数： 6\r\n  行数： 2\r\n" +
                       dir.file("b.txt") + ":\n字数/行数统计结果：\n\n  字数： 5\n  行数： 2\n");
}

TEST(CliBatch, OutputDirectoryGetsTheSameNamesAsStandardOutputWould) {
  test::TempDir dir;
  const std::string gbkCrLf = G("  甲  \r\n\r\n乙") + H("FF") + "\r\n";
  const std::string utf8Lf = "  丙\n\n丁 \n";
  ASSERT_TRUE(makeDirectories(dir.file("in")));
  ASSERT_TRUE(writeFileAtomic(dir.file("in/a.txt"), gbkCrLf).ok());
  ASSERT_TRUE(writeFileAtomic(dir.file("in/b.txt"), utf8Lf).ok());
  // Neither out nor out/nested exists yet; -o must create both levels before writing.
  const std::string out = dir.file("out/nested");  // made when missing
  Result r = runCli({"clean", "delete-blank-lines,trim-lines", "-o", out, dir.file("in/a.txt"), dir.file("in/b.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // A file written under -o holds exactly what standard output gives for the same input.
  EXPECT_EQ(contentOf(out + "/a.txt"), runCli({"clean", "delete-blank-lines,trim-lines", dir.file("in/a.txt")}).out);
  // Without --gbk the GBK input comes out as UTF-8 text, while its CRLF breaks and the stray FF
  // byte stay.
  EXPECT_EQ(contentOf(out + "/a.txt"), "甲\r\n乙\xFF\r\n");  // the stray byte kept
  EXPECT_EQ(contentOf(out + "/b.txt"), "丙\n丁\n");
  // The inputs are left as they were.
  EXPECT_EQ(contentOf(dir.file("in/a.txt")), gbkCrLf);
  EXPECT_EQ(contentOf(dir.file("in/b.txt")), utf8Lf);

  // --gbk: the raw bytes; -o may stand anywhere after the command.
  r = runCli({"--gbk", "replace", "-o", out, "甲 戊", dir.file("in/a.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contentOf(out + "/a.txt"), G("  戊  \r\n\r\n乙") + H("FF") + "\r\n");
}

TEST(CliBatch, InPlaceSavesEachFileInItsOwnEncodingAndLineBreaks) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {"gbk.txt", G("  甲  \r\n\r\n乙") + kEmoji + H("FF") + "\r\n", G("甲\r\n乙") + kEmoji + H("FF") + "\r\n"},
      {"utf8-lf.txt", "  丙\n\n丁 😀\n", "丙\n丁 😀\n"},
      {"utf8-bom-cr.txt", "\xEF\xBB\xBF  戊\r\r己\r", "\xEF\xBB\xBF戊\r己\r"},
      // Mixed line ends: the lines the actions left alone keep theirs, as the editor saves them.
      {"utf8-mixed.txt", "  庚\r\n辛\n壬\r\n癸\r", "庚\r\n辛\n壬\r\n癸\r"},
      {"utf16le.txt", H("FF FE 20 00 32 75 0D 00 0A 00 0D 00 0A 00 59 4E"),
       H("FF FE 32 75 0D 00 0A 00 59 4E 0D 00 0A 00")},
  };
  // Every case sits in one run, so each file's own encoding and line breaks must be detected
  // separately.
  std::vector<std::string> args = {"clean", "--in-place", "delete-blank-lines,trim-lines"};
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFileAtomic(dir.file(c.name), c.before).ok());
    args.push_back(dir.file(c.name));
  }
  Result r = runCli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  for (const auto& c : cases) EXPECT_EQ(contentOf(dir.file(c.name)), c.after) << c.name;

  // --gbk: the bytes are the text, written back as they are.
  ASSERT_TRUE(writeFileAtomic(dir.file("raw.txt"), "  a\n" + H("FF")).ok());
  // --in-place comes after the action here, so option order after the command does not matter.
  r = runCli({"--gbk", "clean", "trim-lines", "--in-place", dir.file("raw.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  // The last line had no break; it gains a CRLF even though the file's only other break is LF.
  EXPECT_EQ(contentOf(dir.file("raw.txt")), "a\n" + H("FF") + "\r\n");
}

TEST(CliBatch, InPlaceLeavesAloneWhatItWouldDamageOrNotChange) {
  test::BasicTestEnvironment<FakeFileSystem> env;
  const std::string clean = env.file("clean.txt"), zero = env.file("zero.txt"), dirty = env.file("dirty.txt");
  // clean.txt is already in the state trim-lines gives, so it must not be rewritten at all.
  ASSERT_TRUE(writeFileAtomic(clean, G("甲\r\n乙\r\n")).ok());
  // The editor reads a file up to a zero byte; saving that text would drop the rest.
  const std::string withZero = G("  甲\r\n") + std::string(1, '\0') + G("乙\r\n");
  ASSERT_TRUE(writeFileAtomic(zero, withZero).ok());
  ASSERT_TRUE(writeFileAtomic(dirty, G("  甲\r\n")).ok());
  // FakeFileSystem records every write; only those after the setup writes above are compared.
  const size_t writesBefore = env.files().writes().size();
  Result r = test::runCli(env.env(), {"clean", "trim-lines", "--in-place", clean, zero, dirty});
  // Status 1 reports the file left unsaved, while dirty.txt is still saved in the same run.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: not saved " + zero + ": it holds a zero byte, and the text after it would be lost\n");
  EXPECT_EQ(contentOf(zero), withZero);
  EXPECT_EQ(contentOf(dirty), G("甲\r\n"));
  const std::vector<std::string> writes = env.files().writes();
  EXPECT_EQ(std::vector<std::string>(writes.begin() + static_cast<std::ptrdiff_t>(writesBefore), writes.end()),
            std::vector<std::string>{dirty});
}

TEST(CliBatch, AFileThatFailsIsReportedAndTheRestAreDone) {
  test::BasicTestEnvironment<FakeFileSystem> env;
  const std::string a = env.file("a.txt"), missing = env.file("missing.txt"), b = env.file("b.txt");
  ASSERT_TRUE(writeFileAtomic(a, "  a\n").ok());
  ASSERT_TRUE(writeFileAtomic(b, "  b\n").ok());
  ASSERT_TRUE(makeDirectories(env.file("sub")));
  ASSERT_TRUE(writeFileAtomic(env.file("sub/a.txt"), "  other a\n").ok());

  // Unreadable files, to standard output: the others still come out, in order.
  Result r = test::runCli(env.env(), {"clean", "trim-lines", a, missing, env.home(), b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a\nb\n");
  EXPECT_EQ(r.err, "mofa: cannot read " + missing + ": no such file\nmofa: cannot read " + env.home() +
                       ": it is a directory\n");

  // A write that fails, and a second file of the same name under DIR.
  const std::string out = env.file("out");
  // The disk-full fault is planned only for out/b.txt, so a.txt under DIR is still written.
  env.files().failWrites(FakeFileSystem::Plan{FakeFileSystem::Fault::DiskFull, out + "/b.txt"});
  r = test::runCli(env.env(), {"clean", "trim-lines", "-o", out, a, b, env.file("sub/a.txt")});
  EXPECT_EQ(r.status, 1);
  // sub/a.txt would land on the same out/a.txt as the first a.txt; the earlier file wins and the
  // later one is skipped and reported.
  EXPECT_EQ(r.err, "mofa: " + fileWriteError(out + "/b.txt", ENOSPC).message() + "\nmofa: skipped " +
                       env.file("sub/a.txt") + ": " + a + " has the same name\n");
  EXPECT_EQ(contentOf(out + "/a.txt"), "a\n");
  EXPECT_FALSE(fileExists(out + "/b.txt"));

  // A folder that cannot be made stops the run before any file.
  env.files().failWrites(FakeFileSystem::Fault::PermissionDenied, env.file("denied"));
  r = test::runCli(env.env(), {"count", "-o", env.file("denied"), a});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: cannot create directory " + env.file("denied") + "\n");
}

// Usage mistakes end with status 2, unlike the per-file failures above, which end with 1, and
// print nothing to standard output.
TEST(CliBatch, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"clean", "trim-lines", "-o"}, "mofa: -o needs a directory\n"},
      {{"clean", "trim-lines", "--in-place", "-o", "d", "a"}, "mofa: -o and --in-place cannot be used together\n"},
      {{"clean", "trim-lines", "--in-place"}, "mofa: -o and --in-place need FILEs\n"},
      {{"clean", "trim-lines,frob", "a"}, "mofa: unknown clean action 'frob'\n"},
      {{"clean", "trim-lines,", "a"}, "mofa: unknown clean action ''\n"},
      {{"clean", "trim-lines,delete"}, "mofa: usage: mofa clean delete TEXT [FILE...]\n"},
      {{"count", "--in-place", "a"}, "mofa: count cannot write its report in place\n"},
      {{"replace", "a b", "x", "-"},
       "mofa: replace: standard input ('-') cannot be one of several FILEs or be written to files\n"},
      {{"replace", "a b", "-o", "d", "-"},
       "mofa: replace: standard input ('-') cannot be one of several FILEs or be written to files\n"},
  };
  for (const auto& c : cases) {
    Result r = runCli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    // Only the first line of the error is compared, so further usage text may follow it.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
    EXPECT_EQ(r.out, "") << c.message;
  }
}

}  // namespace
}  // namespace mofa
