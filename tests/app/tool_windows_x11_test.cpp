// The editor's windows on a real X server with a window manager, at the screen size the
// server was started with (tool_windows_x11_test.sh runs it at 800×600, 1024×768 and
// 1280×800 under openbox): the main window and every tool window open inside the screen's
// available area, with their designed sizes where the screen has room; a tool window closes
// with Esc; the originality window stays above the main window when the main window is
// activated. With MOFA_SCREENSHOT_DIR set, the screen is saved as PNG with each window open.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/keyword_window.h"
#include "app/main_window.h"
#include "app/originality_window.h"
#include "app/speech_window.h"
#include "app/tool_window.h"
#include "editor/command_id.h"
#include "local_http_server.h"
#include "platform/fake_speech_engine.h"
#include "rewrite/originality_search_server.h"
#include "test_environment.h"
#include "text/encoding.h"

using namespace mofa;

namespace {

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QString sizeName() {
  const QSize s = QGuiApplication::primaryScreen()->size();
  return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

// Waits until the window is on the screen and, for a while, until the window manager has
// framed it (its frame is larger than the client area); false when it never shows. Where the
// frame is not reported in time, the checks below take the client area for the frame.
bool waitForFrame(QWidget* w) {
  if (!QTest::qWaitForWindowExposed(w, 20000)) return false;
  for (int i = 0; i < 400 && w->frameGeometry().size() == w->size(); ++i) QTest::qWait(50);
  if (w->frameGeometry().size() == w->size()) qWarning("%s: no window frame reported", qPrintable(w->windowTitle()));
  QTest::qWait(200);  // the manager may still place it
  return true;
}

void saveScreen(const QString& name) {
  const QByteArray dir = qgetenv("MOFA_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + sizeName() +
                                                       QLatin1Char('-') + name + QStringLiteral(".png"));
}

// The window's frame lies inside the available area; with room for the designed size
// (client area plus frame), the window has it.
void checkFits(QWidget* w, QSize designed, const char* name) {
  QRect frame = w->frameGeometry();
  // No frame reported yet: at least a title bar's and borders' room around the client area.
  if (frame.size() == w->size()) frame = w->geometry().marginsAdded(assumedFrameMargins());
  QVERIFY2(available().contains(frame), qPrintable(QStringLiteral("%1 at %2: frame %3,%4 %5x%6 outside the screen")
                                                       .arg(QString::fromUtf8(name), sizeName())
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())));
  const QSize margins = frame.size() - w->size();
  if (available().width() >= designed.width() + margins.width() &&
      available().height() >= designed.height() + margins.height())
    QVERIFY2(w->size() == designed, qPrintable(QStringLiteral("%1 at %2: %3x%4, designed %5x%6")
                                                   .arg(QString::fromUtf8(name), sizeName())
                                                   .arg(w->width())
                                                   .arg(w->height())
                                                   .arg(designed.width())
                                                   .arg(designed.height())));
}

// The client windows from the bottom of the stack to its top, as the window manager keeps them.
QList<WId> stacking() {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
  xprop.waitForFinished(5000);
  const QString out = QString::fromLatin1(xprop.readAllStandardOutput());
  QList<WId> ids;
  const qsizetype hash = out.indexOf(QLatin1Char('#'));
  if (hash < 0) return ids;
  for (const QString& part : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
    ids.append(static_cast<WId>(part.trimmed().toULongLong(nullptr, 16)));
  return ids;
}

// Puts a window into the state a writer meets after using it, for the screenshot: a finished
// keyword query, a dialect voice chosen.
void showAtWork(QWidget* w) {
  if (auto* keywords = qobject_cast<KeywordWindow*>(w)) {
    keywords->keywordBox()->setText(QStringLiteral("手机"));
    QTest::mouseClick(keywords->queryButton(), Qt::LeftButton);
    for (int i = 0; i < 100 && !keywords->openFolderButton()->isEnabled(); ++i) QTest::qWait(50);
    QVERIFY(keywords->progressLabel()->text().startsWith(QStringLiteral("完成：共 2 个关键词，已保存到 /")));
  } else if (auto* speech = qobject_cast<SpeechWindow*>(w)) {
    QComboBox* voices = speech->list(SpeechList::Voice);
    voices->setCurrentIndex(voices->findText(QStringLiteral("小蓉（四川话）")));
    QCOMPARE(speech->voiceNote()->text(), QStringLiteral("离线引擎以普通话朗读此发音人"));
  }
  QTest::qWait(100);
}

}  // namespace

class ToolWindowsX11Test : public QObject {
  Q_OBJECT

