// The today-in-history window (历史上的今天), opened modally by the 自媒体 menu's 历史上今天: the
// page at [endpoints] history_page, fetched through the HTTP layer off the window's thread and
// shown as static HTML in a browser view that is larger than its frame, so only the region 11
// pixels from the left and 399 from the top shows. Nothing on the page runs, and the view loads
// nothing by itself (no pictures, no local files); a link opens in the desktop's browser.
#pragma once

#include <QDialog>
#include <QTextBrowser>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "tools/history_page.h"

class QLabel;

namespace mofa {

// A QTextBrowser that never fetches or reads a resource a page names.
class StaticPageBrowser : public QTextBrowser {
  Q_OBJECT

 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};

class HistoryWindow : public QDialog, public HistoryView {
  Q_OBJECT

 public:
  // env's services must outlive the window. The page is fetched as soon as the window exists.
  HistoryWindow(const Environment& env, QWidget* parent = nullptr);
  ~HistoryWindow() override;

  QTextBrowser* browser() const { return browser_; }
  QLabel* noticeLabel() const { return notice_; }
  void done(int result) override;

  // HistoryView
  void showPage(const Text& html, const std::string& address) override;
  void showFailure(const Text& message) override;

 private:
  StaticPageBrowser* browser_ = nullptr;  // 超文本浏览框1
  QLabel* notice_ = nullptr;              // loading and failure notice inside the frame
  QUrl pageAddress_;
  HistoryPage page_;  // last: its worker stops before the controls go
};

// Opens the history window modally over parent and returns when it is closed.
void openHistoryWindow(const Environment& env, EditorContext& ctx, QWidget* parent);

}  // namespace mofa
