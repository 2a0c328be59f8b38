/*
 * Builds the modal 采集文章 dialog and serves as the view its ArticleCollector reports to. A click on
 * the button hands the address box's text to the collector, which reports back through
 * setCollecting, replaceDocument and showMessage. The function the collector is given posts its
 * work to this window with a queued call, so that work runs on the window's thread. Both done and
 * the destructor stop the collector first.
 */
#include "app/collect_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "app/qt_text.h"
#include "app/tool_window.h"

namespace mofa {

CollectWindow::CollectWindow(const Environment& env, EditBox& document, Dialogs* dialogs, QWidget* parent)
    : QDialog(parent),
      document_(document),
      ownDialogs_(dialogs ? nullptr : std::make_unique<QtDialogs>(this)),
      dialogs_(dialogs ? *dialogs : *ownDialogs_),
      collector_(env, *this, [this](std::function<void()> f) {
        // Queued, so f runs later from this window's event loop rather than inside the caller's
        // thread or call stack.
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
      }) {
  setObjectName(QStringLiteral("CollectWindow"));
  setWindowTitle(QStringLiteral("采集文章"));
  resize(527, 139);

  auto* label = new QLabel(QStringLiteral("文章地址："), this);
  label->setObjectName(QStringLiteral("标签1"));
  label->setGeometry(24, 16, 64, 24);

  address_ = new QLineEdit(this);
  address_->setObjectName(QStringLiteral("编辑框1"));
  address_->setGeometry(88, 14, 288, 32);
  address_->setText(toQString(sampleArticleAddress(env.settings())));

  // The caption says what the button does; the picture is the desktop's "import" where its
  // theme has one.
  button_ = new QPushButton(QStringLiteral("采集"), this);
  button_->setObjectName(QStringLiteral("按钮1"));
  button_->setGeometry(384, 11, 104, 32);
  button_->setIcon(QIcon::fromTheme(QStringLiteral("document-import"), style()->standardIcon(QStyle::SP_ArrowDown)));
  button_->setToolTip(QStringLiteral("采集这篇文章到编辑框"));
  connect(button_, &QPushButton::clicked, this, [this] { collector_.collect(fromQString(address_->text())); });
}

CollectWindow::~CollectWindow() { collector_.stop(); }

void CollectWindow::done(int result) {
  // Stops the collector before the dialog closes, whether by accept, reject or the close box, so a
  // fetch still under way is abandoned.
  collector_.stop();
  QDialog::done(result);
}

void CollectWindow::setCollecting(bool busy) {
  // Disabling the button while busy keeps a second collection from starting during the first one.
  button_->setEnabled(!busy);
  if (busy)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

void CollectWindow::replaceDocument(const Text& text) { document_.setContent(text); }

void CollectWindow::showMessage(const Text& text) {
  // Every message of this window reports a refusal or a failure: the warning icon, under
  // the window's own title.
  dialogs_.message(text, fromQString(windowTitle()), MessageIcon::Exclamation, MessageButtons::Ok);
}

void openCollectWindow(const Environment& env, EditorContext& ctx, QWidget* parent) {
  CollectWindow window(env, ctx.box, nullptr, parent);
  fitToScreen(&window);
  window.exec();
}

}  // namespace mofa
