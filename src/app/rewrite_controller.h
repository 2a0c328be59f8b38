// The window side of rewriting: it adapts the main window to RewriteDriver and holds the one
// TranslateClient of the run. It serves the menu items 伪原创收费, 伪原创免费一, 伪原创免费二,
// 显示原文, 显示伪原创 and 逐字文章对比, the hidden translation panel 收费伪原创 (its lists, its
// credential boxes, its Set button), and start-up step 2 (loadTranslationPanel).
//
// While a rewrite runs, a progress window 伪原创 shows the line count with a 取消 button, the
// status line shows "伪原创中....N%", the document is read-only (the window stays usable),
// and a second rewrite is not started. Reports from the rewrite's thread reach the widgets
// only through queued calls on this object's thread.
//
// Attach it to the main window after its EditorContext exists, and destroy it before that
// context goes (a std::unique_ptr member declared after the context does both); destroying it
// stops a running rewrite and waits for its thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "rewrite/rewrite_driver.h"
#include "rewrite/translate_client.h"
#include "rewrite/translation_panel.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QWidget;

namespace mofa {

// The hidden panel's controls under root, found by their names (FromLanguage, ToLanguage,
// FromContent, ToContent, AppID, 密钥, Set). When root has no group box 收费伪原创, one is made
// above its top edge, out of sight. The secret key's box masks what it holds.
class QtTranslationPanel : public TranslationPanel {
 public:
  explicit QtTranslationPanel(QWidget* root);

  void setAppIdText(const Text& text) override;
  void setSecretKeyText(const Text& text) override;
  void setFromLanguages(const TextList& names, int selected) override;
  void setToLanguages(const TextList& names, int selected) override;
  Text fromLanguage(int index) const override;
  Text toLanguage(int index) const override;
  void setFromContent(const Text& text) override;
  void setToContent(const Text& text) override;
  Text toContent() const override;

  QGroupBox* group() const { return group_; }
  QPushButton* setButton() const { return set_; }

 private:
  QGroupBox* group_ = nullptr;
  QComboBox *from_ = nullptr, *to_ = nullptr;
  QPlainTextEdit *fromContent_ = nullptr, *toContent_ = nullptr;
  QLineEdit *appId_ = nullptr, *secretKey_ = nullptr;
  QPushButton* set_ = nullptr;
};

class RewriteController : public QObject, private RewriteView {
  Q_OBJECT

 public:
  using StatusSetter = std::function<void(const Text&)>;

  // env's services, ctx and parent must outlive the controller. setStatus writes the status
  // line 标签1 (ctx.window.setStatus when not given). parent is the main window: the panel and
  // the document's edit box 超级编辑框1 are looked up under it, and the progress and review
  // windows are its children.
  RewriteController(const Environment& env, EditorContext& ctx, QWidget* parent, StatusSetter setStatus = {});
  ~RewriteController() override;

  // Start-up step 2: the client loads RegistrationKey.Json into the panel, then the language
  // lists are filled.
  void loadTranslationPanel();

  void rewriteByApi();       // 伪原创收费
  void rewriteFreeOne();     // 伪原创免费一
  void rewriteFreeTwo();     // 伪原创免费二
  void showOriginalText();   // 显示原文
  void showRewrittenText();  // 显示伪原创
  void openReview();         // 逐字文章对比 (modal)

  // Every menu caption this controller serves, with what it runs, for the main window's
  // command table.
  std::vector<std::pair<QString, std::function<void()>>> commands();

  bool busy() const { return driver_->busy(); }
  // What the 取消 button does.
  void cancel();

  TranslateClient& client() { return client_; }
  QtTranslationPanel& panel() { return panel_; }
  QProgressDialog* progressWindow() const;

 private:
  // RewriteView, called on the rewrite's thread.
  void rewriteProgress(int done, int total, const Text& statusText) override;
  void freeRewriteFinished(const FreeRewriteResult& result) override;
  void apiRewriteFinished(const ApiRewriteOutcome& outcome) override;

  void started(const QString& unit);
  void ended();

  Environment env_;
  EditorContext& ctx_;
  QPointer<QWidget> parent_;
  StatusSetter setStatus_;
  TranslateClient client_;
  QtTranslationPanel panel_;
  QPointer<QPlainTextEdit> editor_;
  QPointer<QProgressDialog> progress_;
  std::unique_ptr<RewriteDriver> driver_;  // last: its thread is stopped before the rest goes
};

}  // namespace mofa
