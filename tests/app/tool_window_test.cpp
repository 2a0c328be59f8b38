// What every window shares: the size and place a window opens with on a small screen, and
// the titles and icons of the message boxes (never the program's file name "mofa").
#include "app/tool_window.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/qt_services.h"
#include "app/qt_text.h"

using namespace mofa;

namespace {

struct SeenBox {
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Answers the next modal box (a message box or an input box) and records its title and icon.
void answerNextBox(SeenBox& seen) {
  QTimer::singleShot(0, [&seen] {
    QWidget* box = nullptr;
    for (int i = 0; i < 200 && !(box = QApplication::activeModalWidget()); ++i) QTest::qWait(10);
    if (!box) return;
    seen.title = box->windowTitle();
    if (auto* m = qobject_cast<QMessageBox*>(box)) seen.icon = m->icon();
    static_cast<QDialog*>(box)->reject();
  });
}

}  // namespace

class ToolWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void fittedSizeKeepsTheDesignWhereThereIsRoom_data() {
    QTest::addColumn<QSize>("designed");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("expected");
    const QRect small(0, 0, 800, 600), wide(0, 0, 1280, 800), panel(0, 24, 1024, 576);
    // frame: 4 px sides, 30 px title bar, 4 px bottom
    QTest::newRow("main window, 1280x800") << QSize(1077, 522) << QSize() << wide << QSize(1077, 522);
    QTest::newRow("main window, 800x600") << QSize(1077, 522) << QSize() << small << QSize(792, 522);
    QTest::newRow("video window, 800x600") << QSize(380, 585) << QSize(380, 240) << small << QSize(380, 566);
    QTest::newRow("comparison, below a panel") << QSize(900, 600) << QSize() << panel << QSize(900, 542);
    QTest::newRow("never below the minimum") << QSize(900, 900) << QSize(850, 700) << small << QSize(850, 700);
  }
  void fittedSizeKeepsTheDesignWhereThereIsRoom() {
    QFETCH(QSize, designed);
    QFETCH(QSize, minimum);
    QFETCH(QRect, available);
    QFETCH(QSize, expected);
    QCOMPARE(fittedSize(designed, minimum.isValid() ? minimum : QSize(0, 0), available, QMargins(4, 30, 4, 4)),
             expected);
  }

  void fittedPositionKeepsTheFrameOnTheScreen_data() {
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("fits where it is") << QPoint(50, 50) << QSize(400, 300) << QPoint(50, 50);
    QTest::newRow("pulled back from the right") << QPoint(50, 50) << QSize(792, 522) << QPoint(4, 50);
    QTest::newRow("pulled up from the bottom") << QPoint(50, 100) << QSize(380, 566) << QPoint(50, 30);
    QTest::newRow("title bar kept in reach") << QPoint(-200, -50) << QSize(400, 300) << QPoint(4, 30);
    QTest::newRow("too large: top-left visible") << QPoint(50, 50) << QSize(1000, 700) << QPoint(4, 30);
  }
  void fittedPositionKeepsTheFrameOnTheScreen() {
    QFETCH(QPoint, wanted);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    QCOMPARE(fittedPosition(wanted, size, QRect(0, 0, 800, 600), QMargins(4, 30, 4, 4)), expected);
  }

  // A box without a title of its own: the product's name over the main window (whose title
  // holds the document's path and stays as it is), the tool window's title over a tool window.
  void boxTitles() {
    QMainWindow main;
    const QString mainTitle = QStringLiteral("墨筏自媒体文章编辑器  -/tmp/稿件.txt");
    main.setWindowTitle(mainTitle);
    main.show();
    QDialog tool(&main);
    tool.setWindowTitle(QStringLiteral("长尾关键词"));
    tool.show();

    struct Case {
      QWidget* parent;
      const char* title;
      MessageIcon icon;
      MessageButtons buttons;
      QString expectedTitle;
      QMessageBox::Icon expectedIcon;
    } cases[] = {
        // 新建's question about unsaved text
        {&main, "", MessageIcon::Question, MessageButtons::YesNo, productName(), QMessageBox::Question},
        // the clipboard monitor's messages
        {&main, "", MessageIcon::Exclamation, MessageButtons::Ok, productName(), QMessageBox::Warning},
        {&tool, "", MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("长尾关键词"), QMessageBox::Warning},
        {&tool, "错误提示", MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("错误提示"),
         QMessageBox::Warning},
        {nullptr, "", MessageIcon::Information, MessageButtons::Ok, productName(), QMessageBox::Information},
    };
    for (const Case& c : cases) {
      QtDialogs dialogs(c.parent);
      SeenBox seen;
      answerNextBox(seen);
      dialogs.message(utf8ToGbk("内容"), utf8ToGbk(c.title), c.icon, c.buttons);
      QCOMPARE(seen.title, c.expectedTitle);
      QCOMPARE(seen.icon, c.expectedIcon);
    }
    QtDialogs overMain(&main);
    SeenBox input;
    answerNextBox(input);
    overMain.input(Text(), utf8ToGbk("查找内容"), Text());
    QCOMPARE(input.title, productName());
    QCOMPARE(main.windowTitle(), mainTitle);  // the main window's own title is untouched
  }
};

QTEST_MAIN(ToolWindowTest)
#include "tool_window_test.moc"
