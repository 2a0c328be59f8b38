#include "net/cookie_store.h"

#include "net/cookie_jar.h"
#include "net/url.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "text/text_search.h"

namespace mofa {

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
    out += e.key + "=" + e.value;
  }
  return out;
}

bool CookieStore::setCookie(std::string_view url, std::string_view name, std::string_view value) {
  Text host = urlHost(url);
  if (host.empty() || name.empty()) return false;
  IniStore store(path_, true);
  return store.write(host, name, value).ok();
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
