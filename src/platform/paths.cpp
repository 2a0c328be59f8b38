/*
 * Works out the directories the program reads and writes from the process environment, falling
 * back step by step when a variable is unset or a directory is missing or unwritable. The helpers
 * treat an unset variable as empty and strip trailing slashes before joining.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/file_system.h"

namespace mofa {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// An unset or empty HOME gives /tmp, so every path built on it stays absolute.
std::string homeDirectory() {
  std::string h = env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

// A lone "/" survives: "a//" becomes "a", while "/" stays "/".
std::string withoutTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::string executableDirectory() {
  char buf[4096];
  // readlink writes no terminator, so the string is built from the n bytes returned; on failure
  // the current directory stands in.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return directoryOf(std::string(buf, static_cast<size_t>(n)));
}

std::string defaultProgramDirectory() {
  std::string home = env("MOFA_HOME");
  if (!home.empty()) {
    makeDirectories(home);
    return withoutTrailingSlash(home);
  }
  std::string exe = executableDirectory();
  // The executable's directory wins only when this process may write to it.
  if (::access(exe.c_str(), W_OK) == 0) return exe;
  std::string data = env("XDG_DATA_HOME");
  if (data.empty()) data = joinPath(homeDirectory(), ".local/share");
  std::string dir = joinPath(withoutTrailingSlash(data), "mofa");
  makeDirectories(dir);
  return dir;
}

std::string userCacheDirectory() {
  std::string cache = env("XDG_CACHE_HOME");
  if (cache.empty()) cache = joinPath(homeDirectory(), ".cache");
  std::string dir = joinPath(withoutTrailingSlash(cache), "mofa");
  makeDirectories(dir);
  return dir;
}

std::string documentsDirectory() {
  std::string docs = env("XDG_DOCUMENTS_DIR");
  if (!docs.empty() && isDirectory(docs)) return docs;
  std::string home = homeDirectory();
  std::string d = joinPath(home, "Documents");
  return isDirectory(d) ? d : home;
}

}  // namespace mofa