 private:
  // Suggestions for the keyword window, a results page for the originality check (a page
  // without results would end the check with its failure box); an empty page for the rest.
  test::LocalHttpServer server_{[](const test::RecordedRequest& r) {
    if (r.target().rfind("/su?", 0) == 0) return test::ok(test::G("window.baidu.sug({s:[\"手机壳\",\"手机膜\"]});"));
    if (r.target().rfind("/s?", 0) == 0) return test::ok(test::searchPage("<p>自媒体</p>"));
    return test::ok("<html></html>");
  }};
  std::unique_ptr<test::TestEnvironment> environment_;
  FakeSpeechEngine speech_;
  std::unique_ptr<MainWindow> main_;

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X server (QT_QPA_PLATFORM=xcb)");
    environment_ = std::make_unique<test::TestEnvironment>();
    const std::string base = server_.url("/");
    for (const char* endpoint : {"vendor_site", "baidu_search", "baidu_suggestion", "history_page"})
      environment_->setSetting("endpoints", endpoint, base.substr(0, base.size() - 1));
    Environment env = environment_->env();
    env.speech = &speech_;
    main_ = std::make_unique<MainWindow>(env);
    main_->start({});
    QVERIFY(waitForFrame(main_.get()));
  }
  void cleanupTestCase() { main_.reset(); }

  void mainWindowFits() {
    checkFits(main_.get(), QSize(1077, 522), "main window");
    saveScreen(QStringLiteral("main"));
  }

  // Each modal tool window as its command opens it: inside the screen, designed where there
  // is room, and closed by Esc.
  void modalToolWindowsFitAndCloseWithEsc_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QSize>("designed");
    QTest::addColumn<QString>("shot");
    QTest::addColumn<bool>("rewritten");  // a free rewrite has run, so there is something to compare
    QTest::newRow("采集") << int(CommandId::Collect) << QSize(527, 139) << QStringLiteral("collect") << false;
    QTest::newRow("长尾关键词") << int(CommandId::LongTailKeywords) << QSize(223, 516) << QStringLiteral("keyword")
                                << false;
    QTest::newRow("历史上今天") << int(CommandId::TodayInHistory) << QSize(764, 413) << QStringLiteral("history")
                                << false;
    QTest::newRow("语音生成") << int(CommandId::SpeechSynthesis) << QSize(600, 470) << QStringLiteral("speech")
                              << false;
    QTest::newRow("抖音解析") << int(CommandId::VideoLink) << QSize(380, 585) << QStringLiteral("video") << false;
    QTest::newRow("视频修改MD5") << int(CommandId::VideoMd5) << QSize(360, 300) << QStringLiteral("md5") << false;
    QTest::newRow("逐字文章对比") << int(CommandId::CompareArticles) << QSize(420, 190)
                                  << QStringLiteral("compare-empty") << false;
    QTest::newRow("逐字文章对比（伪原创后）")
        << int(CommandId::CompareArticles) << QSize(900, 600) << QStringLiteral("compare") << true;
  }
  void modalToolWindowsFitAndCloseWithEsc() {
    QFETCH(int, command);
    QFETCH(QSize, designed);
    QFETCH(QString, shot);
    QFETCH(bool, rewritten);
    if (rewritten) {
      main_->state().originalText = utf8ToGbk("今天天气很好，我们去公园散步。\r\n公园里有很多花。");
      main_->state().rewrittenText = utf8ToGbk("今天的天气非常好，我们去公园散步了。\r\n公园里有许多鲜花。");
    }
    bool opened = false, inspected = false;
    QPointer<QWidget> seen;
    QTimer::singleShot(0, this, [&] {
      for (int i = 0; i < 100 && !QApplication::activeModalWidget(); ++i) QTest::qWait(50);
      seen = QApplication::activeModalWidget();
      if (!seen) return;
      opened = true;
      if (waitForFrame(seen)) {
        checkFits(seen, designed, qPrintable(seen->windowTitle()));
        showAtWork(seen);
        saveScreen(shot);
        inspected = true;
      }
      QTest::keyClick(seen, Qt::Key_Escape);
      // A window that did not close on Esc would hold the test forever.
      QTimer::singleShot(2000, [seen] {
        if (seen && seen->isVisible()) seen->close();
      });
    });
    main_->runCommand(static_cast<CommandId>(command));
    QVERIFY2(opened, "no window opened");
    QVERIFY(inspected);
    QVERIFY(!QApplication::activeModalWidget());
  }

  void originalityWindowStaysAboveTheMainWindow() {
    main_->runCommand(CommandId::OriginalityCheck);
    QPointer<OriginalityWindow> window = main_->findChild<OriginalityWindow*>();
    QVERIFY(window);
    QVERIFY(waitForFrame(window));
    checkFits(window, QSize(496, 395), "原创度检测");
    main_->editBox().setContent(utf8ToGbk("天下文章一大抄，看你会抄不会抄。原创内容才是自媒体的根本。"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("按钮3")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->check().running(), 30000);
    // The writer goes back to the main window: the check stays in sight above it.
    main_->activateWindow();
    main_->raise();
    QTest::qWait(500);
    QTRY_VERIFY(main_->isActiveWindow());
    const QList<WId> stack = stacking();
    QVERIFY2(stack.contains(main_->winId()) && stack.contains(window->winId()), "windows not managed");
    QVERIFY2(stack.indexOf(window->winId()) > stack.indexOf(main_->winId()), "原创度检测 fell behind the main window");
    saveScreen(QStringLiteral("originality"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
  }
};

QTEST_MAIN(ToolWindowsX11Test)
#include "tool_windows_x11_test.moc"
