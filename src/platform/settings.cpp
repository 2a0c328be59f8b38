#include "platform/settings.h"

#include <charconv>

#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "text/text_search.h"

namespace mofa {
namespace {

struct Default {
  std::string_view section, key, value;
};

// The public hosts of the services the editor talks to. Each can be pointed elsewhere in
// mofa.ini (tests point them at local servers).
constexpr Default kDefaults[] = {
    {"endpoints", "baidu_translate_web", "https://fanyi.baidu.com"},
    {"endpoints", "google_translate_web", "https://translate.google.com"},
    {"endpoints", "iciba_translate_web", "https://fy.iciba.com"},
    {"endpoints", "baidu_translate_api", "https://fanyi-api.baidu.com"},
    {"endpoints", "baidu_search", "https://www.baidu.com"},
    {"endpoints", "baidu_suggestion", "https://suggestion.baidu.com"},
    {"endpoints", "history_page", "https://baike.baidu.com/calendar/"},
    {"endpoints", "vendor_site", "https://www.mofa.example"},
    {"collect", "baijiahao_prefix", "https://baijiahao.baidu.com"},
    {"collect", "toutiao_prefix", "https://www.toutiao.com"},
    {"collect", "kuaibao_prefix", "https://kuaibao.qq.com"},
    {"network", "timeout_seconds", "30"},
    // Pause between the originality check's search requests, in milliseconds.
    {"originality", "interval_ms", "0"},
    // The speech engine's login values. The built-in engine works offline: it needs an
    // application id and never contacts a server.
    {"speech", "app_id", "9b2d61a3"},
    {"speech", "server_url", "offline"},
    // The translation API's shipped credentials: the API rewrite stores them in
    // RegistrationKey.Json where the user has put none of their own.
    {"translate_api", "app_id", "73468815307762841"},
    {"translate_api", "secret_key", "pW3tLmQx8VbRe2NdYs5k"},
};

std::pair<std::string, std::string> keyOf(std::string_view section, std::string_view key) {
  return {foldAsciiCase(section), foldAsciiCase(key)};
}

}  // namespace

Settings Settings::load(const std::string& iniPath, FileSystem& files) {
  Settings s;
  if (!files.exists(iniPath)) return s;
  IniStore store(files, iniPath);
  for (auto& e : store.entries()) s.values_.emplace(keyOf(e.section, e.key), e.value);
  return s;
}

std::string Settings::builtInDefault(std::string_view section, std::string_view key) {
  for (const auto& d : kDefaults)
    if (foldAsciiCase(d.section) == foldAsciiCase(section) && foldAsciiCase(d.key) == foldAsciiCase(key))
      return std::string(d.value);
  return {};
}

std::string Settings::get(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto it = values_.find(keyOf(section, key));
  if (it != values_.end()) return it->second;
  std::string d = builtInDefault(section, key);
  return d.empty() ? std::string(fallback) : d;
}

int Settings::getInt(std::string_view section, std::string_view key, int fallback) const {
  std::string v = get(section, key);
  int out = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || p != v.data() + v.size()) return fallback;
  return out;
}

int Settings::networkTimeoutSeconds() const {
  int t = getInt("network", "timeout_seconds", 30);
  return t < 1 ? 30 : t;
}

std::string Settings::proxy() const { return get("network", "proxy"); }

std::string Settings::endpoint(std::string_view key) const { return get("endpoints", key); }

}  // namespace mofa
