/*
 * Tests IniStore, which reads and edits INI files, against exact file bytes. Each test writes its
 * starting text to a fresh numbered file in a temporary directory, opens a store on that path, and
 * checks either what read returns or what write, writeAll, removeKey or removeSection leave on
 * disk. Stores of one path share a parsed copy, which follows changes made by other stores or by
 * direct file writes. A FakeFileSystem passed to the constructor injects write faults, so the
 * tests can check that a failed save leaves the file and the shared copy as they were.
 */
#include "platform/ini_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::H;

class IniStoreTest : public ::testing::Test {
 protected:
  // This uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in
  // functions returning void. The counter gives every row its own file, t0.ini, t1.ini and so on.
  std::string write(const std::string& content) {
    std::string p = dir_.file("t" + std::to_string(counter_++) + ".ini");
    EXPECT_TRUE(writeFileAtomic(p, content).ok());
    return p;
  }
  // "<missing>" stands in for an unreadable file so the comparison fails with readable text
  // instead of value() throwing.
  std::string content(const std::string& p) { return readFileBytes(p).value_or("<missing>"); }
  test::TempDir dir_;
  int counter_ = 0;
};

TEST_F(IniStoreTest, Reads) {
  struct Case {
    const char* name;
    std::string file, section, key, expected;
  };
  const std::string gbkSection = H("81 61");  // 乤: its trail byte is "a"
  // Names match without case and are trimmed, values are trimmed, and one pair of matching quotes
  // is removed. Only the first section of a name is read, so "j" in the second "[s]" is never
  // found. The last two rows show that the section name with the multibyte character is matched
  // byte for byte.
  const Case cases[] = {
      {"plain", "[s]\r\nk=v\r\n", "s", "k", "v"},
      {"lf lines", "[s]\nk=v\n", "s", "k", "v"},
      {"cr lines", "[s]\rk=v\r", "s", "k", "v"},
      {"no final break", "[s]\r\nk=v", "s", "k", "v"},
      {"case-insensitive names", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
      {"trimmed names and value", "[ s ]\r\n\t k \t=  v w \t\r\n", "s", "k", "v w"},
      {"double quotes removed", "[s]\r\nk=\" v \"\r\n", "s", "k", " v "},
      {"single quotes removed", "[s]\r\nk='v'\r\n", "s", "k", "v"},
      {"unmatched quote kept", "[s]\r\nk=\"v\r\n", "s", "k", "\"v"},
      {"only one pair removed", "[s]\r\nk=\"\"v\"\"\r\n", "s", "k", "\"v\""},
      {"first duplicate key wins", "[s]\r\nk=1\r\nk=2\r\n", "s", "k", "1"},
      {"first duplicate section wins", "[s]\r\nk=1\r\n[s]\r\nk=2\r\nj=3\r\n", "s", "j", "<default>"},
      {"comment line", "[s]\r\n;k=1\r\nk=2\r\n", "s", "k", "2"},
      {"indented comment", "[s]\r\n  ;k=1\r\n", "s", "k", "<default>"},
      {"missing key", "[s]\r\nk=v\r\n", "s", "x", "<default>"},
      {"missing section", "[s]\r\nk=v\r\n", "t", "k", "<default>"},
      {"key in other section", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n", "b", "k", "2"},
      {"value with =", "[s]\r\nk=a=b\r\n", "s", "k", "a=b"},
      {"empty value", "[s]\r\nk=\r\n", "s", "k", ""},
      {"gbk section never folded", "[" + gbkSection + "]\r\nk=v\r\n", H("81 41"), "k", "<default>"},
      {"gbk section exact", "[" + gbkSection + "]\r\nk=v\r\n", gbkSection, "k", "v"},
  };
  for (const auto& c : cases) {
    IniStore store(write(c.file));
    EXPECT_EQ(store.read(c.section, c.key, "<default>"), c.expected) << c.name;
  }
  // A file that does not exist reads as empty, so every lookup returns the default.
  IniStore missing(dir_.file("none.ini"));
  EXPECT_EQ(missing.read("s", "k", "d"), "d");
}

TEST_F(IniStoreTest, WritesInPlace) {
  struct Case {
    const char* name;
    std::string before, section, key, value, after;
  };
  // An existing key's line is rewritten as "key=value" with no spaces. A new key goes directly
  // after the section's last key line, ahead of blank lines and comments. A new section is
  // appended at the end. Untouched lines keep their own line ends, but a written line always ends
  // in CR LF, so "[s]\na=1" becomes "[s]\na=9\r\n".
  const Case cases[] = {
      {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"new section at end", "; top\r\n[a]\r\nx=1\r\n", "b", "k", "v", "; top\r\n[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"new section after a file without final break", "[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"existing key rewritten, comments kept", "[s]\r\n;c\r\nk = old\r\nz\r\n", "S", "K", "new",
       "[s]\r\n;c\r\nk=new\r\nz\r\n"},
      {"new key after last key line", "[s]\r\na=1\r\n\r\n;note\r\n[t]\r\n", "s", "b", "2",
       "[s]\r\na=1\r\nb=2\r\n\r\n;note\r\n[t]\r\n"},
      {"new key in section without keys", "[s]\r\n\r\n[t]\r\n", "s", "b", "2", "[s]\r\nb=2\r\n\r\n[t]\r\n"},
      {"new key after last line without break", "[s]\r\na=1", "s", "b", "2", "[s]\r\na=1\r\nb=2\r\n"},
      {"lf file keeps its lines", "[s]\na=1\n", "s", "a", "9", "[s]\na=9\n"},
      {"key on a last line without break", "[s]\r\na=1", "s", "a", "9", "[s]\r\na=9\r\n"},
      {"key on a last line of an LF file", "[s]\na=1", "s", "a", "9", "[s]\na=9\r\n"},
      {"first duplicate written", "[s]\r\nk=1\r\n[s]\r\nk=2\r\n", "s", "k", "3", "[s]\r\nk=3\r\n[s]\r\nk=2\r\n"},
  };
  for (const auto& c : cases) {
    // An empty "before" means no file is written first, so the store must create it; the counter
    // still advances to keep the name unique.
    std::string p =
        c.before.empty() ? dir_.file(std::string("new") + std::to_string(counter_++) + ".ini") : write(c.before);
    IniStore store(p);
    ASSERT_TRUE(store.write(c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(content(p), c.after) << c.name;
    // Reading back through the same store checks that its parsed copy matches what it just saved.
    EXPECT_EQ(store.read(c.section, c.key), c.value) << c.name;
  }
}

// Names match without case. Removing a missing key or section still succeeds and changes nothing.
// removeSection drops the header and key lines but keeps comment lines, which is why ";c" remains.
TEST_F(IniStoreTest, Deletes) {
  std::string p = write("[a]\r\nx=1\r\ny=2\r\n;c\r\n[b]\r\nz=3\r\n");
  IniStore store(p);
  ASSERT_TRUE(store.removeKey("a", "X"));
  EXPECT_EQ(content(p), "[a]\r\ny=2\r\n;c\r\n[b]\r\nz=3\r\n");
  ASSERT_TRUE(store.removeKey("a", "missing"));
  ASSERT_TRUE(store.removeSection("A"));
  EXPECT_EQ(content(p), ";c\r\n[b]\r\nz=3\r\n");
  ASSERT_TRUE(store.removeSection("none"));
  EXPECT_EQ(store.read("a", "y", "gone"), "gone");
}

// The program's own INI files are written for the profile-string functions; these are the
// places where a plain reading of "trim and match" would differ from them.
TEST_F(IniStoreTest, FollowsTheProfileStringRules) {
  // A default loses its trailing spaces, never its leading ones.
  IniStore missing(dir_.file("none.ini"));
  // The default loses trailing spaces only. In " x \t " the final space goes, but the tab before
  // it is kept.
  EXPECT_EQ(missing.read("s", "k", "  d e  "), "  d e");
  EXPECT_EQ(IniStore::readText("", "s", "k", " x \t "), " x \t");

  // Names handed in are trimmed of spaces, not of tabs.
  struct Lookup {
    const char* name;
    std::string section, key;
    bool found;
  };
  // Names passed in are trimmed of spaces but not tabs, so "\ts" finds nothing. contains must
  // agree with read on every row.
  const Lookup lookups[] = {
      {"spaced section", "  s ", "k", true},
      {"spaced key", "s", " k  ", true},
      {"tab before section", "\ts", "k", false},
      {"tab after key", "s", "k\t", false},
  };
  std::string p = write("[s]\r\nk=v\r\n");
  IniStore store(p);
  for (const auto& c : lookups) {
    EXPECT_EQ(store.read(c.section, c.key, "<default>"), c.found ? "v" : "<default>") << c.name;
    EXPECT_EQ(store.contains(c.section, c.key), c.found) << c.name;
  }
  // write trims the names the same way, so it rewrites the existing line instead of adding a new
  // key.
  ASSERT_TRUE(store.write(" s ", " k ", "w"));
  EXPECT_EQ(content(p), "[s]\r\nk=w\r\n");

  struct Edit {
    const char* name;
    std::string before;
    std::function<Status(IniStore&)> edit;
    std::string after;
  };
  // Writing an existing key keeps the file's spelling of the section and key names. Whenever the
  // file's last line, even a comment or a blank line, lacks a break, CR LF is added before
  // anything is appended. removeSection keeps indented comments too.
  const Edit edits[] = {
      {"existing key keeps its spelling", "[Sec]\r\nMyKey = 1\r\n",
       [](IniStore& s) { return s.write("sec", "mykey", "2"); }, "[Sec]\r\nMyKey=2\r\n"},
      {"writeAll keeps the spelling too", "[Sec]\r\nMyKey=1\r\n",
       [](IniStore& s) {
         return s.writeAll({{"SEC", "MYKEY", "2"}, {"sec", "new", "3"}});
       },
       "[Sec]\r\nMyKey=2\r\nnew=3\r\n"},
      {"break added after a comment ending the file", "[a]\r\nx=1\r\n;end",
       [](IniStore& s) { return s.write("b", "k", "v"); }, "[a]\r\nx=1\r\n;end\r\n[b]\r\nk=v\r\n"},
      {"break added after a blank last line", "[a]\r\nx=1\r\n  ",
       [](IniStore& s) {
         return s.writeAll({{"b", "k", "v"}});
       },
       "[a]\r\nx=1\r\n  \r\n[b]\r\nk=v\r\n"},
      {"break added after the last key of a section", "[a]\r\nx=1",
       [](IniStore& s) {
         return s.writeAll({{"a", "y", "2"}});
       },
       "[a]\r\nx=1\r\ny=2\r\n"},
      {"writeAll ends a rewritten last line", "[a]\r\nx=1",
       [](IniStore& s) {
         return s.writeAll({{"a", "x", "2"}});
       },
       "[a]\r\nx=2\r\n"},
      {"removed section keeps its comments", "[a]\r\n;one\r\nx=1\r\n  ; two\r\ny=2\r\n[b]\r\nz=3\r\n",
       [](IniStore& s) { return s.removeSection(" A "); }, ";one\r\n  ; two\r\n[b]\r\nz=3\r\n"},
      {"removed last section without final break", "[b]\r\nz=3\r\n[a]\r\n;c\r\nx=1",
       [](IniStore& s) { return s.removeSection("a"); }, "[b]\r\nz=3\r\n;c\r\n"},
  };
  for (const auto& c : edits) {
    std::string path = write(c.before);
    IniStore s(path);
    ASSERT_TRUE(c.edit(s)) << c.name;
    EXPECT_EQ(content(path), c.after) << c.name;
  }
}

TEST_F(IniStoreTest, RefusesWhatTheFormatCannotHold) {
  std::string p = write("[s]\r\nk=v\r\n");
  IniStore store(p);
  struct Case {
    const char* name;
    std::string section, key, value;
    const char* reason;
  };
  const Case cases[] = {
      {"section with ]", "a]b", "k", "v", "节名不能含有“]”"},
      {"section with LF", "a\nb", "k", "v", "节名不能含有换行符"},
      {"section with CR", "a\rb", "k", "v", "节名不能含有换行符"},
      {"key with =", "s", "a=b", "v", "键名不能含有“=”"},
      {"empty key", "s", "", "v", "键名不能为空"},
      {"blank key", "s", " \t", "v", "键名不能为空"},
      {"key with LF", "s", "a\nb", "v", "键名不能含有换行符"},
      {"key read back as a comment", "s", ";k", "v", "键名不能以“;”或“[”开头"},
      {"key read back as a section", "s", "[k", "v", "键名不能以“;”或“[”开头"},
      {"value with CR LF", "s", "k", "a\r\n[x]", "值不能含有换行符"},
      {"value with LF", "s", "k", "a\nb", "值不能含有换行符"},
  };
  for (const auto& c : cases) {
    Status s = store.write(c.section, c.key, c.value);
    EXPECT_FALSE(s) << c.name;
    EXPECT_EQ(s.message(), "无法写入 " + p + "：" + c.reason) << c.name;
    EXPECT_FALSE(IniStore::canHold(c.section, c.key, c.value)) << c.name;
  }
  EXPECT_EQ(content(p), "[s]\r\nk=v\r\n");
}

// Each read reflects the file on disk at that moment. A direct atomic write, a second store's
// write and removing the file are all seen, the last one as the default.
TEST_F(IniStoreTest, SeesChangesMadeByOthers) {
  std::string p = write("[s]\r\nk=1\r\n");
  IniStore store(p);
  EXPECT_EQ(store.read("s", "k"), "1");
  ASSERT_TRUE(writeFileAtomic(p, "[s]\r\nk=22\r\n").ok());
  EXPECT_EQ(store.read("s", "k"), "22");
  IniStore other(p);
  ASSERT_TRUE(other.write("s", "k", "3"));
  EXPECT_EQ(store.read("s", "k"), "3");
  std::filesystem::remove(p);
  EXPECT_EQ(store.read("s", "k", "d"), "d");
}

TEST_F(IniStoreTest, FailedWriteReportsFalseAndKeepsFile) {
  std::string p = write("[s]\r\nk=1\r\n");
  FakeFileSystem files;
  IniStore store(files, p);
  // The fault is set for writes under p, so the refusal comes from the file layer and carries its
  // save-failure wording, not the wording the store uses for names it cannot hold.
  files.failWrites(FakeFileSystem::Fault::PermissionDenied, p);
  Status ok = store.write("s", "k", "2");
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.message(), "无法保存文件 " + p + "：没有写入权限");
  EXPECT_EQ(content(p), "[s]\r\nk=1\r\n");
  EXPECT_EQ(store.read("s", "k"), "1");
}

// Every write that reaches the disk says why it failed, and what the stores read stays the
// file that is still there: the parsed copy the stores of one file share is not left ahead
// of the disk.
TEST_F(IniStoreTest, FailedWritesKeepTheSharedCopyTrue) {
  // Each fault is armed for one write under p. sameFile reads first so the shared copy is parsed
  // before the failure. After heal, sameFile, entries() with its single entry, and a new store on
  // p must all still show k=1. The repeated change must then succeed and alter the file.
  struct Case {
    const char* name;
    FakeFileSystem::Fault fault;
    std::function<Status(IniStore&)> change;
    const char* reason;
  } cases[] = {
      {"new key, disk full", FakeFileSystem::Fault::DiskFull, [](IniStore& s) { return s.write("s", "j", "2"); },
       "磁盘空间不足"},
      {"new section, permission denied", FakeFileSystem::Fault::PermissionDenied,
       [](IniStore& s) { return s.write("t", "k", "2"); }, "没有写入权限"},
      {"removed key, disk full", FakeFileSystem::Fault::DiskFull, [](IniStore& s) { return s.removeKey("s", "k"); },
       "磁盘空间不足"},
      {"removed section, directory vanished", FakeFileSystem::Fault::DirectoryVanished,
       [](IniStore& s) { return s.removeSection("s"); }, "文件夹不存在"},
  };
  for (const auto& c : cases) {
    std::string p = write("[s]\r\nk=1\r\n");
    FakeFileSystem files;
    IniStore store(files, p), sameFile(files, p);
    EXPECT_EQ(sameFile.read("s", "k"), "1") << c.name;  // the shared copy is parsed
    files.failWrites({.fault = c.fault, .under = p, .times = 1});
    Status s = c.change(store);
    EXPECT_EQ(s.message(), "无法保存文件 " + p + "：" + c.reason) << c.name;
    EXPECT_EQ(content(p), "[s]\r\nk=1\r\n") << c.name;
    files.heal();
    EXPECT_EQ(sameFile.read("s", "k"), "1") << c.name;
    EXPECT_EQ(store.entries().size(), 1u) << c.name;
    EXPECT_EQ(IniStore(p).read("s", "k"), "1") << c.name;
    // Once the disk takes writes again, the same change goes through.
    EXPECT_TRUE(c.change(store)) << c.name;
    EXPECT_NE(content(p), "[s]\r\nk=1\r\n") << c.name;
  }
}

// readText parses a string by the same rules: the first duplicate section wins, spaces around "="
// are trimmed, one quote pair is removed, and empty text gives the default.
TEST_F(IniStoreTest, ReadsTextInMemoryByTheSameRules) {
  const std::string text = "[更新]\r\n公告 = \"今日\"\r\n[更新]\r\n公告=第二\r\n";
  EXPECT_EQ(IniStore::readText(text, "更新", "公告"), "今日");
  EXPECT_EQ(IniStore::readText(text, "更新", "无", "d"), "d");
  EXPECT_EQ(IniStore::readText("", "s", "k", "d"), "d");
}

TEST_F(IniStoreTest, WriteAllEqualsOneWriteAfterAnother) {
  using E = IniStore::Entry;
  struct Case {
    const char* name;
    std::string start;
    std::vector<E> entries;
  } cases[] = {
      {"empty file", "", {{"a", "k", "1"}, {"b", "k", "2"}, {"A", "j", "3"}}},
      {"existing key replaced in place", "; c\r\n[a]\r\nk=old\r\nz=9\r\n", {{"a", "K", "new"}}},
      {"new key after the last key",
       "[a]\r\nk=1\r\n; note\r\n[b]\r\nx=2",
       {{"a", "n", "3"}, {"b", "y", "4"}, {"a", "m", "5"}}},
      {"later entry wins",
       "[a]\r\nk=1\r\n",
       {{"a", "n", "3"}, {"a", "N", "4"}, {"c", "q", "5"}, {"C", "Q", "6"}, {"a", "k", "7"}, {"a", "k", "8"}}},
      {"refused entries left out", "[a]\nk=1", {{"bad]", "k", "1"}, {"a", "k", "2"}, {"a", "x", "line\nbreak"}}},
      {"section without keys", "[empty]\r\n[b]\r\n", {{"empty", "k", "1"}}},
      {"key on a last line without break", "[a]\r\nk=1", {{"a", "k", "2"}}},
      {"key on a last line without break, then a new key", "[a]\r\nk=1", {{"a", "k", "2"}, {"a", "n", "3"}}},
  };
  // Two copies of the same starting file are made. One gets each entry through write, with
  // refusals ignored by the void cast. The other gets a single writeAll, which still reports
  // success when some entries are refused. Both must end byte for byte alike.
  for (const Case& c : cases) {
    const std::string one = write(c.start), all = write(c.start);
    IniStore sequential(one);
    for (const E& e : c.entries) (void)sequential.write(e.section, e.key, e.value);
    EXPECT_TRUE(IniStore(all).writeAll(c.entries)) << c.name;
    EXPECT_EQ(content(all), content(one)) << c.name;
  }
}

TEST_F(IniStoreTest, ManySections) {
  std::string text;
  // 20000 sections are built. Lookups at both ends, one of them with capitals, check that finding
  // a section does not depend on its position in the file.
  for (int i = 0; i < 20000; ++i) text += "[sec" + std::to_string(i) + "]\r\nt=v" + std::to_string(i) + "\r\n";
  std::string p = write(text);
  IniStore store(p);
  EXPECT_EQ(store.read("SEC19999", "t"), "v19999");
  EXPECT_EQ(store.read("sec0", "t"), "v0");
  ASSERT_TRUE(store.write("sec5", "u", "x"));
  EXPECT_EQ(store.read("sec5", "u"), "x");
  EXPECT_EQ(store.read("sec6", "t"), "v6");
  // entries() counts keys across all sections: one "t" in each of 20000 sections plus the new "u"
  // gives 20001.
  EXPECT_EQ(store.entries().size(), 20001u);
}

}  // namespace
}  // namespace mofa
