// What every window of the editor shares about opening and closing: it opens with its designed
// size where the screen has room and within the screen's available area where it has not, and
// a tool window asks before Esc or its close button throws away work that is still running.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "platform/dialogs.h"

class QWidget;

namespace mofa {

// The product's name, the title of a message box whose window has no title of its own.
QString productName();

// The room the window manager's frame is assumed to take around a window that has not shown
// yet (a title bar and thin borders).
QMargins assumedFrameMargins();

// The size a window opens with: designed where the available area holds it with its frame,
// otherwise each side cut down to what the area allows, but never below minimum.
QSize fittedSize(QSize designed, QSize minimum, QRect available, QMargins frame);

// Where a window of size (client area) opens: wanted, moved as little as needed for the framed
// window to lie inside available; its top-left corner stays visible when it cannot fit.
QPoint fittedPosition(QPoint wanted, QSize size, QRect available, QMargins frame);

// Resizes and places the top-level window on the screen it is on (or its parent's) before it
// shows: fittedSize of its current size and fittedPosition of its current place.
void fitToScreen(QWidget* window);

// The question asked before a tool window closes while work runs: what would be lost and a
// Yes/No answer. True when the writer chose to close; false keeps the window open.
bool confirmCloseWhileRunning(Dialogs& dialogs, const QString& work, const QString& title);

}  // namespace mofa
