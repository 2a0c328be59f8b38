#include "net/cookie_store.h"

#include "net/simple_requests.h"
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

}  // namespace mofa
