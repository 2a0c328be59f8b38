/*
 * A modal dialog that writes a changed copy of a chosen file. The path box and 选择文件 fill in the
 * path, and 修改 hands it to changer_. The changer reports back through setRunning, setProgress,
 * showResult and showMessage, each posted to the window's own thread by the function it is given.
 * Every way of closing stops the changer, and closing by reject first asks to confirm while a
 * change runs.
 */
#include "app/md5_changer_window.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {
namespace {

const QString& informationText() {
  static const QString text = QStringLiteral(
      "支持：软件、图片、文件、视频\n"
      "修改后另存一份“原名_改”的文件，原文件保持不变；"
      "文件末尾追加几个随机字节，播放和显示不受影响。");
  return text;
}

}  // namespace

Md5ChangerWindow::Md5ChangerWindow(const Environment& env, Dialogs* dialogs, QWidget* parent)
    : QDialog(parent),
      ownDialogs_(dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      dialogs_(dialogs ? *dialogs : *ownDialogs_),
      changer_(env, *this, [this](std::function<void()> f) {
        // A queued call on this object runs the callback on the window's thread, so the changer's
        // reports touch widgets only there.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
      }) {
  setObjectName(QStringLiteral("Md5ChangerWindow"));
  setWindowTitle(QStringLiteral("墨筏MD5修改器2.0"));
  // Wider and taller than the inputs need: the result (two digests, each on a line of its
  // own, and the new file's path) is read whole, without scrolling.
  resize(360, 300);

  auto* caption = new QLabel(QStringLiteral("文件路径（文件大小不要超过1G）："), this);
  caption->setObjectName(QStringLiteral("标签1"));
  caption->setGeometry(8, 8, 280, 24);

  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("编辑框2"));
  path_->setGeometry(8, 32, 344, 24);

  choose_ = new QPushButton(QStringLiteral("选择文件"), this);
  choose_->setObjectName(QStringLiteral("按钮2"));
  choose_->setGeometry(272, 64, 80, 26);
  connect(choose_, &QPushButton::clicked, this, [this] { chooseFile(); });

  change_ = new QPushButton(QStringLiteral("修改"), this);
  change_->setObjectName(QStringLiteral("按钮1"));
  change_->setGeometry(272, 96, 80, 26);
  // The same button starts a change or, while one runs, cancels it; setRunning switches its
  // caption to 取消.
  connect(change_, &QPushButton::clicked, this, [this] { changer_.changeOrCancel(pathFromQString(path_->text())); });

  info_ = new QPlainTextEdit(informationText(), this);
  info_->setObjectName(QStringLiteral("编辑框1"));
  info_->setGeometry(8, 128, 344, 132);
  info_->setReadOnly(true);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("进度条1"));
  progress_->setGeometry(8, 268, 344, 20);
  progress_->setRange(0, 100);
  progress_->hide();
}

// Stops the changer before the widgets it reports to are destroyed.
Md5ChangerWindow::~Md5ChangerWindow() { changer_.stop(); }

void Md5ChangerWindow::done(int result) {
  // Every way of ending the dialog passes through here, so the work stops whether the dialog is
  // accepted or rejected.
  changer_.stop();
  QDialog::done(result);
}

void Md5ChangerWindow::reject() {
  // A refused confirmation returns early, so the dialog stays open and the change keeps running.
  if (changer_.running() && !confirmCloseWhileRunning(dialogs_, QStringLiteral("文件修改"), windowTitle())) return;
  QDialog::reject();
}

void Md5ChangerWindow::chooseFile() {
  std::optional<std::string> path;
  if (chooser_) {
    // When chooser_ is set, it replaces the file dialog; an empty optional leaves the path as it
    // was.
    path = chooser_();
  } else {
    const QString chosen =
        QFileDialog::getOpenFileName(this, QStringLiteral("选择文件"), path_->text(), QStringLiteral("所有文件 (*)"));
    // A cancelled file dialog gives an empty string, which also leaves the path unchanged.
    if (!chosen.isEmpty()) path = pathFromQString(chosen);
  }
  if (path) path_->setText(pathToQString(*path));
}

void Md5ChangerWindow::setRunning(bool running) {
  change_->setText(running ? QStringLiteral("取消") : QStringLiteral("修改"));
  // While a change runs, the path can neither be typed over nor re-chosen.
  choose_->setEnabled(!running);
  path_->setReadOnly(running);
  progress_->setVisible(running);
}

void Md5ChangerWindow::setProgress(int percent) { progress_->setValue(percent); }

void Md5ChangerWindow::showResult(const Text& text) {
  info_->setPlainText(toQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void Md5ChangerWindow::showMessage(const Text& text) {
  // Every message of this window reports a refusal or a failure: the warning icon, under
  // the window's own title.
  dialogs_.message(text, fromQString(windowTitle()), MessageIcon::Exclamation, MessageButtons::Ok);
}

void openMd5ChangerWindow(const Environment& env, EditorContext&, QWidget* parent) {
  // The window lives only for the call: exec blocks until it closes, and its destructor then stops
  // any change still running.
  Md5ChangerWindow window(env, nullptr, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
