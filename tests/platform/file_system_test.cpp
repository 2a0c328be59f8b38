#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "platform/fake_file_system.h"

#include "test_support.h"

namespace mofa {
namespace {

TEST(FileSystem, AtomicWriteReplacesContent) {
  test::TempDir dir;
  std::string path = dir.file("a.txt");
  ASSERT_TRUE(writeFileAtomic(path, "one").ok());
  ASSERT_TRUE(writeFileAtomic(path, std::string("t\0wo", 4)).ok());
  EXPECT_EQ(readFileBytes(path).value(), std::string("t\0wo", 4));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FileSystem, FailedWriteKeepsOldFileAndSaysWhy) {
  struct Case {
    const char* name;
    FakeFileSystem::Fault fault;
    const char* reason;
  } cases[] = {
      {"disk full", FakeFileSystem::Fault::DiskFull, "磁盘空间不足"},
      {"permission denied", FakeFileSystem::Fault::PermissionDenied, "没有写入权限"},
      {"directory vanished", FakeFileSystem::Fault::DirectoryVanished, "文件夹不存在"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::string path = dir.file("a.txt");
    FakeFileSystem files;
    ASSERT_TRUE(files.writeAtomic(path, "old").ok()) << c.name;
    files.failWrites(c.fault, dir.path());
    Status s = files.writeAtomic(path, "new");
    EXPECT_FALSE(s.ok()) << c.name;
    EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
    // The message a user would read from the machine's own file system.
    EXPECT_EQ(s.message(), "无法保存文件 " + path + "：" + c.reason) << c.name;
    EXPECT_EQ(readFileBytes(path).value(), "old") << c.name;
  }
}

// The reasons a writer meets name themselves in Chinese; a rare one keeps the system's text.
TEST(FileSystem, SaveFailureReasons) {
  struct Case {
    int error;
    const char* reason;
  } cases[] = {
      {EACCES, "没有写入权限"}, {EPERM, "没有写入权限"},     {ENOSPC, "磁盘空间不足"}, {EDQUOT, "磁盘空间不足"},
      {ENOENT, "文件夹不存在"}, {ENOTDIR, "文件夹不存在"},   {EROFS, "磁盘为只读"},    {ETXTBSY, "文件正被占用"},
      {EBUSY, "文件正被占用"},  {EIO, "Input/output error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fileWriteError("/d/a.txt", c.error).message(), std::string("无法保存文件 /d/a.txt：") + c.reason)
        << c.error;
}

// A write that the system cuts short half-way (here by the file size limit, which binds root
// too) leaves the old file and no temporary file behind.
TEST(FileSystem, WriteCutShortKeepsOldFileAndLeavesNoTemporary) {
  test::TempDir dir;
  std::string path = dir.file("a.txt");
  ASSERT_TRUE(writeFileAtomic(path, "old").ok());
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limit = before;
  limit.rlim_cur = 4096;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Status s = writeFileAtomic(path, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(s.message(), "无法保存文件 " + path + "：File too large");
  EXPECT_EQ(readFileBytes(path).value(), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FakeFileSystem, FailsOnlyTheWritesItIsToldTo) {
  test::TempDir dir;
  FakeFileSystem files;
  std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  // The second write of a.txt fails once; b.txt is never touched by the plan.
  files.failWrites({.fault = FakeFileSystem::Fault::DiskFull, .under = a, .skip = 1, .times = 1});
  EXPECT_TRUE(files.writeAtomic(a, "1").ok());
  EXPECT_FALSE(files.writeAtomic(a, "2").ok());
  EXPECT_TRUE(files.writeAtomic(b, "b").ok());
  EXPECT_TRUE(files.writeAtomic(a, "3").ok());
  EXPECT_EQ(files.read(a).value(), "3");
  EXPECT_EQ(files.failedWrites(), 1);
  EXPECT_EQ(files.writes(), (std::vector<std::string>{a, a, b, a}));

  files.failWrites(FakeFileSystem::Fault::PermissionDenied);
  EXPECT_EQ(files.remove(a).message(), "无法删除文件 " + a + "：Permission denied");
  EXPECT_EQ(files.setPermissions(a, 0600).message(), "无法修改文件权限 " + a + "：Permission denied");
  EXPECT_FALSE(files.makeDirectories(dir.file("sub")));
  files.heal();
  EXPECT_TRUE(files.remove(a).ok());
  EXPECT_FALSE(files.exists(a));
}

TEST(FakeFileSystem, VanishedDirectoryReadsAsMissingUntilHealed) {
  test::TempDir dir;
  FakeFileSystem files;
  std::string a = dir.file("a.txt");
  ASSERT_TRUE(files.writeAtomic(a, "old").ok());
  files.failWrites({.fault = FakeFileSystem::Fault::DirectoryVanished, .under = a, .times = 1});
  EXPECT_FALSE(files.writeAtomic(a, "new").ok());
  EXPECT_FALSE(files.read(a).has_value());
  EXPECT_FALSE(files.exists(a));
  EXPECT_FALSE(files.isDirectory(dir.path()));
  EXPECT_FALSE(files.stamp(a).has_value());
  EXPECT_TRUE(files.list(dir.path()).empty());
  EXPECT_EQ(files.writeAtomic(dir.file("b.txt"), "b").message(),
            "无法保存文件 " + dir.file("b.txt") + "：文件夹不存在");
  files.heal();
  EXPECT_EQ(files.read(a).value(), "old");
  EXPECT_EQ(files.list(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(FileSystem, WriteIntoMissingDirectoryFails) {
  test::TempDir dir;
  Status s = writeFileAtomic(dir.file("gone/a.txt"), "x");
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("gone/a.txt"), std::string::npos);
}

TEST(FileSystem, OwnerOnlyAndKeptMode) {
  test::TempDir dir;
  std::string secret = dir.file("s.ini");
  ASSERT_TRUE(writeFileAtomic(secret, "k=v", true).ok());
  struct stat st {};
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string script = dir.file("x.sh");
  ASSERT_TRUE(writeFileAtomic(script, "a").ok());
  ::chmod(script.c_str(), 0755);
  ASSERT_TRUE(writeFileAtomic(script, "b").ok());
  ASSERT_EQ(::stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// A link whose target does not exist yet: the save creates the target (through a chain of
// links, relative or absolute) and the links stay links; a target whose folder is missing, or
// links in a loop, are reported and nothing is written.
TEST(FileSystem, SaveThroughALinkToAMissingFile) {
  test::TempDir dir;
  struct stat st {};
  ::mkdir(dir.file("sub").c_str(), 0755);
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name, what it names
    std::string created;  // the file the save must create, relative to dir; empty: refused
  } cases[] = {
      {"relative", {{"a.txt", "new-a.txt"}}, "new-a.txt"},
      {"into a folder", {{"b.txt", "sub/new-b.txt"}}, "sub/new-b.txt"},
      {"absolute", {{"c.txt", dir.file("new-c.txt")}}, "new-c.txt"},
      {"a chain", {{"d.txt", "sub/d2.txt"}, {"sub/d2.txt", "../new-d.txt"}}, "new-d.txt"},
      {"missing folder", {{"e.txt", "nowhere/new-e.txt"}}, ""},
      {"a loop", {{"f.txt", "g.txt"}, {"g.txt", "f.txt"}}, ""},
  };
  for (const auto& c : cases) {
    for (const auto& [link, target] : c.links) ASSERT_EQ(::symlink(target.c_str(), dir.file(link).c_str()), 0);
    const std::string first = dir.file(c.links[0].first);
    const Status saved = writeFileAtomic(first, "text");
    ASSERT_EQ(::lstat(first.c_str(), &st), 0) << c.name;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.name;
    if (c.created.empty()) {
      EXPECT_FALSE(saved.ok()) << c.name;
      EXPECT_NE(saved.message().find(first), std::string::npos) << c.name << ": " << saved.message();
    } else {
      EXPECT_TRUE(saved.ok()) << c.name << ": " << saved.message();
      EXPECT_EQ(readFileBytes(dir.file(c.created)).value_or("<none>"), "text") << c.name;
    }
  }
}

// A save through a symbolic link reaches the file it names and leaves the link a link; a file
// with a second hard link keeps both names on one file; the saved file keeps its mode.
TEST(FileSystem, SaveKeepsLinksAndMode) {
  test::TempDir dir;
  struct stat st {};

  std::string real = dir.file("real.txt"), link = dir.file("link.txt");
  ASSERT_TRUE(writeFileAtomic(real, "old").ok());
  ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
  ASSERT_TRUE(writeFileAtomic(link, "new").ok());
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFileBytes(real).value(), "new");

  std::string first = dir.file("first.txt"), second = dir.file("second.txt");
  ASSERT_TRUE(writeFileAtomic(first, "old old old").ok());
  ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
  ASSERT_TRUE(writeFileAtomic(second, "new").ok());
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(readFileBytes(first).value(), "new");
  EXPECT_EQ(readFileBytes(second).value(), "new");

  std::string kept = dir.file("kept.txt");
  ASSERT_TRUE(writeFileAtomic(kept, "a").ok());
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_TRUE(writeFileAtomic(kept, "b").ok());
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(readFileBytes(kept).value(), "b");

  // No temporary file is left beside any of them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 5);
}

TEST(FileSystem, ReadMissingAndDirectory) {
  test::TempDir dir;
  EXPECT_FALSE(readFileBytes(dir.file("none")).has_value());
  EXPECT_FALSE(readFileBytes(dir.path()).has_value());
}

TEST(FileSystem, PathParts) {
  EXPECT_EQ(directoryOf("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(directoryOf("c.txt"), "");
  EXPECT_EQ(directoryOf("/c.txt"), "/");
  EXPECT_EQ(fileNameOf("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
}

}  // namespace
}  // namespace mofa
