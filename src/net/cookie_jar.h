// The cookies of one session kept in memory: the jar a RequestObject keeps in its cookie mode
// Jar, so that a sequence of requests of one object shares its cookies. Also the reading of
// cookie texts and of a response's Set-Cookie headers that the jar, the persistent
// CookieStore and the request object's cookie queries share.
//
// The jar's stored form is "; " followed by each cookie as name=value followed by "; ": an
// empty jar is "; ", and a jar holding a=1 and b=2 is "; a=1; b=2; ". A cookie is found by
// searching "; name=", so asking for "a" never finds "ab". A plain value type.
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace mofa {

class CookieJar {
 public:
  // The stored form, and its length in bytes.
  const Text& raw() const { return raw_; }
  int length() const { return static_cast<int>(raw_.size()); }
  // The cookies as a Cookie header carries them, "a=1; b=2"; empty for an empty jar.
  Text cookies() const;
  // Replaces the jar by cookies ("a=1; b=2", or already in the stored form): "; " is put in
  // front unless it starts so, and unless it ends with "; ", a ";" is appended after a last
  // byte other than ";" and then a " " after a last byte other than " ".
  void assign(std::string_view cookies);
  void clear() { raw_ = "; "; }
  // The value of the cookie name, or name=value with withName; empty when absent or for an
  // empty name.
  Text get(std::string_view name, bool withName = false) const;
  // Each name=value of cookies ("a=1; b=2") replaces the stored cookie of that name or is
  // appended; pieces without "=" are skipped. True when the jar changed.
  bool merge(std::string_view cookies);
  // Removes the stored cookies named in cookies (each piece's text before its "=", or the
  // whole piece). True when the jar changed.
  bool remove(std::string_view cookies);
  // Takes in the Set-Cookie headers of a response head (see setCookiePieces): a new cookie is
  // appended unless it is deleted; a stored one is replaced, or removed when deleted. With
  // ignoreDeletion, deletions and empty values leave stored cookies alone. True when the jar
  // changed.
  bool takeResponse(std::string_view headers, bool ignoreDeletion);

 private:
  Text raw_ = "; ";
};

// The pieces of a cookie text ("a=1; b=2" or "a=1;b=2"): split at ";", each without the
// spaces in front of it.
TextList cookiePieces(std::string_view cookies);

// The cookies of a response head as "name=value;" pieces, in order: after each "Set-Cookie:"
// (any case), the text up to and including the next ";" on the same line, leading spaces
// removed. A Set-Cookie line without ";" ends the walk; pieces without "=" are skipped.
std::vector<Text> setCookiePieces(std::string_view headers);

// True when a Set-Cookie piece deletes its cookie: it ends in "=deleted;", "=DELETED;" or
// "=Deleted;".
bool isDeletedCookie(std::string_view piece);

}  // namespace mofa
