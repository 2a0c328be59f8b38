// The MD5 changer window on the offscreen platform, changing files in a temporary directory.
#include "app/md5_changer_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/qt_text.h"
#include "editor_fakes.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"
#include "tools/md5_changer.h"

using namespace mofa;
using mofa::test::U;

// Qt Test runs init before and cleanup after every private slot, so each test gets a fresh
// environment, fake editor, temporary directory and shown window.
class Md5ChangerWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<test::FakeEditor> editor_;
  std::unique_ptr<test::TempDir> files_;
  std::unique_ptr<Md5ChangerWindow> window_;

 private slots:
  void init() {
    environment_ = std::make_unique<test::TestEnvironment>();
    editor_ = std::make_unique<test::FakeEditor>();
    files_ = std::make_unique<test::TempDir>();
    // The window gets the fake editor's dialogs, so any message box it raises is recorded in
    // editor_->dialogs.messages instead of being shown.
    window_ = std::make_unique<Md5ChangerWindow>(environment_->env(), &editor_->dialogs);
    window_->show();
  }
  void cleanup() {
    // Teardown runs in reverse order of creation: the window goes first because it holds a pointer
    // to the fake editor's dialogs and uses the environment.
    window_.reset();
    files_.reset();
    editor_.reset();
    environment_.reset();
  }

  void controls() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("墨筏MD5修改器2.0"));
    QCOMPARE(window_->size(), QSize(360, 300));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("标签1"))->text(),
             QStringLiteral("文件路径（文件大小不要超过1G）："));
    QCOMPARE(window_->chooseButton()->text(), QStringLiteral("选择文件"));
    QCOMPARE(window_->changeButton()->text(), QStringLiteral("修改"));
    QVERIFY(window_->infoBox()->toPlainText().startsWith(QStringLiteral("支持：软件、图片、文件、视频\n")));
    // While no change is running, the progress bar stays hidden.
    QVERIFY(!window_->progressBar()->isVisible());
  }

  void chooseAndChange() {
    const std::string path = files_->file("片段.mp4");
    QVERIFY(writeFileAtomic(path, "video bytes").ok());
    // The chooser lambda stands in for the file dialog, so the click fills the path box without
    // any user input.
    window_->setFileChooser([path] { return std::optional<std::string>(path); });
    QTest::mouseClick(window_->chooseButton(), Qt::LeftButton);
    QCOMPARE(window_->pathBox()->text(), pathToQString(path));

    QTest::mouseClick(window_->changeButton(), Qt::LeftButton);
    // The change finishes asynchronously, so QTRY_VERIFY polls until running() turns false before
    // the result is read.
    QTRY_VERIFY(!window_->running());
    QCOMPARE(window_->changeButton()->text(), QStringLiteral("修改"));
    // The copy sits beside the original with "_改" before the extension, so 片段.mp4 becomes
    // 片段_改.mp4. The new MD5 is taken from the copy's real bytes, so the test does not depend on
    // how the bytes were altered.
    const std::string copyPath = files_->file("片段_改.mp4");
    const std::string copy = readFileBytes(copyPath).value_or("");
    QCOMPARE(window_->infoBox()->toPlainText(), QString::fromStdString("原MD5：" + md5Hex("video bytes") + "\n新MD5：" +
                                                                       md5Hex(copy) + "\n新文件：" + copyPath));
    // The whole result is in sight: no scrolling to read the new file's path.
    QTRY_COMPARE(window_->infoBox()->verticalScrollBar()->maximum(), 0);
    // The info box must lie fully inside the 360x300 window.
    QVERIFY(window_->rect().contains(window_->infoBox()->geometry()));
    // Only the copy changes. The original keeps its bytes.
    QCOMPARE(readFileBytes(path).value_or(""), std::string("video bytes"));
  }

  void cancelledChoiceKeepsThePath() {
    window_->pathBox()->setText(QStringLiteral("/earlier/choice.mp4"));
    // An empty optional is a cancelled choice, and the earlier text must survive it.
    window_->setFileChooser([] { return std::optional<std::string>(); });
    QTest::mouseClick(window_->chooseButton(), Qt::LeftButton);
    QCOMPARE(window_->pathBox()->text(), QStringLiteral("/earlier/choice.mp4"));
  }

  void withoutAFileItAsksForOne() {
    QTest::mouseClick(window_->changeButton(), Qt::LeftButton);
    // With an empty path, clicking change only raises this one message.
    QCOMPARE(editor_->dialogs.messages.size(), size_t(1));
    QCOMPARE(U(editor_->dialogs.messages[0].text), std::string("请先选择文件"));
    // Under the window's own title, with the warning icon.
    QCOMPARE(U(editor_->dialogs.messages[0].title), std::string("墨筏MD5修改器2.0"));
    QCOMPARE(editor_->dialogs.messages[0].icon, MessageIcon::Exclamation);
  }
};

QTEST_MAIN(Md5ChangerWindowTest)
#include "md5_changer_window_test.moc"
