// LocalDuplicateWindow: 本地查重 beside the main window (non-modal). It adapts its controls to
// LocalDuplicateCheck, which decides everything: the folders listed are compared with the
// document when 开始查重 is clicked, progress and results arrive on this window's thread, a
// double-click marks a row's shared passages in the edit box (the marks go when the text
// changes), and 导出 saves the list as CSV. Closing the window stops the check and joins its
// worker.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/local_duplicate_check.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace mofa {

class LocalDuplicateWindow : public QWidget, public LocalDuplicateView {
  Q_OBJECT

 public:
  // env and ctx (the main window's document and dialogs) must outlive the window.
  LocalDuplicateWindow(const Environment& env, EditorContext& ctx, QWidget* parent = nullptr);
  ~LocalDuplicateWindow() override;

  LocalDuplicateCheck& check() { return check_; }
  // Replaces the folder dialog (tests answer it in advance).
  void setFolderChooser(std::function<std::optional<std::string>()> chooser) { chooser_ = std::move(chooser); }

  // The actions of the controls, as a click or double-click runs them.
  void addFolder();       // 添加文件夹
  void removeFolder();    // 移除
  void startOrStop();     // 开始查重 / 停止
  void markCurrentRow();  // double-click on the list
  void exportList();      // 导出
  void addFolderPath(const std::string& path);

  // LocalDuplicateView
  void setRunning(bool running) override;
  void setProgress(int done, int total) override;
  void showRows(const std::vector<SimilarArticle>& rows, const std::vector<Text>& longestTexts) override;
  void setSummary(const Text& text) override;
  void setExportEnabled(bool enabled) override;
  void markPassages(const std::vector<PassageBoxRange>& ranges) override;
  void showMessage(const Text& text) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void saveFolders();

  Environment env_;
  EditorContext& ctx_;
  std::function<std::optional<std::string>()> chooser_;
  QListWidget* folders_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* start_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* export_ = nullptr;
  // Declared last: destroyed (its worker stopped and joined) before the controls it reports to.
  LocalDuplicateCheck check_;
};

// The action of the menu item 本地查重 (menu 自媒体(&Z)): shows the window beside parent without
// blocking it, or brings the one already open to the front.
LocalDuplicateWindow* openLocalDuplicateWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
