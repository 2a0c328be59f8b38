// The hidden translation panel 收费伪原创 of the main window and the three operations that serve
// it. The panel sits out of sight; its language lists say which languages the API rewrite
// asks for, FromContent holds the text sent, ToContent the English in between and any error
// lines, and the AppID and 密钥 boxes show the client's credentials.
//
// TranslationPanel is what the operations need of the panel: the Qt window realises it over
// its controls, MemoryTranslationPanel keeps it in memory (command line, tests). All members
// are called on the thread that owns the panel.
#pragma once

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "rewrite/translate_client.h"
#include "text/text.h"

namespace mofa {

class TranslationPanel {
 public:
  virtual ~TranslationPanel() = default;
  virtual void setAppIdText(const Text& text) = 0;
  // The secret key; a panel on screen keeps it masked.
  virtual void setSecretKeyText(const Text& text) = 0;
  // Replaces the items of FromLanguage / ToLanguage and selects one (-1: none).
  virtual void setFromLanguages(const TextList& names, int selected) = 0;
  virtual void setToLanguages(const TextList& names, int selected) = 0;
  // The item at index (from 0); empty when there is none.
  virtual Text fromLanguage(int index) const = 0;
  virtual Text toLanguage(int index) const = 0;
  virtual void setFromContent(const Text& text) = 0;
  virtual void setToContent(const Text& text) = 0;
  virtual Text toContent() const = 0;
};

class MemoryTranslationPanel : public TranslationPanel {
 public:
  void setAppIdText(const Text& text) override { appIdText = text; }
  void setSecretKeyText(const Text& text) override { secretKeyText = text; }
  void setFromLanguages(const TextList& names, int selected) override {
    fromLanguages = names;
    fromSelected = selected;
  }
  void setToLanguages(const TextList& names, int selected) override {
    toLanguages = names;
    toSelected = selected;
  }
  Text fromLanguage(int index) const override { return itemAt(fromLanguages, index); }
  Text toLanguage(int index) const override { return itemAt(toLanguages, index); }
  void setFromContent(const Text& text) override { fromContent = text; }
  void setToContent(const Text& text) override { toContent_ = text; }
  Text toContent() const override { return toContent_; }

  Text appIdText, secretKeyText, fromContent;
  TextList fromLanguages, toLanguages;
  int fromSelected = -1, toSelected = -1;

 private:
  static Text itemAt(const TextList& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : Text();
  }
  Text toContent_;
};

// The built-in credentials: [translate_api] app_id and secret_key of mofa.ini (their defaults
// are the shipped ones).
Text builtInAppId(const Environment& env);
Text builtInSecretKey(const Environment& env);

// loadClientSettings: opens the client on RegistrationKey.Json in the program directory and
// shows its AppID and secret key in the panel (both empty without a settings file).
void loadClientSettings(TranslateClient& client, const Environment& env, TranslationPanel& panel);

// storeBuiltInCredentials (the Set button): writes the built-in AppID, then the built-in secret
// key, each only where the settings have none, so credentials the user put in the file are
// kept. A failed write shows an error box, "保存AppID失败" (and stops) or "保存密钥失败".
// True when nothing failed.
bool storeBuiltInCredentials(TranslateClient& client, const Environment& env, Dialogs& dialogs);

// fillLanguageLists: FromLanguage gets every language name, ToLanguage every name but
// 自动检测; each selects its first item.
void fillLanguageLists(const TranslateClient& client, TranslationPanel& panel);

}  // namespace mofa
