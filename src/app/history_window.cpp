/*
 * Builds the modal today-in-history dialog and gives its HistoryPage a posting function that
 * queues each callback onto this window's thread, so the page's results reach showPage or
 * showFailure there. The notice label covers the frame until a page arrives, and it comes back
 * with the message when loading fails. Links resolve against the page's address, and only http and
 * https links go to the desktop's browser. The page's worker is stopped when the dialog finishes
 * and again on destruction.
 */
#include "app/history_window.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {

// Returning an empty QVariant for every request keeps the browser from loading any image, style
// sheet or other resource a page names.
QVariant StaticPageBrowser::loadResource(int, const QUrl&) { return {}; }

HistoryWindow::HistoryWindow(const Environment& env, QWidget* parent)
    : QDialog(parent), page_(env, *this, [this](std::function<void()> f) {
        // Queued to this object, so a callback still pending when the window is destroyed is
        // dropped by Qt and never touches freed controls.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
      }) {
  setObjectName(QStringLiteral("HistoryWindow"));
  setWindowTitle(QStringLiteral("历史上的今天  -  作者懒得写 调用网站"));
  resize(764, 413);

  // The frame clips the browser view, which is larger and placed at negative offsets in it.
  auto* frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("分组框1"));
  frame->setGeometry(8, 8, 744, 376);

  browser_ = new StaticPageBrowser(frame);
  browser_->setObjectName(QStringLiteral("超文本浏览框1"));
  browser_->setGeometry(-11, -399, 1040, 840);
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    // Relative links are resolved against the address of the page shown, so a link within the site
    // opens with its full address.
    const QUrl target = pageAddress_.resolved(link);
    if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))
      QDesktopServices::openUrl(target);
  });

  notice_ = new QLabel(QStringLiteral("正在打开…"), frame);
  notice_->setObjectName(QStringLiteral("提示"));
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setWordWrap(true);
  notice_->setGeometry(0, 0, 744, 376);
  notice_->setAutoFillBackground(true);

  page_.load();
}

HistoryWindow::~HistoryWindow() { page_.stop(); }

void HistoryWindow::done(int result) {
  // Stopped here as well as in the destructor, so the worker ends as soon as the dialog finishes
  // rather than when the window object goes away.
  page_.stop();
  QDialog::done(result);
}

void HistoryWindow::showPage(const Text& html, const std::string& address) {
  pageAddress_ = QUrl(pathToQString(address));
  browser_->setHtml(toQString(html));
  // The label covers the whole frame above the browser, so hiding it uncovers the page.
  notice_->hide();
}

void HistoryWindow::showFailure(const Text& message) {
  notice_->setText(toQString(message));
  notice_->show();
}

void openHistoryWindow(const Environment& env, EditorContext&, QWidget* parent) {
  HistoryWindow window(env, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
