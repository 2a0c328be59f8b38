/*
 * Keeps a session's cookies in one string, "; " and then "name=value; " for each cookie, and
 * splits cookie texts and Set-Cookie heads into name=value pieces for it. Every jar method finds a
 * cookie by storedKey's "; name=" and edits only up to the next "; ", so the leading and trailing
 * "; " must survive each change.
 */
#include "net/cookie_jar.h"

#include "text/text_search.h"

namespace mofa {
namespace {

std::string_view withoutLeadingSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// The name a stored cookie is searched by: "; name=".
std::string storedKey(std::string_view name) { return "; " + std::string(name) + "="; }

}  // namespace

TextList cookiePieces(std::string_view cookies) {
  TextList pieces = split(cookies, ";");
  for (Text& piece : pieces) piece.erase(0, piece.size() - withoutLeadingSpaces(piece).size());
  return pieces;
}

std::vector<Text> setCookiePieces(std::string_view headers) {
  std::vector<Text> pieces;
  int pos = 1;
  for (;;) {
    int p = find(headers, "Set-Cookie:", pos, true);
    if (p < 0) break;
    // 11 is the length of "Set-Cookie:"; the piece runs from there through the ";", so
    // "Set-Cookie: a=1; Path=/" gives "a=1;".
    int start = p + 11;
    int semicolon = find(headers, ";", start);
    int lineEnd = find(headers, "\r\n", start);
    if (semicolon < 0 || (lineEnd > 0 && semicolon > lineEnd)) break;
    Text piece(withoutLeadingSpaces(mid(headers, start, semicolon - start + 1)));
    // The next search starts after this ";", so the same header is not read twice.
    pos = semicolon + 1;
    if (piece.find('=') != std::string::npos) pieces.push_back(std::move(piece));
  }
  return pieces;
}

bool isDeletedCookie(std::string_view piece) {
  if (piece.size() < 9) return false;
  std::string_view tail = piece.substr(piece.size() - 9);
  return tail == "=deleted;" || tail == "=DELETED;" || tail == "=Deleted;";
}

Text CookieJar::cookies() const {
  // Drops the leading and trailing "; ": "; a=1; " gives "a=1"; the empty jar "; " is under 4
  // bytes and gives nothing.
  if (raw_.size() < 4) return {};
  return raw_.substr(2, raw_.size() - 4);
}

void CookieJar::assign(std::string_view cookies) {
  Text jar(cookies);
  // Traced: "a=1" becomes "; a=1" and then "; a=1; "; an empty text becomes "; " and stays so.
  if (jar.rfind("; ", 0) != 0) jar = "; " + jar;
  if (jar.size() < 2 || jar.compare(jar.size() - 2, 2, "; ") != 0) {
    const char last = jar.back();
    if (last != ';') jar += ";";
    if (last != ' ') jar += " ";
  }
  raw_ = std::move(jar);
}

Text CookieJar::get(std::string_view name, bool withName) const {
  if (name.empty()) return {};
  size_t p = raw_.find(storedKey(name));
  if (p == std::string::npos) return {};
  // For "a" in "; a=1; ", p is 0: withName starts at 2 and yields "a=1", otherwise at 4 and yields
  // "1".
  size_t start = withName ? p + 2 : p + 2 + name.size() + 1;
  size_t end = raw_.find(';', start);
  return raw_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool CookieJar::merge(std::string_view cookies) {
  bool changed = false;
  for (const Text& piece : cookiePieces(cookies)) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    size_t p = raw_.find(storedKey(std::string_view(piece).substr(0, eq)));
    if (p == std::string::npos) {
      raw_ += piece + "; ";
      changed = true;
      continue;
    }
    size_t q = raw_.find("; ", p + 2);
    if (q == std::string::npos) continue;
    // Overwrites only the stored name=value that ends at q, leaving both separators in place.
    raw_.replace(p + 2, q - (p + 2), piece);
    changed = true;
  }
  return changed;
}

bool CookieJar::remove(std::string_view cookies) {
  bool changed = false;
  for (const Text& piece : cookiePieces(cookies)) {
    size_t p = raw_.find(storedKey(std::string_view(piece).substr(0, piece.find('='))));
    if (p == std::string::npos) continue;
    size_t q = raw_.find("; ", p + 2);
    if (q == std::string::npos) continue;
    // Erases from the "; " before the cookie to the next "; ": "; a=1; b=2; " becomes "; b=2; ".
    raw_.erase(p, q - p);
    changed = true;
  }
  return changed;
}

bool CookieJar::takeResponse(std::string_view headers, bool ignoreDeletion) {
  bool changed = false;
  for (const Text& piece : setCookiePieces(headers)) {
    const std::string_view name = std::string_view(piece).substr(0, piece.find('='));
    const bool deleted = isDeletedCookie(piece);
    const size_t p = raw_.find(storedKey(name));
    if (p == std::string::npos) {
      if (!deleted) {
        raw_ += piece + " ";  // the piece ends in ";", so the jar keeps its "; "-separated form
        changed = true;
      }
      continue;
    }
    const size_t q = raw_.find("; ", p + 2);
    if (q == std::string::npos) continue;
    const bool emptyValue = piece.size() == name.size() + 2;  // "name=;"
    if (ignoreDeletion && (deleted || emptyValue)) continue;
    // The erase removes " a=1;" from "; a=1; b=2; ", leaving "; b=2; "; the replace swaps "a=1;"
    // for the piece, which also ends in ";".
    if (deleted)
      raw_.erase(p + 1, q - p);  // the stored cookie with the space in front of it
    else
      raw_.replace(p + 2, q + 1 - (p + 2), piece);
    changed = true;
  }
  return changed;
}

}  // namespace mofa
