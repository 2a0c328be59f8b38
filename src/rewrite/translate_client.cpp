/*
 * Wraps a signed form-POST translation API. The constructor loads only the language table, a GBK
 * JSON object of display names to codes. open() must run before the credentials exist: it reads
 * the settings file, and each setter then rewrites that whole file. translate() turns display
 * names into codes, signs the request with a fresh salt and the secret key, and polls for the
 * answer once a second so a cancel can stop it. It then maps the HTTP status, the JSON and the
 * service's error_code into a TranslateResult.
 */
#include "rewrite/translate_client.h"

#include <charconv>
#include <random>

#include "net/key_value_list.h"
#include "net/request_object.h"
#include "text/encoding.h"
#include "text/md5.h"

namespace mofa {
namespace {

// Display name and API code, in the order of the language lists.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"自动检测", "auto"}, {"中文", "zh"},     {"英语", "en"},      {"粤语", "yue"},       {"文言文", "wyw"},
    {"日语", "jp"},       {"韩语", "kor"},    {"法语", "fra"},     {"西班牙语", "spa"},   {"泰语", "th"},
    {"阿拉伯语", "ara"},  {"俄语", "ru"},     {"葡萄牙语", "pt"},  {"德语", "de"},        {"意大利语", "it"},
    {"希腊语", "el"},     {"荷兰语", "nl"},   {"波兰语", "pl"},    {"保加利亚语", "bul"}, {"爱沙尼亚语", "est"},
    {"丹麦语", "dan"},    {"芬兰语", "fin"},  {"捷克语", "cs"},    {"罗马尼亚语", "rom"}, {"斯洛文尼亚语", "slo"},
    {"瑞典语", "swe"},    {"匈牙利语", "hu"}, {"繁体中文", "cht"}, {"越南语", "vie"},
};

// The language table as the client keeps it: one JSON object, names to codes, in list order.
const Text& languageTableText() {
  // Built once, on first use; a function-local static is initialised only once even when several
  // threads call this at the same time.
  static const Text text = [] {
    std::string json = "{";
    for (const auto& [name, code] : kLanguages) {
      // A comma goes only between pairs: right after "{" the size is 1, so the first pair gets
      // none.
      if (json.size() > 1) json += ",";
      json += "\"" + std::string(name) + "\":\"" + std::string(code) + "\"";
    }
    // The keys become GBK here, so languageCode() only matches GBK display names, such as the
    // kAuto and kEnglish defaults in translate().
    return utf8ToGbk(json + "}");
  }();
  return text;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// The leading integer of a text ("54001" gives 54001); 0 when it has none.
std::int64_t toInteger(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // from_chars accepts no leading "+" or blanks, so both are skipped first: " +54001" gives 54001.
  // With no digits ("abc") v stays 0.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

TranslateResult failure(std::int64_t code, Text message) {
  TranslateResult r;
  r.isError = 1;
  r.errorCode = code;
  r.errorMessage = std::move(message);
  return r;
}

}  // namespace

// The four parts are hashed back to back with no separator; translate() passes the query as UTF-8,
// not the encoded form value.
Text makeSign(std::string_view appId, std::string_view query, std::string_view salt, std::string_view key) {
  Md5 md5;
  for (std::string_view part : {appId, query, salt, key}) md5.update(part);
  return md5.hexDigest();
}

Text makeSalt() {
  thread_local std::random_device source;
  // The range 0..9999999999 gives at most ten digits, and the next line pads on the left: a draw
  // of 42 becomes "0000000042".
  std::uniform_int_distribution<std::uint64_t> draw(0, 9'999'999'999ULL);
  Text digits = std::to_string(draw(source));
  return Text(10 - digits.size(), '0') + digits;
}

TranslateClient::TranslateClient(const Environment& env) : env_(env) { languages_.parse(languageTableText(), false); }

// copyAt("") makes a document of its own, so the copy and other share no JSON state and a copy can
// go to another thread.
TranslateClient::TranslateClient(const TranslateClient& other) : env_(other.env_), settingsPath_(other.settingsPath_) {
  JsonDocument languages = other.languages_, settings = other.settings_;
  if (!languages.empty()) languages_ = languages.copyAt("");
  if (!settings.empty()) settings_ = settings.copyAt("");
}

void TranslateClient::open(const std::string& settingsPath) {
  languages_ = JsonDocument();
  languages_.parse(languageTableText(), false);
  settingsPath_ = settingsPath;
  settings_ = JsonDocument();
  // A file that fails to parse leaves empty settings rather than a partly read object.
  if (!settings_.parse(readSettingsText(), false)) settings_ = JsonDocument();
}

Text TranslateClient::readSettingsText() const {
  if (settingsPath_.empty()) return {};
  std::optional<std::string> bytes = env_.files.read(settingsPath_);
  if (!bytes) return {};
  // Only the text before the first zero byte is kept; with no zero byte, find gives npos and the
  // whole file is kept.
  return bytes->substr(0, bytes->find('\0'));
}

bool TranslateClient::saveSettings() {
  if (settingsPath_.empty()) return false;
  // The file holds the secret key: only its owner may read it.
  return env_.files.writeAtomic(settingsPath_, settings_.empty() ? Text("{}") : settings_.toText(), true).ok();
}

Text TranslateClient::appId() const { return settings_.scalarText("AppID"); }
Text TranslateClient::secretKey() const { return settings_.scalarText("SecretKey"); }

bool TranslateClient::setAppId(std::string_view value) {
  settings_.setString("AppID", value);
  return saveSettings();
}

bool TranslateClient::setSecretKey(std::string_view value) {
  settings_.setString("SecretKey", value);
  return saveSettings();
}

TextList TranslateClient::languageNames() const {
  TextList names;
  languages_.memberNames("", names);
  return names;
}

Text TranslateClient::languageCode(std::string_view name) const {
  JsonDocument code = languages_.memberAt("", name);  // the name is a key, never a path
  return code.empty() ? Text() : code.getString("");
}

TranslateResult TranslateClient::translate(std::string_view text, const std::optional<Text>& sourceName,
                                           const std::optional<Text>& targetName,
                                           const std::atomic<bool>* cancel) const {
  static const Text kAuto = utf8ToGbk("自动检测"), kEnglish = utf8ToGbk("英语");
  const Text id = appId();
  const Text salt = makeSalt();
  KeyValueList form;
  // Only the form value is percent-encoded; the signature below is computed over the raw text
  // converted to UTF-8.
  form.add("q", urlEncode(text, true, true));
  form.add("from", languageCode(sourceName.value_or(kAuto)));
  form.add("to", languageCode(targetName.value_or(kEnglish)));
  // An AppID is letters and digits; encoding keeps a stray "&" in the file from cutting the form.
  form.add("appid", urlEncode(id, true, false));
  form.add("salt", salt);
  // The same id and salt that go into the form must go into the signature.
  form.add("sign", makeSign(id, gbkToUtf8(text), salt, secretKey()));

  RequestObject request(env_);
  // Opened asynchronously only so that a cancel can abandon it; the wait below makes it a
  // plain blocking request otherwise.
  request.open("POST", env_.settings().endpoint("baidu_translate_api") + std::string(kTranslateApiPath), true);
  request.sendText(form.toForm());
  // Waits in one-second steps so a cancel takes effect within about a second; after abort() the
  // status check below decides the result.
  while (!request.waitForResponse(1)) {
    if (cancelled(cancel)) {
      request.abort();
      break;
    }
  }

  const int status = request.status();
  if (status != 200) return failure(-1, "Http.GetStatus() = " + std::to_string(status));
  JsonDocument answer;
  if (!answer.parse(request.responseText(), true)) return failure(-1, utf8ToGbk("返回Json解析错误"));

  TranslateResult r;
  r.errorCode = toInteger(answer.scalarText("error_code"));
  r.errorMessage = answer.scalarText("error_msg");
  // A missing error_code reads as 0 through toInteger, and 52000 is also taken as success, so both
  // go on to read the pairs.
  if (r.errorCode != 0 && r.errorCode != 52000) {
    r.isError = 1;
    return r;
  }
  r.from = answer.scalarText("from");
  r.to = answer.scalarText("to");
  // Pairs are pushed in the answer's array order, with src and dst read as scalar text.
  const int n = answer.memberCount("trans_result");
  for (int i = 0; i < n; ++i) {
    const std::string entry = "trans_result[" + std::to_string(i) + "]";
    r.pairs.push_back({answer.scalarText(entry + ".src"), answer.scalarText(entry + ".dst")});
  }
  return r;
}

}  // namespace mofa
