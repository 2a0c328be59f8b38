/*
 * Builds the originality window's fixed-size controls and routes their clicks to an
 * OriginalityCheck, which reports back through the view methods here. addRow appends rows in
 * order, and setRowResult later fills a row by its 1-based number. One button either starts or
 * halts the check, depending on the check's running state. setRunning re-enables that button after
 * haltOriginalityCheck disabled it. Closing hides the window at once and deletes it only once the
 * check has stopped; openOriginalityWindow reuses an open, not-closing child of the parent before
 * making a new one.
 */
#include "app/originality_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {
namespace {

// Column indexes in the order of the header labels set on the list; the row setters write cells by
// these.
enum Column { kNumber, kPassage, kUrl, kResult };

// Each byte becomes one character, so an ASCII address shows as is; no UTF-8 or GBK decoding is
// done.
QString ascii(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

OpenUrlFunction desktopBrowser() {
  // fromEncoded takes the string as an already percent-encoded URL rather than encoding it again.
  return [](const std::string& url) { QDesktopServices::openUrl(QUrl::fromEncoded(QByteArray::fromStdString(url))); };
}

OriginalityWindow::OriginalityWindow(const Environment& env, EditorContext& ctx, OpenUrlFunction browser,
                                     QWidget* parent)
    // A dialog to the window system: kept above the main window it belongs to, which it does
    // not block.
    : QWidget(parent, Qt::Dialog), env_(env), ctx_(ctx), browser_(std::move(browser)), check_(env_, *this) {
  setObjectName(QStringLiteral("OriginalityWindow"));
  setWindowTitle(QStringLiteral("原创度检测"));
  setFixedSize(496, 395);

  score_ = new QLabel(QStringLiteral("原创度评分"), this);
  score_->setObjectName(QStringLiteral("标签5"));
  score_->setGeometry(8, 8, 150, 16);

  progress_ = new QLabel(this);
  progress_->setObjectName(QStringLiteral("标签_进度"));
  progress_->setGeometry(8, 30, 276, 16);

  auto* caption = new QLabel(QStringLiteral("检测字数："), this);
  caption->setObjectName(QStringLiteral("标签1"));
  caption->setGeometry(288, 26, 56, 24);

  // Only read when a check starts, and handed to the check as text, unparsed.
  length_ = new QLineEdit(QString::number(kDefaultPassageLength), this);
  length_->setObjectName(QStringLiteral("编辑框3"));
  length_->setGeometry(349, 30, 25, 16);

  start_ = new QPushButton(QStringLiteral("开始检测"), this);
  start_->setObjectName(QStringLiteral("按钮3"));
  start_->setGeometry(376, 6, 104, 40);
  // The check's state, not the button's caption, picks the action.
  connect(start_, &QPushButton::clicked, this, [this] {
    if (check_.running())
      haltOriginalityCheck();
    else
      startOriginalityCheck();
  });

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("超级列表框1"));
  list_->setGeometry(8, 56, 473, 294);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHeaderLabels(
      {QStringLiteral("序号"), QStringLiteral("文章选段"), QStringLiteral("搜索路径"), QStringLiteral("对比结果")});
  list_->header()->setStretchLastSection(false);
  const int widths[] = {50, 200, 120, 100};
  for (int c = 0; c < 4; ++c) list_->setColumnWidth(c, widths[c]);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { openSearchPath(); });

  export_ = new QPushButton(QStringLiteral("导出"), this);
  export_->setObjectName(QStringLiteral("按钮_导出"));
  export_->setGeometry(400, 358, 80, 28);
  export_->setToolTip(QStringLiteral("将列表保存为 CSV 文件"));
  export_->setEnabled(false);
  connect(export_, &QPushButton::clicked, this, [this] { exportList(); });
}

OriginalityWindow::~OriginalityWindow() {
  // Joined here, while this object is still a whole view for the worker's last reports.
  check_.stop();
}

void OriginalityWindow::startOriginalityCheck() { check_.start(ctx_.box.content(), fromQString(length_->text())); }

