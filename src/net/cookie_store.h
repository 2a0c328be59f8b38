// The persistent per-host cookie store of the request object's cookie mode Store: cookies that
// outlive one request object and one run of the editor, like a browser's cookie store.
//
// The store is an INI file (cookies.ini in the program directory by default) with one
// section per host name, one key per cookie name. Cookies are credentials, so the file is
// readable by its owner only. The host is urlHost of the address: lower-cased, without port;
// domain and path attributes are not kept. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "text/text.h"

namespace mofa {

class CookieStore {
 public:
  explicit CookieStore(std::string path);
  // The store in the environment's program directory.
  static CookieStore programStore(const Environment& env);

  const std::string& path() const { return path_; }

  // Every cookie kept for url's host as "a=1; b=2", in the order they were first set;
  // empty when there is none.
  Text cookiesFor(std::string_view url) const;
  // Keeps name=value for url's host (an empty value is kept as empty). False when the host,
  // name or value cannot be stored or the file cannot be written.
  bool setCookie(std::string_view url, std::string_view name, std::string_view value);
  // Keeps each name=value of cookies ("a=1; b=2") for url's host; pieces without "=" are
  // skipped.
  void setCookies(std::string_view url, std::string_view cookies);
  // Keeps the cookies a response from url set (its Set-Cookie headers, read as
  // setCookiePieces reads them); a deleted cookie is kept with an empty value. With
  // ignoreDeletion, deleted cookies and cookies whose value is empty or blank are skipped.
  void takeResponse(std::string_view url, std::string_view headers, bool ignoreDeletion);

 private:
  std::string path_;
};

}  // namespace mofa
