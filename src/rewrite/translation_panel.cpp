/*
 * Links the TranslateClient to the panel. It opens the settings file in the program directory and
 * shows its credentials. It fills in missing credentials from the [translate_api] section of
 * mofa.ini. It fills both language lists from the client's table.
 */
#include "rewrite/translation_panel.h"

#include "text/encoding.h"

namespace mofa {

Text builtInAppId(const Environment& env) { return env.settings().get("translate_api", "app_id"); }
Text builtInSecretKey(const Environment& env) { return env.settings().get("translate_api", "secret_key"); }

void loadClientSettings(TranslateClient& client, const Environment& env, TranslationPanel& panel) {
  client.open(env.programFile(std::string(kRegistrationKeyFileName)));
  panel.setAppIdText(client.appId());
  panel.setSecretKeyText(client.secretKey());
}

bool storeBuiltInCredentials(TranslateClient& client, const Environment& env, Dialogs& dialogs) {
  // Only where the file has none: an AppID and key of the user's own are kept and used.
  if (client.appId().empty() && !client.setAppId(builtInAppId(env))) {
    dialogs.message(utf8ToGbk("保存AppID失败"), {}, MessageIcon::Critical, MessageButtons::Ok);
    return false;
  }
  if (client.secretKey().empty() && !client.setSecretKey(builtInSecretKey(env))) {
    dialogs.message(utf8ToGbk("保存密钥失败"), {}, MessageIcon::Critical, MessageButtons::Ok);
    return false;
  }
  return true;
}

void fillLanguageLists(const TranslateClient& client, TranslationPanel& panel) {
  static const Text kAuto = utf8ToGbk("自动检测");
  const TextList names = client.languageNames();
  // With an empty table nothing is selected (-1).
  panel.setFromLanguages(names, names.empty() ? -1 : 0);
  TextList targets;
  for (const Text& name : names)
    if (name != kAuto) targets.push_back(name);
  panel.setToLanguages(targets, targets.empty() ? -1 : 0);
}

}  // namespace mofa
