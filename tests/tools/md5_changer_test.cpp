/*
 * Tests the MD5 changer: the digest helper, how the copy's path is named, and changeFileMd5, which
 * writes a copy of a file with kMd5ChangerExtraBytes appended so its digest differs while the
 * original is left as it was. Md5ChangerTest gives each test a ToolsEnvironment, whose file system
 * can be told to fail writes, and a temporary directory whose listing shows that a refusal,
 * failure or cancel leaves no file behind. The window tests drive Md5Changer through a recording
 * view and PostedClosures, running the closures the worker posts until the job stops, so view
 * calls are seen in the order the window would get them.
 */
#include "tools/md5_changer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_system.h"
#include "tools_test_support.h"

namespace mofa {
namespace {

using test::U;

// Fixed expected digests for the empty input and for "abc" pin md5Hex to 32 lowercase hex
// characters.
TEST(Md5Hex, KnownDigests) {
  EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

// "_改" goes before the last dot of the final path component only: "archive.tar.gz" becomes
// "archive.tar_改.gz", a dot in a folder name ("/v.d/clip") is ignored, a name without a dot gets
// the suffix at its end, and a leading dot (".hidden") is not taken as an extension.
TEST(ChangedCopyPath, UnderscoreGaiBeforeTheExtension) {
  struct Case {
    const char* path;
    const char* copy;
  } cases[] = {
      {"/v/片段.mp4", "/v/片段_改.mp4"}, {"/v/archive.tar.gz", "/v/archive.tar_改.gz"},
      {"/v/README", "/v/README_改"},     {"/v/.hidden", "/v/.hidden_改"},
      {"/v.d/clip", "/v.d/clip_改"},     {"clip.mov", "clip_改.mov"},
  };
  // Streaming the input path into the failure message names the case that broke.
  for (const Case& c : cases) EXPECT_EQ(changedCopyPath(c.path), c.copy) << c.path;
}

class Md5ChangerTest : public ::testing::Test {
 protected:
  std::string writeOriginal(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    // EXPECT rather than ASSERT, so a failed write is reported and the path is still returned.
    EXPECT_TRUE(writeFileAtomic(path, bytes).ok());
    return path;
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    // directory_iterator gives no order, so the names are sorted before tests compare them with
    // the exact set expected to remain.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  test::ToolsEnvironment env_;
  test::TempDir dir_;
};

TEST_F(Md5ChangerTest, CopyDiffersAndTheOriginalStays) {
  std::string original =
      "\x00\x00\x00\x18"
      "ftypmp42 a short video";
  // 3 << 20 is 3,145,728 bytes of 'x', enough for the changer to report percentages between 0 and
  // 100.
  original += std::string(3 << 20, 'x');  // several pieces
  const std::string path = writeOriginal("片段.mp4", original);
  std::vector<int> progress;
  // The callback records every percentage; below they must start at 0, end at 100 and never go
  // down.
  Md5ChangeResult r = changeFileMd5(env_.env(), path, [&](int p) { progress.push_back(p); });
  ASSERT_TRUE(r.status.ok()) << r.status.message();

  EXPECT_EQ(r.change.copyPath, dir_.file("片段_改.mp4"));
  EXPECT_EQ(readFileBytes(path).value(), original);
  const std::string copy = readFileBytes(r.change.copyPath).value();
  // The copy is the original unchanged followed by exactly kMd5ChangerExtraBytes more bytes, and
  // both digests are checked against md5Hex of the bytes actually on disk.
  EXPECT_EQ(copy.size(), original.size() + kMd5ChangerExtraBytes);
  EXPECT_EQ(copy.substr(0, original.size()), original);
  EXPECT_EQ(r.change.oldMd5, md5Hex(original));
  EXPECT_EQ(r.change.newMd5, md5Hex(copy));
  EXPECT_NE(r.change.newMd5, r.change.oldMd5);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  // Each change gives another MD5.
  Md5ChangeResult again = changeFileMd5(env_.env(), path);
  // A second change of the same original must give another newMd5, so the appended bytes cannot be
  // the same on both runs.
  EXPECT_NE(again.change.newMd5, r.change.newMd5);
}

TEST_F(Md5ChangerTest, ProgramsStayRunnable) {
  const std::string path = writeOriginal("tool.sh", "#!/bin/sh\necho hi\n");
  ::chmod(path.c_str(), 0755);
  Md5ChangeResult r = changeFileMd5(env_.env(), path);
  ASSERT_TRUE(r.status.ok());
  // The copy keeps the original's 0755 mode; value_or(0) turns an unreadable mode into a mismatch
  // instead of an exception.
  EXPECT_EQ(env_.files().permissions(r.change.copyPath).value_or(0), 0755u);
}

TEST_F(Md5ChangerTest, RefusedFiles) {
  // A sparse file just over 1 GB takes no room on disk.
  const std::string big = dir_.file("big.mp4");
  int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate sets the size to kMd5ChangerLimitBytes + 1, one byte over the limit, so the size
  // check is hit without writing any data.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMd5ChangerLimitBytes + 1)), 0);
  ::close(fd);

  struct Case {
    const char* name;
    std::string path, message;
  } cases[] = {
      {"over 1 GB", big, "文件超过1G，不能修改：" + big},
      {"missing", dir_.file("none.mp4"), "无法读取文件 " + dir_.file("none.mp4") + "：No such file or directory"},
      {"a folder", dir_.path(), "无法读取文件 " + dir_.path() + "：不是普通文件"},
      {"no path", "", "请先选择文件"},
  };
  // Each refusal has its own message: too big, a path that cannot be read (with the system's error
  // text), a directory, and an empty path asking for a file first.
  for (const Case& c : cases) {
    Md5ChangeResult r = changeFileMd5(env_.env(), c.path);
    EXPECT_FALSE(r.status.ok()) << c.name;
    EXPECT_EQ(r.status.message(), c.message) << c.name;
  }
  // After all four refusals only big.mp4 exists: no copy or staged file was made.
  EXPECT_EQ(entries(), std::vector<std::string>{"big.mp4"});
}

TEST_F(Md5ChangerTest, FailedWriteLeavesNothing) {
  const std::string path = writeOriginal("a.jpg", "\xFF\xD8\xFF\xE0 jpeg");
  // While failWrites is set every atomic write and staging fails with the disk-full message, which
  // names the copy path; the original stays unchanged and nothing else is left.
  env_.files().failWrites = true;
  Md5ChangeResult r = changeFileMd5(env_.env(), path);
  EXPECT_EQ(r.status.message(), "无法保存文件 " + dir_.file("a_改.jpg") + "：磁盘已满");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(readFileBytes(path).value(), "\xFF\xD8\xFF\xE0 jpeg");
}

TEST_F(Md5ChangerTest, CancelledChangeLeavesNothing) {
  const std::string path = writeOriginal("a.png", std::string(3 << 20, 'p'));
  std::atomic<bool> cancel{false};
  Md5ChangeResult r = changeFileMd5(
      env_.env(), path, [&](int p) { cancel = p > 0; }, &cancel);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(entries(), std::vector<std::string>{"a.png"});
}

// A window's view of the changer.
struct RecordingMd5View : Md5ChangerView {
  void setRunning(bool r) override { running.push_back(r); }
  void setProgress(int p) override { percent = p; }
  void showResult(const Text& text) override { result = U(text); }
  void showMessage(const Text& text) override { messages.push_back(U(text)); }
  // Every setRunning value in order, so a test sees the job shown as started and then stopped
  // exactly once.
  std::vector<bool> running;
  // -1 until setProgress is first called.
  int percent = -1;
  std::string result;
  std::vector<std::string> messages;
};

TEST_F(Md5ChangerTest, WindowShowsOldAndNewMd5) {
  const std::string path = writeOriginal("v.mov", "moov data");
  RecordingMd5View view;
  test::PostedClosures window;
  Md5Changer changer(env_.env(), view, window.poster());
  changer.changeOrCancel(path);
  // changeOrCancel starts the job on a worker; runUntil runs the closures it posts until running()
  // turns false or five seconds pass.
  ASSERT_TRUE(window.runUntil([&] { return !changer.running(); }));
  EXPECT_EQ(view.running, (std::vector<bool>{true, false}));
  EXPECT_EQ(view.percent, 100);
  const std::string copy = readFileBytes(dir_.file("v_改.mov")).value_or("");
  // The result joins old digest, new digest and the copy's path with CRLF line ends; the new
  // digest is computed from the copy read back.
  EXPECT_EQ(view.result,
            "原MD5：" + md5Hex("moov data") + "\r\n新MD5：" + md5Hex(copy) + "\r\n新文件：" + dir_.file("v_改.mov"));

  // An empty path is refused at once: the message arrives without any posted closure being run.
  changer.changeOrCancel("");
  EXPECT_EQ(view.messages, std::vector<std::string>{"请先选择文件"});
}

TEST_F(Md5ChangerTest, WindowReportsAFailure) {
  const std::string path = writeOriginal("v.mov", "moov data");
  env_.files().failWrites = true;
  RecordingMd5View view;
  test::PostedClosures window;
  Md5Changer changer(env_.env(), view, window.poster());
  changer.changeOrCancel(path);
  ASSERT_TRUE(window.runUntil([&] { return !changer.running(); }));
  // The save failure reaches the view as one message, and showResult is never given text.
  EXPECT_EQ(view.messages, std::vector<std::string>{"无法保存文件 " + dir_.file("v_改.mov") + "：磁盘已满"});
  EXPECT_EQ(view.result, "");
}

}  // namespace
}  // namespace mofa
