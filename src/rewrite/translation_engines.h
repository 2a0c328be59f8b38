// The web translation engines the free rewrites use, one line at a time:
//
// - translateLine: the cache first, then Google Translate's web front end for a text with a
//   Han character (into English) or Baidu Translate's for any other text (into Chinese), and
//   iciba's once as the fallback when the answer is empty or echoes the text;
// - icibaTranslate alone, for the second free mode (no cache, no clean-up).
//
// Each engine is one form POST through httpObjectExchange to the address in mofa.ini
// [endpoints] (baidu_translate_web, google_translate_web, iciba_translate_web) plus the
// engine's fixed path. Form values are percent-encoded from UTF-8, so "&", "=", "+" and "%"
// in a line reach the service as written. Answers are read with JsonDocument (lenient, \u
// escapes decoded), never evaluated as code. Every failure (no answer, a refused or hung
// service, an answer that is not the expected object) gives the empty text; nothing throws.
//
// All functions may run on any thread; each blocks for its requests, so the rewrite runs them
// off the window's thread. A cancel flag, when given, abandons a request within about a
// second, and the operation then gives the empty text.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "text/text.h"

namespace mofa {

class TranslationCache;

// The engines' paths after the [endpoints] base address.
inline constexpr std::string_view kBaiduWebPath = "/transapi";
inline constexpr std::string_view kGoogleWebPath = "/translate_a/single?client=t";
inline constexpr std::string_view kIcibaPath = "/ajax.php?a=fy";

// True when translation is not empty and source does not occur in it (case heeded): an engine
// that echoes its input counts as failed.
bool isValidTranslation(std::string_view source, std::string_view translation);

// The full address of a Google web request for text: the path, the fixed query and tk.
std::string googleWebTranslateUrl(std::string_view base, std::string_view text);

// The answer parsers; each gives the empty text for an answer it cannot read.
// Baidu: data[0].dst, else the JSON text in result (a text, or a dictionary listing of
// content[0].mean: "pre cont1; cont2; " per entry, entries separated by CR LF).
Text parseBaiduWebAnswer(std::string_view answer);
// Google: the concatenated first members of the entries of element 0, then for each entry of
// element 1 a line "[kind]: item; item; ". Empty array slots (",,") count as absent members.
// When nothing is found the whole answer is the result.
Text parseGoogleWebAnswer(std::string_view answer);
// iciba: data[0].dst, else content.out without its first "<br/>", else the entries of
// content.word_mean on lines of their own (or the whole answer when they are empty).
Text parseIcibaAnswer(std::string_view answer);

// One request each; the parsed translation or the empty text.
Text baiduWebTranslate(const Environment& env, std::string_view text, const std::atomic<bool>* cancel = nullptr);
Text googleWebTranslate(const Environment& env, std::string_view text, const std::atomic<bool>* cancel = nullptr);
Text icibaTranslate(const Environment& env, std::string_view text, const std::atomic<bool>* cancel = nullptr);

// translateLine: a text without a Han character is first cleaned (handleEnglishText, trimmed).
// A cached translation that passes isValidTranslation costs no request; otherwise Google (Han
// text) or Baidu (other text), then iciba when that answer is not valid. The result (also a
// last answer that echoes the text) is stored in the cache when it is not empty. A cancelled
// call stores nothing and gives the empty text.
Text translateLine(const Environment& env, TranslationCache& cache, std::string_view text,
                   const std::atomic<bool>* cancel = nullptr);

}  // namespace mofa
