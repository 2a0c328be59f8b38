// The settings the program does not hard-code, read once from mofa.ini in the program
// directory. A missing file, section or key means the built-in default; unknown keys and
// malformed lines are ignored.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace mofa {

class Settings {
 public:
  // Reads the file at iniPath through files; a missing or unreadable file gives all defaults.
  static Settings load(const std::string& iniPath, FileSystem& files = realFileSystem());

  // The value of section/key, else the built-in default of that key, else fallback.
  std::string get(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  int getInt(std::string_view section, std::string_view key, int fallback) const;

  // The network time-out for every request, in seconds (at least 1).
  int networkTimeoutSeconds() const;
  // The proxy for every request ("" for none), as "host:port" or a URL.
  std::string proxy() const;
  // Base address of a web service from the [endpoints] section, without a trailing "/"
  // unless the setting has one.
  std::string endpoint(std::string_view key) const;

  // The built-in default of a key, or empty when it has none.
  static std::string builtInDefault(std::string_view section, std::string_view key);

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;  // folded names
};

}  // namespace mofa
