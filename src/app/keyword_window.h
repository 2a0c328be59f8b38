// The keyword window (长尾关键词), opened modally by the 自媒体 menu's 长尾关键词: a seed keyword,
// the 模糊 switch, the query button that doubles as a stop button, the results and a progress
// line. The query runs on a thread of its own; closing the window stops it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "app/qt_services.h"
#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/keyword_mining.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace mofa {

class KeywordWindow : public QDialog, public KeywordView {
  Q_OBJECT

 public:
  // dialogs answers the window's messages; null means real message boxes over this window
  // (tests pass a fake). dialogs and env's services must outlive the window.
  explicit KeywordWindow(const Environment& env, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~KeywordWindow() override;

  QLineEdit* keywordBox() const { return keyword_; }
  QRadioButton* fuzzyButton() const { return fuzzy_; }
  QPushButton* queryButton() const { return query_; }
  QPlainTextEdit* resultsBox() const { return results_; }
  QLabel* progressLabel() const { return progress_; }
  QPushButton* openFolderButton() const { return openFolder_; }
  // What 打开文件夹 opens (a folder path); the desktop's file manager unless a test sets it.
  void setFolderOpener(std::function<void(const QString&)> opener) { folderOpener_ = std::move(opener); }
  bool queryRunning() const { return logic_.running(); }
  void done(int result) override;

  // KeywordView
  void setQueryCaption(const Text& caption) override;
  void setResults(const Text& text) override;
  void setProgress(const Text& text) override;
  void showMessage(const Text& text, const Text& title) override;
  void setSavedFile(const std::string& path) override;
  // Esc and the close button: asks first while a query runs.
  void reject() override;

 private:
  std::unique_ptr<QtDialogs> ownDialogs_;  // message boxes over this window, unless a test gives its own
  Dialogs& dialogs_;
  QLineEdit* keyword_ = nullptr;       // 编辑框1
  QRadioButton* fuzzy_ = nullptr;      // 单选框3
  QPushButton* query_ = nullptr;       // 按钮1
  QPlainTextEdit* results_ = nullptr;  // 编辑框2
  QLabel* progress_ = nullptr;         // 透明标签2
  QPushButton* openFolder_ = nullptr;  // 打开文件夹: the folder of the last saved list
  QString savedFile_;
  std::function<void(const QString&)> folderOpener_;
  KeywordQuery logic_;  // last: its worker stops before the controls go
};

// Opens the keyword window modally over parent and returns when it is closed.
void openKeywordWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