void OriginalityWindow::haltOriginalityCheck() {
  check_.halt();
  // Until the request under way is answered, a second click has nothing left to stop.
  start_->setEnabled(false);
}

void OriginalityWindow::openSearchPath() {
  QTreeWidgetItem* item = list_->currentItem();
  // -1 when there is no current item or it is no longer selected; the check decides what that
  // means.
  check_.openSearchPath(item && item->isSelected() ? list_->indexOfTopLevelItem(item) : -1);
}

void OriginalityWindow::exportList() {
  // Nothing to export while rows are still being filled or when the list is empty.
  if (check_.running() || check_.rows().empty()) return;
  std::optional<std::string> path = ctx_.dialogs.saveFile({}, "原创度检测.csv");
  if (!path) return;
  Status written = check_.exportCsv(env_.files, *path);
  // The status message is UTF-8 and is converted to GBK before the dialog shows it.
  if (!written)
    ctx_.dialogs.message(utf8ToGbk(written.message()), fromQString(windowTitle()), MessageIcon::Exclamation,
                         MessageButtons::Ok);
}

void OriginalityWindow::clearRows() { list_->clear(); }

void OriginalityWindow::addRow(const OriginalityRow& row) {
  auto* item = new QTreeWidgetItem(list_);
  item->setText(kNumber, QString::number(row.number));
  item->setText(kPassage, toQString(row.passage));
}

void OriginalityWindow::setRowResult(const OriginalityRow& row) {
  // Rows are numbered from 1 in the order addRow added them, so row 3 is item 2. A number with no
  // item, such as one arriving after clearRows, is ignored.
  QTreeWidgetItem* item = list_->topLevelItem(row.number - 1);
  if (!item) return;
  item->setText(kUrl, ascii(row.url));
  item->setText(kResult, toQString(row.result));
}

void OriginalityWindow::setScore(const Text& label) { score_->setText(toQString(label)); }

void OriginalityWindow::setExportEnabled(bool enabled) { export_->setEnabled(enabled); }

void OriginalityWindow::setProgress(const Text& text) { progress_->setText(toQString(text)); }

void OriginalityWindow::setRunning(bool running) {
  start_->setText(running ? QStringLiteral("停止") : QStringLiteral("开始检测"));
  // Enabled in both states, which undoes the disable done by a halt.
  start_->setEnabled(true);
}

void OriginalityWindow::showMessage(const Text& message) {
  ctx_.dialogs.message(message, fromQString(windowTitle()), MessageIcon::Exclamation, MessageButtons::Ok);
}

void OriginalityWindow::openUrl(const std::string& url) {
  if (browser_) browser_(url);
}

void OriginalityWindow::postToUiThread(std::function<void()> task) {
  // Queued to this window: once it is destroyed, what is still pending is dropped.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void OriginalityWindow::keyPressEvent(QKeyEvent* event) {
  // Only a bare Esc closes; with any modifier the key goes to the base handler.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void OriginalityWindow::closeEvent(QCloseEvent* event) {
  // Once a close has been accepted, later close events pass without asking again while the window
  // waits to be deleted.
  if (closing_) {
    event->accept();
    return;
  }
  // The rows of a running check go with the window: the writer is asked first.
  if (check_.running() && !check_.halting() &&
      !confirmCloseWhileRunning(ctx_.dialogs, QStringLiteral("原创度检测"), windowTitle())) {
    event->ignore();
    return;
  }
  event->accept();
  closing_ = true;
  // The window goes at once; the check ends after its current request, then the window is
  // destroyed, so closing never waits for the search service.
  check_.stopThen([this] { deleteLater(); });
}

OriginalityWindow* openOriginalityWindow(const Environment& env, EditorContext& ctx, QWidget* parent) {
  if (parent) {
    // Only direct children are searched; a closing window is skipped, because it is about to be
    // deleted.
    for (auto* open : parent->findChildren<OriginalityWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (open->closing()) continue;
      open->show();
      open->raise();
      open->activateWindow();
      return open;
    }
  }
  auto* window = new OriginalityWindow(env, ctx, desktopBrowser(), parent);
  fitToScreen(window);
  window->show();
  return window;
}

}  // namespace mofa
