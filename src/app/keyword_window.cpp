/*
 * Lays out the keyword dialog and forwards its controls to KeywordQuery, which reports back
 * through the KeywordView methods by calls queued to this window's thread. The query button passes
 * the box's text to toggle, so one button both starts and stops. The 模糊 switch passes its state to
 * setFuzzy. When a list is saved, setSavedFile remembers its path and enables 打开文件夹. Closing stops
 * the query in done and again in the destructor. While a query runs, Esc or the close button asks
 * for confirmation first.
 */
#include "app/keyword_window.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {

KeywordWindow::KeywordWindow(const Environment& env, Dialogs* dialogs, QWidget* parent)
    : QDialog(parent),
      ownDialogs_(dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      dialogs_(dialogs ? *dialogs : *ownDialogs_),
      logic_(env, *this,
             [this](std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }) {
  setObjectName(QStringLiteral("KeywordWindow"));
  setWindowTitle(QStringLiteral("长尾关键词"));
  // Taller than the query needs, for the finished line with the list's full path and the
  // button that opens its folder.
  resize(223, 516);

  auto* group = new QGroupBox(QStringLiteral("长尾关键词采集"), this);
  group->setObjectName(QStringLiteral("分组框1"));
  group->setGeometry(8, 8, 200, 410);

  auto* caption = new QLabel(QStringLiteral("关键词："), group);
  caption->setObjectName(QStringLiteral("透明标签1"));
  caption->setGeometry(6, 13, 48, 24);
  caption->setAttribute(Qt::WA_TranslucentBackground);

  keyword_ = new QLineEdit(group);
  keyword_->setObjectName(QStringLiteral("编辑框1"));
  keyword_->setGeometry(5, 35, 104, 29);

  // The only choice of its kind, so a click switches it off again (exact mode) as well as on.
  fuzzy_ = new QRadioButton(QStringLiteral("模糊"), group);
  fuzzy_->setObjectName(QStringLiteral("单选框3"));
  fuzzy_->setGeometry(66, 18, 48, 16);
  fuzzy_->setAutoExclusive(false);
  // The switch is checked before the toggled connection exists, so this starting state is not
  // passed to setFuzzy. Only later clicks reach logic_.
  fuzzy_->setChecked(true);
  connect(fuzzy_, &QRadioButton::toggled, this, [this](bool on) { logic_.setFuzzy(on); });

  query_ = new QPushButton(QStringLiteral("查询"), group);
  query_->setObjectName(QStringLiteral("按钮1"));
  query_->setGeometry(112, 33, 80, 32);
  // The box's text is read at the moment of the click and passed to toggle, which decides whether
  // this click starts or stops the query.
  connect(query_, &QPushButton::clicked, this, [this] { logic_.toggle(fromQString(keyword_->text())); });

  results_ = new QPlainTextEdit(group);
  results_->setObjectName(QStringLiteral("编辑框2"));
  results_->setGeometry(5, 72, 184, 330);

  progress_ = new QLabel(this);
  progress_->setObjectName(QStringLiteral("透明标签2"));
  progress_->setGeometry(8, 419, 200, 56);
  progress_->setAttribute(Qt::WA_TranslucentBackground);
  progress_->setWordWrap(true);
  progress_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The path can be copied from the line.
  progress_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  openFolder_ = new QPushButton(QStringLiteral("打开文件夹"), this);
  openFolder_->setObjectName(QStringLiteral("按钮_打开文件夹"));
  openFolder_->setGeometry(8, 478, 96, 28);
  openFolder_->setToolTip(QStringLiteral("打开关键词列表所在的文件夹"));
  openFolder_->setEnabled(false);
  openFolder_->setAutoDefault(false);
  connect(openFolder_, &QPushButton::clicked, this, [this] {
    // Only setSavedFile enables the button, so the folder opened is the absolute directory of the
    // last list saved.
    const QString folder = QFileInfo(savedFile_).absolutePath();
    if (folderOpener_)
      folderOpener_(folder);
    else
      QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  });
}

KeywordWindow::~KeywordWindow() { logic_.stop(); }

void KeywordWindow::reject() {
  // Esc and the close button: a running query's keywords would be lost, so the writer is asked.
  if (logic_.running() && !confirmCloseWhileRunning(dialogs_, QStringLiteral("关键词查询"), windowTitle())) return;
  QDialog::reject();
}

void KeywordWindow::done(int result) {
  logic_.stop();
  QDialog::done(result);
}

void KeywordWindow::setQueryCaption(const Text& caption) { query_->setText(toQString(caption)); }

void KeywordWindow::setResults(const Text& text) {
  // CRLF pairs become single LF characters, so each line break in the results is one break in the
  // plain-text box.
  results_->setPlainText(toQString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void KeywordWindow::setProgress(const Text& text) { progress_->setText(toQString(text)); }

void KeywordWindow::setSavedFile(const std::string& path) {
  savedFile_ = pathToQString(path);
  openFolder_->setEnabled(true);
  // The tooltip switches from the fixed description to the folder that a click will open.
  openFolder_->setToolTip(QFileInfo(savedFile_).absolutePath());
}

void KeywordWindow::showMessage(const Text& text, const Text& title) {
  // The window's messages are errors ("错误提示"): the warning icon.
  dialogs_.message(text, title, MessageIcon::Exclamation, MessageButtons::Ok);
}

void openKeywordWindow(const Environment& env, EditorContext&, QWidget* parent) {
  // Passing null for dialogs makes the window create its own message boxes. The window lives on
  // the stack, and its destructor stops the query once exec returns.
  KeywordWindow window(env, nullptr, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
