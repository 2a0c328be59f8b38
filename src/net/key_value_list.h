// An ordered list of key and value texts that joins itself into a form (k=v&k=v), into
// header lines, or into a one-level JSON object. The translation-API client builds its
// request form with one.
//
// Keys may repeat; lookups take the first match. A plain value type: copies are independent,
// and distinct lists may be used from different threads.
#pragma once

#include <string_view>

#include "text/text.h"

namespace mofa {

class KeyValueList {
 public:
  // Appends the pair; with toUtf8 the value is first converted from GBK to UTF-8.
  void add(std::string_view key, std::string_view value, bool toUtf8 = false);
  // Splits text at "&" and adds each piece as (text before its first "=", text after its
  // last "="); a piece without "=" adds an empty pair. "x=y=z" adds (x, z).
  void parse(std::string_view text, bool toUtf8 = false);
  // The value of the first pair with exactly this key; empty when there is none.
  Text get(std::string_view key) const;
  // Replaces the value of the first pair with this key, or appends the pair (unconverted).
  void set(std::string_view key, std::string_view value);
  // "k=v&k=v" in order; with encode every value is percent-encoded (its GBK bytes, letters,
  // digits, "-" and "." kept). An empty list gives the empty text.
  Text toForm(bool encode = false) const;
  // "k:v" lines (no space after the colon) joined by CR LF, no line break at the end.
  Text toHeaderLines(bool encode = false) const;
  TextList keys() const { return keys_; }
  TextList values() const { return values_; }
  void clear();
  // Removes the first pair with this key, if any.
  void remove(std::string_view key);
  // {"k":"v",...} with each value's double quotes escaped; keys are written as they stand.
  Text toJson() const;
  // The value with every double quote preceded by a backslash; nothing else is escaped.
  static Text escapeJsonValue(std::string_view value);
  // Removes marker once from the end of text when it ends with it, then once from the start
  // when it starts with it; text is updated and also returned.
  static Text trimMarker(Text& text, std::string_view marker);

  std::size_t size() const { return keys_.size(); }

 private:
  TextList keys_;
  TextList values_;
};

}  // namespace mofa
