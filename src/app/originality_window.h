// OriginalityWindow: the originality check beside the main window (non-modal). It adapts
// its controls to OriginalityCheck, which decides everything: the passage length box and
// the document are read when 按钮3 is clicked, the worker's rows and score arrive through
// this window's own thread, a double-click opens the row's search in the browser, and 导出
// saves the list as CSV. While a check runs 按钮3 reads 停止 and a line under the score counts
// the passages searched. The window stays above the main window (a dialog that does not
// block it); Esc closes it, asking first while a check runs. Closing the window hides it at
// once; it is destroyed when the worker has finished its current request.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "rewrite/originality_check.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace mofa {

// Opens an address in the default web browser.
using OpenUrlFunction = std::function<void(const std::string& url)>;
// The desktop's default browser (QDesktopServices).
OpenUrlFunction desktopBrowser();

class OriginalityWindow : public QWidget, public OriginalityView {
  Q_OBJECT

 public:
  // env and ctx (the main window's document, its dialogs) must outlive the window; browser
  // opens the rows' addresses.
  OriginalityWindow(const Environment& env, EditorContext& ctx, OpenUrlFunction browser, QWidget* parent = nullptr);
  ~OriginalityWindow() override;

  OriginalityCheck& check() { return check_; }
  // True once the window was closed and waits for its worker before going away.
  bool closing() const { return closing_; }

  // The actions of the controls, as a click or double-click runs them.
  void startOriginalityCheck();  // 按钮3 while no check runs
  void haltOriginalityCheck();   // 按钮3 (停止) while one runs
  void openSearchPath();         // double-click on 超级列表框1
  void exportList();             // 导出

  // OriginalityView
  void clearRows() override;
  void addRow(const OriginalityRow& row) override;
  void setRowResult(const OriginalityRow& row) override;
  void setScore(const Text& label) override;
  void setExportEnabled(bool enabled) override;
  void setProgress(const Text& text) override;
  void setRunning(bool running) override;
  void showMessage(const Text& message) override;
  void openUrl(const std::string& url) override;
  void postToUiThread(std::function<void()> task) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Environment env_;
  EditorContext& ctx_;
  OpenUrlFunction browser_;
  QLabel* score_ = nullptr;        // 标签5
  QLabel* progress_ = nullptr;     // 标签_进度: "已检测 n / N"
  QLineEdit* length_ = nullptr;    // 编辑框3
  QPushButton* start_ = nullptr;   // 按钮3
  QPushButton* export_ = nullptr;  // 按钮_导出
  QTreeWidget* list_ = nullptr;    // 超级列表框1
  bool closing_ = false;
  // Declared last: destroyed (its worker stopped and joined) before the controls it reports to.
  OriginalityCheck check_;
};

// The action of the menu item 原创度检测 (menu 伪原创(&X)): shows the originality window
// beside parent without blocking it, or brings the one already open to the front. The
// window belongs to parent and is destroyed when closed. env and ctx must outlive parent.
OriginalityWindow* openOriginalityWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
