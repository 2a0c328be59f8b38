// The client of the translation API (Baidu Translate's open platform) that the API rewrite
// (伪原创收费) goes through: its table of 29 languages, its settings file RegistrationKey.Json
// in the program directory holding the "AppID" and "SecretKey", the salt and signature rules,
// the signed request, and the reading of the answer into a TranslateResult.
//
// The request is a form POST of q, from, to, appid, salt and sign to
// [endpoints] baidu_translate_api + "/api/trans/vip/translate", made with a RequestObject, so it
// has the network time-out and proxy of the environment. The settings file is written whole
// and atomically, with owner-only permissions, since it holds the secret key. The secret key
// is never logged or put into a message.
//
// Threads: a client is used by one thread at a time. A copy is a deep copy, so the window's
// client can hand a copy to a worker thread. translate() blocks for the request; a cancel
// flag, when given, abandons it within about a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/environment.h"
#include "text/json_document.h"
#include "text/text.h"

namespace mofa {

struct TranslatePair {
  Text src;  // a source segment
  Text dst;  // its translation
};

struct TranslateResult {
  int isError = 0;  // 1 for an error, 0 for success
  // -1 for an HTTP or reading error, else the service's error_code (0 when it sent none).
  std::int64_t errorCode = 0;
  Text errorMessage;
  Text from, to;                     // the language codes the service reports
  std::vector<TranslatePair> pairs;  // in the service's order
};

// The settings file's name, in the program directory.
inline constexpr std::string_view kRegistrationKeyFileName = "RegistrationKey.Json";
inline constexpr std::string_view kTranslateApiPath = "/api/trans/vip/translate";

// makeSign: the MD5 digest of appId, query, salt and key (their bytes, in that order) as 32
// lower-case hexadecimal digits.
Text makeSign(std::string_view appId, std::string_view query, std::string_view salt, std::string_view key);

// makeSalt: ten decimal digits, uniformly random (the system's random source).
Text makeSalt();

class TranslateClient {
 public:
  // A client with the language table and empty settings; requests go through env.
  explicit TranslateClient(const Environment& env);
  TranslateClient(const TranslateClient& other);  // a deep copy
  TranslateClient& operator=(const TranslateClient&) = delete;

  // (Re)initialises the client from a settings file: the language table, the path, and the
  // settings read from it. A missing or unreadable file, or one that is not JSON, gives empty
  // settings; nothing is reported.
  void open(const std::string& settingsPath);
  // The whole settings file as text; empty when it cannot be read.
  Text readSettingsText() const;
  // Writes the settings object to the settings file (owner-only, atomic); true on success.
  bool saveSettings();
  // The members "AppID" and "SecretKey"; empty when absent.
  Text appId() const;
  Text secretKey() const;
  // Set the member, then saveSettings(); the result is that of the save.
  bool setAppId(std::string_view value);
  bool setSecretKey(std::string_view value);

  // Translates text (GBK). The names are display names of the language table; not given,
  // they are 自动检测 and 英语; a name not in the table gives an empty code. Failures:
  //   status not 200  -> isError 1, errorCode -1, "Http.GetStatus() = " + status
  //   not JSON        -> isError 1, errorCode -1, "返回Json解析错误"
  //   error_code other than 0 and 52000 -> isError 1 with that code and error_msg.
  TranslateResult translate(std::string_view text, const std::optional<Text>& sourceName = std::nullopt,
                            const std::optional<Text>& targetName = std::nullopt,
                            const std::atomic<bool>* cancel = nullptr) const;

  // All display names in table order (29, starting 自动检测, 中文, 英语).
  TextList languageNames() const;
  // The code of a display name ("繁体中文" gives "cht"); empty for a name not in the table.
  Text languageCode(std::string_view name) const;

  const std::string& settingsPath() const { return settingsPath_; }

 private:
  Environment env_;
  JsonDocument languages_;
  std::string settingsPath_;
  JsonDocument settings_;
};

}  // namespace mofa
