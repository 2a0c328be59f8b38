/*
 * Translates single lines through three web endpoints whose answers are read as JSON.
 * translateLine() is the path for each line. It first cleans text that has no Han character, then
 * asks the cache. On a miss it calls googleWebTranslate for Han text or baiduWebTranslate for
 * other text, tries icibaTranslate as a fallback, and stores what it got. Each engine posts a form
 * and hands the answer to its parser. A cancelled or empty exchange gives the empty text before
 * any parsing.
 */
#include "rewrite/translation_engines.h"

#include "net/simple_requests.h"
#include "rewrite/translation_cache.h"
#include "rewrite/translation_rules.h"
#include "text/json_document.h"

namespace mofa {
namespace {

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Whether a script's "if (x)" would take the member as present.
bool truthy(const JsonDocument& d, const std::string& path) {
  // Missing and null are false, an empty string is false, and a zero number is false; any other
  // kind counts as present.
  switch (d.kindAt(path)) {
    case JsonKind::Missing:
    case JsonKind::Null:
      return false;
    case JsonKind::String:
      return !d.getString(path).empty();
    case JsonKind::Bool:
      return d.getBool(path);
    case JsonKind::Integer:
    case JsonKind::Float:
      return d.getNumber(path) != 0;
    default:
      return true;
  }
}

bool isContainer(JsonKind k) { return k == JsonKind::Array || k == JsonKind::Object; }

std::string at(const std::string& path, int index) { return path + "[" + std::to_string(index) + "]"; }

// Google's answers leave array slots empty ("[a,,b]"); a script reads such a slot as absent.
// The JSON reader would drop it and shift the later elements, so each empty slot becomes null.
std::string fillEmptySlots(std::string_view answer) {
  std::string out;
  out.reserve(answer.size() + 64);
  char quote = 0;
  char lastSignificant = 0;
  for (size_t i = 0; i < answer.size(); ++i) {
    const char c = answer[i];
    if (quote) {
      out.push_back(c);
      // An escaped character is copied together with its backslash, so \" inside a string does not
      // end the string.
      if (c == '\\' && i + 1 < answer.size()) {
        out.push_back(answer[++i]);
      } else if (c == quote) {
        quote = 0;
        // The closing quote counts as significant, so in "x",, the second comma is seen as an
        // empty slot.
        lastSignificant = c;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ',' && (lastSignificant == '[' || lastSignificant == ',')) {
      out.append("null");
    }
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') lastSignificant = c;
    out.push_back(c);
  }
  return out;
}

std::string endpoint(const Environment& env, std::string_view key, std::string_view path) {
  return env.settings().endpoint(key) + std::string(path);
}

}  // namespace

bool isValidTranslation(std::string_view source, std::string_view translation) {
  // find gives a negative value when source does not occur, so an answer that contains the input
  // counts as a failure.
  return !translation.empty() && find(translation, source) < 0;
}

std::string googleWebTranslateUrl(std::string_view base, std::string_view text) {
  return std::string(base) + std::string(kGoogleWebPath) +
         "&sl=zh-CN&tl=en&hl=en"
         "&dt=at&dt=bd&dt=ex&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t&ie=UTF-8&oe=UTF-8&source=bh&ssel=0&tsel=0&kc=1&"
         "tk=" +
         googleRequestToken(text);
}

Text parseBaiduWebAnswer(std::string_view answer) {
  JsonDocument j;
  if (!j.parse(answer, true)) return {};
  JsonDocument json;
  if (truthy(j, "data")) {
    // When data is present but has no element 0, the answer is unreadable; the result branch is
    // not tried.
    if (!j.exists("data[0]")) return {};
    json = j.memberAt("data[0]", "dst");
  } else if (truthy(j, "result")) {
    if (j.kindAt("result") == JsonKind::String) {
      // The member holds a second JSON text.
      if (!json.parse(j.getString("result"), true)) return {};
    } else {
      json = j.memberAt("", "result");
    }
  } else {
    return {};
  }
  if (json.empty()) return {};
  // A plain string is the translation itself; only an object goes on to the dictionary listing
  // below.
  if (json.kindAt() == JsonKind::String) return json.getString("");

  const std::string mean = "content[0].mean";
  if (json.kindAt(mean) != JsonKind::Array) return {};
  Text listing;
  const int n = json.memberCount(mean);
  for (int i = 0; i < n; ++i) {
    const std::string entry = at(mean, i);
    // Every entry starts with CR LF, and the substr(2) at the end drops the first one. Two entries
    // give "a; \r\nb; ".
    listing += "\r\n";
    const Text pre = json.scalarText(entry + ".pre");
    if (!pre.empty()) listing += pre + " ";
    TextList names;
    json.memberNames(entry + ".cont", names);
    for (const Text& name : names) listing += name + "; ";
  }
  return listing.size() >= 2 ? listing.substr(2) : Text();
}

Text parseGoogleWebAnswer(std::string_view answer) {
  JsonDocument json;
  if (!json.parse(fillEmptySlots(answer), true)) return {};
  if (json.kindAt("[0]") != JsonKind::Array) return {};
  Text result;
  const int n = json.memberCount("[0]");
  for (int i = 0; i < n; ++i) {
    const std::string v = at("[0]", i);
    // A single entry that is not an array or object rejects the whole answer, not just that entry.
    if (!isContainer(json.kindAt(v))) return {};  // v[0] of a null entry fails the rule
    result += json.scalarText(at(v, 0));
  }
  if (json.kindAt("[1]") == JsonKind::Array) {
    const int m = json.memberCount("[1]");
    for (int i = 0; i < m; ++i) {
      const std::string v = at("[1]", i);
      if (!isContainer(json.kindAt(v))) return {};
      result += "\r\n[" + json.scalarText(at(v, 0)) + "]: ";
      const std::string items = at(v, 1);
      const int count = json.kindAt(items) == JsonKind::Array ? json.memberCount(items) : 0;
      for (int k = 0; k < count; ++k) result += json.scalarText(at(items, k)) + "; ";
    }
  }
  // When nothing is found the raw answer comes back, and translateLine's validity check then
  // judges it.
  return result.empty() ? Text(answer) : result;
}

Text parseIcibaAnswer(std::string_view answer) {
  JsonDocument json;
  if (!json.parse(answer, true)) return {};
  if (truthy(json, "data")) {
    if (!json.exists("data[0]")) return {};
    Text dst = json.scalarText("data[0].dst");
    // An empty dst falls through to the content members below rather than ending the parse.
    if (!dst.empty()) return dst;
  }
  if (!isContainer(json.kindAt("content"))) return {};
  const Text out = json.scalarText("content.out");
  if (!out.empty()) return replace(out, "<br/>", "", true, 1, 1);
  if (json.kindAt("content.word_mean") != JsonKind::Array) return {};
  Text joined;
  const int n = json.memberCount("content.word_mean");
  for (int i = 0; i < n; ++i) joined += "\r\n" + json.scalarText(at("content.word_mean", i));
  Text result = joined.size() >= 2 ? joined.substr(2) : Text();
  return result.empty() ? Text(answer) : result;
}

Text baiduWebTranslate(const Environment& env, std::string_view text, const std::atomic<bool>* cancel) {
  const Text form = "from=en&to=zh&query=" + urlEncode(text, true, true) + "&source=txt";
  const Text answer =
      httpObjectExchange(env, endpoint(env, "baidu_translate_web", kBaiduWebPath), form, nullptr, cancel);
  // Checked after the exchange, so an abandoned request gives empty text even if some answer
  // arrived.
  if (answer.empty() || cancelled(cancel)) return {};
  return parseBaiduWebAnswer(answer);
}

Text googleWebTranslate(const Environment& env, std::string_view text, const std::atomic<bool>* cancel) {
  const Text form = "q=" + urlEncode(text, true, true);
  const Text answer = httpObjectExchange(
      env, googleWebTranslateUrl(env.settings().endpoint("google_translate_web"), text), form, nullptr, cancel);
  if (answer.empty() || cancelled(cancel)) return {};
  return parseGoogleWebAnswer(answer);
}

Text icibaTranslate(const Environment& env, std::string_view text, const std::atomic<bool>* cancel) {
  const Text form = "w=" + urlEncode(text, true, true);
  const Text answer = httpObjectExchange(env, endpoint(env, "iciba_translate_web", kIcibaPath), form, nullptr, cancel);
  if (answer.empty() || cancelled(cancel)) return {};
  return parseIcibaAnswer(answer);
}

Text translateLine(const Environment& env, TranslationCache& cache, std::string_view line,
                   const std::atomic<bool>* cancel) {
  const bool chinese = containsHanCharacter(line);
  // English is cleaned before the cache lookup, so the key used for the lookup matches the key
  // used for the store.
  const Text text = chinese ? Text(line) : trim(handleEnglishText(line));
  Text t = cache.lookup(text);
  // A cached value that echoes the text is ignored and fetched again, just like a miss.
  if (!isValidTranslation(text, t))
    t = chinese ? googleWebTranslate(env, text, cancel) : baiduWebTranslate(env, text, cancel);
  // The fallback is skipped once cancelled, so it makes no second request.
  if (!isValidTranslation(text, t) && !cancelled(cancel)) t = icibaTranslate(env, text, cancel);
  if (cancelled(cancel)) return {};
  // store() writes nothing for an empty translation and returns it unchanged, so a failed line
  // gives the empty text.
  return cache.store(text, t);
}

}  // namespace mofa
