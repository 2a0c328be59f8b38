#include "app/tool_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "app/qt_text.h"

namespace mofa {

QString productName() { return QStringLiteral("墨筏自媒体文章编辑器"); }

QMargins assumedFrameMargins() { return QMargins(4, 30, 4, 4); }

QSize fittedSize(QSize designed, QSize minimum, QRect available, QMargins frame) {
  const int roomWidth = available.width() - frame.left() - frame.right();
  const int roomHeight = available.height() - frame.top() - frame.bottom();
  return QSize(std::max(minimum.width(), std::min(designed.width(), roomWidth)),
               std::max(minimum.height(), std::min(designed.height(), roomHeight)));
}

QPoint fittedPosition(QPoint wanted, QSize size, QRect available, QMargins frame) {
  const int outerWidth = size.width() + frame.left() + frame.right();
  const int outerHeight = size.height() + frame.top() + frame.bottom();
  // The framed window's left/top edge, first pulled back so its far edge is inside, then
  // pushed in so its near edge (the title bar) is.
  int left = wanted.x() - frame.left();
  int top = wanted.y() - frame.top();
  left = std::max(available.left(), std::min(left, available.left() + available.width() - outerWidth));
  top = std::max(available.top(), std::min(top, available.top() + available.height() - outerHeight));
  return QPoint(left + frame.left(), top + frame.top());
}

void fitToScreen(QWidget* window) {
  QScreen* screen = window->screen();
  if (QWidget* parent = window->parentWidget()) screen = parent->window()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  QMargins frame = assumedFrameMargins();
  if (window->isVisible()) {
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  const QSize size = fittedSize(window->size(), window->minimumSize(), available, frame);
  if (size != window->size()) window->resize(size);
  // A dialog without a place of its own is centred over its parent by the toolkit, which
  // keeps it on the screen; a window placed by the program is kept there.
  if (window->testAttribute(Qt::WA_Moved) || !window->parentWidget())
    window->move(fittedPosition(window->pos(), size, available, frame));
}

bool confirmCloseWhileRunning(Dialogs& dialogs, const QString& work, const QString& title) {
  const QString question =
      QStringLiteral("%1还在进行，关闭窗口将停止它，未完成的结果不会保留。\n确定关闭吗？").arg(work);
  return dialogs.message(fromQString(question), fromQString(title), MessageIcon::Question, MessageButtons::YesNo) ==
         MessageAnswer::Yes;
}

}  // namespace mofa
