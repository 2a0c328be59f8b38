/*
 * Checks how Settings reads its ini file: with no file every value is a built-in default, and keys
 * in a file's [network] and [endpoints] sections override those defaults while malformed lines are
 * skipped.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "test_support.h"

namespace mofa {
namespace {

TEST(Settings, MissingFileGivesDefaults) {
  test::TempDir dir;
  Settings s = Settings::load(dir.file("mofa.ini"));
  EXPECT_EQ(s.networkTimeoutSeconds(), 30);
  EXPECT_EQ(s.proxy(), "");
  EXPECT_EQ(s.endpoint("baidu_search"), "https://www.baidu.com");
  EXPECT_EQ(s.endpoint("update_server"), "") << "no update server unless configured";
}

TEST(Settings, FileOverridesAndToleratesJunk) {
  test::TempDir dir;
  std::string p = dir.file("mofa.ini");
  // The junk is a line with no '=' before any section, an unclosed "[broken" header and a key-less
  // "=novalue"; none of them stops the later keys from loading, and the CR LF endings leave no
  // '\r' on the values.
  ASSERT_TRUE(writeFileAtomic(p,
                              "garbage line\r\n[network]\r\ntimeout_seconds=5\r\nproxy=127.0.0.1:1\r\nunknown=1\r\n"
                              "[endpoints]\r\nbaidu_search=http://127.0.0.1:9\r\n[broken\r\n=novalue\r\n")
                  .ok());
  Settings s = Settings::load(p);
  EXPECT_EQ(s.networkTimeoutSeconds(), 5);
  EXPECT_EQ(s.proxy(), "127.0.0.1:1");
  EXPECT_EQ(s.endpoint("baidu_search"), "http://127.0.0.1:9");
  EXPECT_EQ(s.get("network", "unknown"), "1");
}

TEST(Settings, BadNumberFallsBack) {
  test::TempDir dir;
  std::string p = dir.file("mofa.ini");
  ASSERT_TRUE(writeFileAtomic(p, "[network]\r\ntimeout_seconds=soon\r\n").ok());
  // A value that does not parse as a number gives the default 30, not zero.
  EXPECT_EQ(Settings::load(p).networkTimeoutSeconds(), 30);
}

}  // namespace
}  // namespace mofa
