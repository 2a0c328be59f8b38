#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  test::TempDir dir;
  std::string path = dir.file("a.txt");
  ASSERT_TRUE(writeFileAtomic(path, "old").ok());
  ::chmod(dir.path().c_str(), 0500);
  Status s = writeFileAtomic(path, "new");
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find(path), std::string::npos) << s.message();
  EXPECT_EQ(readFileBytes(path).value(), "old");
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
