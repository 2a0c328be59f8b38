#include "net/cookie_store.h"

#include "net/cookie_jar.h"
#include "net/url.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "text/text_search.h"

namespace mofa {
namespace {

// The store's keys compare without regard to case, yet SID and sid are two cookies. A name
// is kept with "^" before each capital letter (and "^^" for a "^" of its own), so every name
// has a key of its own while the file stays readable; a key written without marks reads as
// it stands.
std::string storeKey(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 4);
  for (char c : name) {
    if (c == '^' || (c >= 'A' && c <= 'Z')) key += '^';
    key += c;
  }
  return key;
}

Text cookieName(std::string_view key) {
  Text name;
  name.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    if (key[i] == '^' && i + 1 < key.size()) ++i;
    name += key[i];
  }
  return name;
}

// The store reads a value without blanks around it and without one pair of enclosing quotes,
// so a value that would lose either is written inside quotes of its own.
std::string storeValue(std::string_view value) {
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  const bool blankEdge = !value.empty() && (trimBlanks(value).size() != value.size());
  if (!quoted && !blankEdge) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

}  // namespace

CookieStore::CookieStore(std::string path) : path_(std::move(path)) {}

CookieStore CookieStore::programStore(const Environment& env) { return CookieStore(env.programFile("cookies.ini")); }

Text CookieStore::cookiesFor(std::string_view url) const {
  Text host = urlHost(url);
  if (host.empty() || !fileExists(path_)) return {};
  IniStore store(path_, true);
  Text out;
  for (const auto& e : store.entries()) {
    if (!equalIgnoreCase(e.section, host)) continue;
    if (!out.empty()) out += "; ";
    out += cookieName(e.key) + "=" + e.value;
  }
  return out;
}

bool CookieStore::setCookie(std::string_view url, std::string_view name, std::string_view value) {
  Text host = urlHost(url);
  if (host.empty() || name.empty()) return false;
  // The cookies are what servers set: a link placed at the store's name is dropped, not
  // written through.
  if (!removeSymbolicLink(path_)) return false;
  IniStore store(path_, true);
  const std::string key = storeKey(name);
  if (key != name) {
    // A store written before names kept their case holds the name as it stands; that line
    // gives way to the marked one rather than standing beside it.
    for (const auto& e : store.entries())
      if (equalIgnoreCase(e.section, host) && e.key == name) {
        if (!store.removeKey(host, name).ok()) return false;
        break;
      }
  }
  return store.write(host, key, storeValue(value)).ok();
}

void CookieStore::setCookies(std::string_view url, std::string_view cookies) {
  for (const Text& piece : cookiePieces(cookies)) {
    const size_t eq = piece.find('=');
    if (eq != std::string::npos)
      setCookie(url, std::string_view(piece).substr(0, eq), std::string_view(piece).substr(eq + 1));
  }
}

void CookieStore::takeResponse(std::string_view url, std::string_view headers, bool ignoreDeletion) {
  for (const Text& piece : setCookiePieces(headers)) {
    const size_t eq = piece.find('=');
    // The value without the piece's final ";".
    std::string_view value = std::string_view(piece).substr(eq + 1, piece.size() - eq - 2);
    if (isDeletedCookie(piece)) {
      if (ignoreDeletion) continue;
      value = {};
    } else if (ignoreDeletion && value.find_first_not_of(' ') == std::string_view::npos) {
      continue;
    }
    setCookie(url, std::string_view(piece).substr(0, eq), value);
  }
}

}  // namespace mofa
