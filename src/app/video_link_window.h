// The short-video window (抖音解析器), opened modally by the 自媒体 menu's 抖音解析: a share link
// or share text, 解析 (resolve, showing the cover picture) and 下载 (save the video where the
// user chooses, with a progress dialog that can cancel). The resolve and the download run off
// the window's thread; closing the window stops them and a stopped download leaves no file.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/qt_services.h"
#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/video_link.h"

class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;

namespace mofa {

class VideoLinkWindow : public QDialog, public VideoLinkView {
  Q_OBJECT

 public:
  // state keeps the last resolved video address between windows. dialogs answers the window's
  // messages; null means real message boxes over this window (tests pass a fake). state,
  // dialogs and env's services must outlive the window.
  VideoLinkWindow(const Environment& env, VideoLinkState& state, Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~VideoLinkWindow() override;

  QLineEdit* linkBox() const { return link_; }
  QPushButton* resolveButton() const { return resolve_; }
  QPushButton* downloadButton() const { return download_; }
  QPushButton* coverButton() const { return cover_; }
  bool hasCover() const { return hasCover_; }
  QProgressDialog* progressDialog() const { return progress_; }
  VideoLinkTool& tool() { return tool_; }
  // Replaces the save dialog (tests answer it in advance).
  void setSavePathChooser(std::function<std::optional<std::string>(const std::string& proposedName)> chooser) {
    chooser_ = std::move(chooser);
  }
  void done(int result) override;
  // Esc and the close button: asks first while a video is being downloaded.
  void reject() override;
  // VideoLinkView
  void setResolving(bool busy) override;
  void showCover(const Bytes& image) override;
  void showMessage(const Text& text) override;
  std::optional<std::string> chooseSavePath(const std::string& proposedName) override;
  void downloadStarted() override;
  void downloadProgress(std::int64_t received, std::int64_t total) override;
  void downloadFinished() override;

 protected:
  // The cover takes the room the window has; on a small screen the window opens shorter.
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<QtDialogs> ownDialogs_;  // message boxes over this window, unless a test gives its own
  Dialogs& dialogs_;
  QLineEdit* link_ = nullptr;        // 编辑框1
  QPushButton* resolve_ = nullptr;   // 按钮2
  QPushButton* download_ = nullptr;  // 按钮1
  QPushButton* cover_ = nullptr;     // 超级按钮1
  QProgressDialog* progress_ = nullptr;
  bool hasCover_ = false;
  std::function<std::optional<std::string>(const std::string&)> chooser_;
  VideoLinkTool tool_;  // last: its workers stop before the controls go
};

// What the resolver last found, for the whole run of the editor.
VideoLinkState& videoLinkStateOfThisRun();

// Opens the short-video window modally over parent and returns when it is closed.
void openVideoLinkWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
