// The MD5 changer window (墨筏MD5修改器2.0), opened modally by the 自媒体 menu's 视频修改MD5: a
// file path with 选择文件, and 修改, which writes the changed copy beside the file (its name with
// "_改" before the extension) off the window's thread with a progress bar, and shows the old and
// new MD5 and the copy's path. While it runs 修改 reads 取消; closing the window cancels too.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/qt_services.h"
#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/md5_changer.h"

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace mofa {

class Md5ChangerWindow : public QDialog, public Md5ChangerView {
  Q_OBJECT

 public:
  // dialogs answers the window's messages; null means real message boxes over this window
  // (tests pass a fake). dialogs and env's services must outlive the window.
  explicit Md5ChangerWindow(const Environment& env, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~Md5ChangerWindow() override;

  QLineEdit* pathBox() const { return path_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* changeButton() const { return change_; }
  QPlainTextEdit* infoBox() const { return info_; }
  QProgressBar* progressBar() const { return progress_; }
  bool running() const { return changer_.running(); }
  // Replaces the file dialog of 选择文件 (tests answer it in advance).
  void setFileChooser(std::function<std::optional<std::string>()> chooser) { chooser_ = std::move(chooser); }
  void done(int result) override;
  // Esc and the close button: asks first while a change is being written.
  void reject() override;

  // Md5ChangerView
  void setRunning(bool running) override;
  void setProgress(int percent) override;
  void showResult(const Text& text) override;
  void showMessage(const Text& text) override;

 private:
  void chooseFile();

  std::unique_ptr<QtDialogs> ownDialogs_;  // message boxes over this window, unless a test gives its own
  Dialogs& dialogs_;
  QLineEdit* path_ = nullptr;         // 编辑框2
  QPushButton* choose_ = nullptr;     // 按钮2
  QPushButton* change_ = nullptr;     // 按钮1
  QPlainTextEdit* info_ = nullptr;    // 编辑框1
  QProgressBar* progress_ = nullptr;  // 进度条1
  std::function<std::optional<std::string>()> chooser_;
  Md5Changer changer_;  // last: its worker stops before the controls go
};

// Opens the MD5 changer window modally over parent and returns when it is closed.
void openMd5ChangerWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
