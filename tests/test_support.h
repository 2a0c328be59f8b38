// Helpers shared by the test suites.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "text/encoding.h"

namespace mofa::test {

// The GBK text of a UTF-8 literal, so tests can be written in readable Chinese.
inline std::string G(std::string_view utf8) { return utf8ToGbk(utf8); }
// The UTF-8 form of a GBK text, for readable failure messages.
inline std::string U(std::string_view gbk) { return gbkToUtf8(gbk); }

// Bytes from a string of hex pairs, spaces ignored: H("41 00 2D 4E").
inline std::string H(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    int v = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<char>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// A fresh directory under the test home (MOFA_HOME's parent), removed when it goes out of scope.
class TempDir {
 public:
  TempDir() {
    const char* home = std::getenv("MOFA_HOME");
    std::filesystem::path base = home ? std::filesystem::path(home).parent_path() / "tmp"
                                      : std::filesystem::temp_directory_path() / "mofa-tests";
    std::random_device rd;
    path_ = base / ("t" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace mofa::test
