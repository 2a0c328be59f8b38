/*
 * Keeps keys and values in two parallel lists, where index i of each forms one pair. parse and set
 * append only through add, and remove and clear change both lists together, so the lists stay the
 * same length and every method can walk them by a shared index.
 */
#include "net/key_value_list.h"

namespace mofa {

void KeyValueList::add(std::string_view key, std::string_view value, bool toUtf8) {
  keys_.emplace_back(key);
  values_.push_back(toUtf8 ? convertText(value, kCodePageGbk, kCodePageUtf8) : Text(value));
}

void KeyValueList::parse(std::string_view text, bool toUtf8) {
  for (const Text& piece : split(text, "&")) {
    size_t first = piece.find('=');
    if (first == std::string::npos) {
      // A piece with no "=" still adds a pair, so the list keeps one entry per piece: "a&b=1"
      // gives ("", "") and then ("b", "1").
      add("", "", toUtf8);
      continue;
    }
    add(std::string_view(piece).substr(0, first), std::string_view(piece).substr(piece.rfind('=') + 1), toUtf8);
  }
}

Text KeyValueList::get(std::string_view key) const {
  for (size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return values_[i];
  return {};
}

void KeyValueList::set(std::string_view key, std::string_view value) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      values_[i] = Text(value);
      return;
    }
  }
  add(key, value);
}

Text KeyValueList::toForm(bool encode) const {
  Text out;
  for (size_t i = 0; i < keys_.size(); ++i)
    out += keys_[i] + "=" + (encode ? urlEncode(values_[i], true, false) : values_[i]) + "&";
  // Drops the "&" written after the last pair: ("a","1"),("b","2") first gives "a=1&b=2&", then
  // "a=1&b=2". Keys are never encoded.
  if (!out.empty()) out.pop_back();
  return out;
}

Text KeyValueList::toHeaderLines(bool encode) const {
  Text out;
  for (size_t i = 0; i < keys_.size(); ++i)
    out += keys_[i] + ":" + (encode ? urlEncode(values_[i], true, false) : values_[i]) + "\r\n";
  if (!out.empty()) out.resize(out.size() - 2);
  return out;
}

void KeyValueList::clear() {
  keys_.clear();
  values_.clear();
}

void KeyValueList::remove(std::string_view key) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      // Both lists are erased at the same index, so later pairs stay matched.
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

Text KeyValueList::toJson() const {
  Text body;
  for (size_t i = 0; i < keys_.size(); ++i) body += "\"" + keys_[i] + "\":\"" + escapeJsonValue(values_[i]) + "\",";
  // Only the trailing "," goes, because body starts with a double quote and the start check of
  // trimMarker cannot match. An empty list gives "{}".
  trimMarker(body, ",");
  return "{" + body + "}";
}

Text KeyValueList::escapeJsonValue(std::string_view value) { return replace(value, "\"", "\\\""); }

Text KeyValueList::trimMarker(Text& text, std::string_view marker) {
  if (!marker.empty() && text.size() >= marker.size() &&
      std::string_view(text).substr(text.size() - marker.size()) == marker)
    text.resize(text.size() - marker.size());
  if (!marker.empty() && std::string_view(text).substr(0, marker.size()) == marker) text.erase(0, marker.size());
  return text;
}

}  // namespace mofa
