/*
 * Builds the 抖音解析器 dialog and implements VideoLinkView for VideoLinkTool, which does the resolving
 * and downloading. Button clicks call the tool, and the tool answers through the view methods. The
 * constructor gives the tool a poster that queues work onto this window's thread. A download shows
 * a progress dialog from downloadStarted until downloadFinished, and cancelling it asks the tool
 * to stop. Messages go to the Dialogs given at construction, or to message boxes this window owns
 * when none is given.
 */
#include "app/video_link_window.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QResizeEvent>
#include <QStandardPaths>
#include <algorithm>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {
namespace {

// Bytes as megabytes with one decimal: 1572864 gives "1.5".
QString megabytes(std::int64_t bytes) {
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

}  // namespace

// ownDialogs_ is made only when no dialogs are given, and dialogs_ then binds to it. This relies
// on ownDialogs_ being declared, and so initialised, before dialogs_.
VideoLinkWindow::VideoLinkWindow(const Environment& env, VideoLinkState& state, Dialogs* dialogs, QWidget* parent)
    : QDialog(parent),
      ownDialogs_(dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      dialogs_(dialogs ? *dialogs : *ownDialogs_),
      tool_(env, state, *this,
            [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }) {
  setObjectName(QStringLiteral("VideoLinkWindow"));
  setWindowTitle(QStringLiteral("抖音解析器"));
  resize(380, 585);
  setMinimumSize(380, 240);

  auto* caption = new QLabel(QStringLiteral("视频地址："), this);
  caption->setObjectName(QStringLiteral("标签1"));
  caption->setGeometry(15, 13, 80, 24);

  link_ = new QLineEdit(this);
  link_->setObjectName(QStringLiteral("编辑框1"));
  link_->setGeometry(104, 8, 256, 32);

  resolve_ = new QPushButton(QStringLiteral("解析"), this);
  resolve_->setObjectName(QStringLiteral("按钮2"));
  resolve_->setGeometry(200, 42, 76, 40);
  connect(resolve_, &QPushButton::clicked, this, [this] { tool_.resolve(fromQString(link_->text())); });

  download_ = new QPushButton(QStringLiteral("下载"), this);
  download_->setObjectName(QStringLiteral("按钮1"));
  download_->setGeometry(280, 42, 80, 40);
  connect(download_, &QPushButton::clicked, this, [this] { tool_.download(); });

  auto* notice = new QLabel(QStringLiteral("调用外部接口 不提供技术支持"), this);
  notice->setObjectName(QStringLiteral("标签2"));
  notice->setGeometry(16, 50, 176, 24);

  // The cover picture; the button itself does nothing.
  cover_ = new QPushButton(this);
  cover_->setObjectName(QStringLiteral("超级按钮1"));
  cover_->setGeometry(16, 88, 344, 464);
  cover_->setFlat(true);
  cover_->setFocusPolicy(Qt::NoFocus);
}

// Stops the tool's workers before the controls are destroyed.
VideoLinkWindow::~VideoLinkWindow() { tool_.stop(); }

void VideoLinkWindow::done(int result) {
  // Each way of closing passes here: the tool stops, any progress dialog is removed, and only then
  // does the dialog close.
  tool_.stop();
  downloadFinished();
  QDialog::done(result);
}

void VideoLinkWindow::reject() {
  // The writer is asked only during a download; declining returns here and the window stays open.
  if (tool_.downloading() && !confirmCloseWhileRunning(dialogs_, QStringLiteral("视频下载"), windowTitle())) return;
  QDialog::reject();
}

void VideoLinkWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Designed 16, 88, 344 × 464 in a 380 × 585 window: the same margins at any size.
  cover_->setGeometry(16, 88, std::max(0, width() - 36), std::max(0, height() - 121));
}

void VideoLinkWindow::setResolving(bool busy) {
  resolve_->setEnabled(!busy);
  download_->setEnabled(!busy);
  if (busy)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

void VideoLinkWindow::showCover(const Bytes& image) {
  QPixmap picture;
  // An empty image, or one Qt cannot decode, clears the icon and leaves hasCover_ false.
  hasCover_ = !image.empty() &&
              picture.loadFromData(reinterpret_cast<const uchar*>(image.data()), static_cast<uint>(image.size()));
  if (!hasCover_) {
    cover_->setIcon(QIcon());
    return;
  }
  // Four pixels are left free on each side, and the picture keeps its aspect ratio within that
  // room.
  const QSize room = cover_->size() - QSize(8, 8);
  picture = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  cover_->setIcon(QIcon(picture));
  cover_->setIconSize(picture.size());
}

void VideoLinkWindow::showMessage(const Text& text) {
  // Every message of this window reports a refusal or a failure: the warning icon, under
  // the window's own title.
  dialogs_.message(text, fromQString(windowTitle()), MessageIcon::Exclamation, MessageButtons::Ok);
}

std::optional<std::string> VideoLinkWindow::chooseSavePath(const std::string& proposedName) {
  // A chooser set by setSavePathChooser replaces the dialog entirely.
  if (chooser_) return chooser_(proposedName);
  QString directory = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // The home folder is the fallback when the system reports no movies folder.
  if (directory.isEmpty()) directory = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存视频"),
                                                    directory + QLatin1Char('/') + pathToQString(proposedName),
                                                    QStringLiteral("视频文件 (*.mp4 *.mov);;所有文件 (*)"));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return std::nullopt;
  return pathFromQString(path);
}

void VideoLinkWindow::downloadStarted() {
  // A range of 0 to 0 shows a busy indicator until a known total arrives.
  progress_ = new QProgressDialog(QStringLiteral("正在下载视频…"), QStringLiteral("取消"), 0, 0, this);
  progress_->setObjectName(QStringLiteral("下载进度"));
  progress_->setWindowTitle(QStringLiteral("下载"));
  progress_->setWindowModality(Qt::WindowModal);
  // Shown at once. With auto-close and auto-reset off, it stays up until downloadFinished removes
  // it.
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  connect(progress_, &QProgressDialog::canceled, this, [this] {
    // The label changes before cancelDownload is called, and the dialog stays up until
    // downloadFinished.
    if (progress_) progress_->setLabelText(QStringLiteral("正在取消…"));
    tool_.cancelDownload();
  });
  progress_->show();
}

void VideoLinkWindow::downloadProgress(std::int64_t received, std::int64_t total) {
  // Reports that arrive after the dialog is gone are ignored.
  if (!progress_) return;
  if (total > 0) {
    progress_->setRange(0, 1000);
    // Scaled to tenths of a percent in 64-bit arithmetic: 5 MB received of 20 MB gives 250 of
    // 1000.
    progress_->setValue(static_cast<int>(received * 1000 / total));
    progress_->setLabelText(QStringLiteral("正在下载视频… %1 MB / %2 MB").arg(megabytes(received), megabytes(total)));
  } else {
    progress_->setLabelText(QStringLiteral("正在下载视频… %1 MB").arg(megabytes(received)));
  }
}

void VideoLinkWindow::downloadFinished() {
  if (!progress_) return;
  // Closing the dialog must not count as a click on its cancel button.
  disconnect(progress_, nullptr, this, nullptr);
  progress_->hide();
  // Deleted later from the event loop, and progress_ is cleared now, so later reports and a second
  // downloadFinished do nothing.
  progress_->deleteLater();
  progress_ = nullptr;
}

VideoLinkState& videoLinkStateOfThisRun() {
  // A function-local static: it is made on the first call and shared by every window opened in
  // this run.
  static VideoLinkState state;
  return state;
}

void openVideoLinkWindow(const Environment& env, EditorContext&, QWidget* parent) {
  VideoLinkWindow window(env, videoLinkStateOfThisRun(), nullptr, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
