// The keyword window on the offscreen platform, asking a suggestion service on 127.0.0.1.
#include "app/keyword_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "editor_fakes.h"
#include "local_http_server.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;
using mofa::test::U;

class KeywordWindowTest : public QObject {
  Q_OBJECT

 private:
  std::atomic<bool> hold_{false};
  test::LocalHttpServer server_{[this](const test::RecordedRequest& r) {
    // While hold_ is set, the handler sleeps in 10 ms steps for at most 300 × 10 ms = 3 s, so a
    // query can be held open long enough to stop or close it; clearing hold_ ends the wait at the
    // next step.
    for (int i = 0; i < 300 && hold_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Only this exact target, with p=2, answers with two suggestions; every other request gets the
    // single one below, so the results show which requests were made.
    if (r.target() == "/su?wd=%E6%89%8B%E6%9C%BA&p=2")
      return test::ok(G("window.baidu.sug({s:[\"手机壳\",\"手机膜\"]});"));
    return test::ok(G("window.baidu.sug({s:[\"手机壳 苹果\"]});"));
  }};
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<test::FakeEditor> editor_;
  std::unique_ptr<KeywordWindow> window_;

 private slots:
  void init() {
    hold_ = false;
    environment_ = std::make_unique<test::TestEnvironment>();
    const std::string url = server_.url("/");
    // url("/") ends in a slash; the setting stores it without that slash.
    environment_->setSetting("endpoints", "baidu_suggestion", url.substr(0, url.size() - 1));
    editor_ = std::make_unique<test::FakeEditor>();
    // The window reports through the fake dialogs, so messages are recorded and questions take the
    // answers queued in the test.
    window_ = std::make_unique<KeywordWindow>(environment_->env(), &editor_->dialogs);
    window_->show();
  }
  void cleanup() {
    // Clearing hold_ first lets a handler still sleeping return. The window goes before the editor
    // because it keeps a pointer to editor_->dialogs.
    hold_ = false;
    window_.reset();
    editor_.reset();
    environment_.reset();
  }

  void controls() {
    // Fixed design sizes and positions, as the window lays them out itself.
    QCOMPARE(window_->size(), QSize(223, 516));
    auto* group = window_->findChild<QGroupBox*>(QStringLiteral("分组框1"));
    QCOMPARE(group->title(), QStringLiteral("长尾关键词采集"));
    QCOMPARE(group->geometry(), QRect(8, 8, 200, 410));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("透明标签1"))->text(), QStringLiteral("关键词："));
    QCOMPARE(window_->keywordBox()->geometry(), QRect(5, 35, 104, 29));
    QCOMPARE(window_->fuzzyButton()->text(), QStringLiteral("模糊"));
    QVERIFY(window_->fuzzyButton()->isChecked());
    QCOMPARE(window_->queryButton()->text(), QStringLiteral("查询"));
    QCOMPARE(window_->resultsBox()->geometry(), QRect(5, 72, 184, 330));
    QCOMPARE(window_->progressLabel()->geometry(), QRect(8, 419, 200, 56));
    QVERIFY(!window_->openFolderButton()->isEnabled());  // nothing saved yet
    // The single switch turns off again for exact mode.
    QTest::mouseClick(window_->fuzzyButton(), Qt::LeftButton);
    QVERIFY(!window_->fuzzyButton()->isChecked());
  }

  // Fuzzy mode is checked by default, so this query goes to the server more than once and merges
  // the answers.
  void queryListsAndSaves() {
    window_->keywordBox()->setText(QStringLiteral("手机"));
    QTest::mouseClick(window_->queryButton(), Qt::LeftButton);
    // The label switches at once, before any reply, so the query runs without blocking the click.
    QCOMPARE(window_->queryButton()->text(), QStringLiteral("停止"));
    // QTRY_COMPARE keeps processing events until the reply arrives and the button turns back.
    QTRY_COMPARE(window_->queryButton()->text(), QStringLiteral("查询"));
    // 手机壳 comes in both answers yet is listed once: the p=2 answer gives 手机壳 and 手机膜, the other
    // gives 手机壳 苹果, three keywords in all.
    QCOMPARE(window_->resultsBox()->toPlainText(), QStringLiteral("手机壳\n手机壳 苹果\n手机膜\n"));
    // Finished, how many, and where the list went, in full; its folder opens from the window.
    const QString path = QString::fromStdString(environment_->file("手机.TXT"));
    QCOMPARE(window_->progressLabel()->text(), QStringLiteral("完成：共 3 个关键词，已保存到 ") + path);
    // The file on disk has CRLF breaks, while the box shows LF.
    QCOMPARE(readFileBytes(environment_->file("手机.TXT")).value_or(""), G("手机壳\r\n手机壳 苹果\r\n手机膜\r\n"));
    QString opened;
    // The opener is replaced so the click only records the folder instead of launching anything.
    window_->setFolderOpener([&](const QString& folder) { opened = folder; });
    QVERIFY(window_->openFolderButton()->isEnabled());
    QTest::mouseClick(window_->openFolderButton(), Qt::LeftButton);
    // The folder is the environment's home, where 手机.TXT was written.
    QCOMPARE(opened, QString::fromStdString(environment_->home()));
  }

  // Unchecking fuzzy makes an exact query: one request, the p=2 one, whose two suggestions are the
  // whole list.
  void exactModeAsksOnce() {
    QTest::mouseClick(window_->fuzzyButton(), Qt::LeftButton);
    window_->keywordBox()->setText(QStringLiteral("手机"));
    // server_ is a member shared by all test functions, so its log still holds earlier requests;
    // only the growth is compared.
    const size_t before = server_.requests().size();
    QTest::mouseClick(window_->queryButton(), Qt::LeftButton);
    QTRY_COMPARE(window_->queryButton()->text(), QStringLiteral("查询"));
    QCOMPARE(window_->resultsBox()->toPlainText(), QStringLiteral("手机壳\n手机膜\n"));
    QCOMPARE(server_.requests().size(), before + 1);
  }

  // No keyword: the query never starts, and one exclamation message is the only effect.
  void emptyKeyword() {
    QTest::mouseClick(window_->queryButton(), Qt::LeftButton);
    QCOMPARE(editor_->dialogs.messages.size(), size_t(1));
    QCOMPARE(U(editor_->dialogs.messages[0].text), std::string("请输入关键词！"));
    QCOMPARE(U(editor_->dialogs.messages[0].title), std::string("错误提示"));
    QCOMPARE(editor_->dialogs.messages[0].icon, MessageIcon::Exclamation);  // an error, not information
    QCOMPARE(window_->queryButton()->text(), QStringLiteral("查询"));
  }

  void stopClickAndClose() {
    // The held server keeps the first query running, so the second click finds it still in flight.
    hold_ = true;
    window_->keywordBox()->setText(QStringLiteral("手机"));
    QTest::mouseClick(window_->queryButton(), Qt::LeftButton);
    QTest::mouseClick(window_->queryButton(), Qt::LeftButton);  // 停止
    QCOMPARE(window_->queryButton()->text(), QStringLiteral("查询"));
    // A stopped query lists and saves nothing, even though the server answers later.
    QVERIFY(window_->resultsBox()->toPlainText().isEmpty());
    QVERIFY(!window_->queryRunning());
    QCOMPARE(window_->progressLabel()->text(), QStringLiteral("已停止：本次查询的关键词未列出，也未保存"));

    QTest::mouseClick(window_->queryButton(), Qt::LeftButton);  // again, then close the window
    QVERIFY(window_->queryRunning());
    // Esc while the query runs asks first; No keeps the window and its query.
    editor_->dialogs.answers = {MessageAnswer::No, MessageAnswer::Yes};
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(window_->isVisible());
    QVERIFY(window_->queryRunning());
    QCOMPARE(editor_->dialogs.messages.back().buttons, MessageButtons::YesNo);
    QCOMPARE(U(editor_->dialogs.messages.back().title), std::string("长尾关键词"));
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->queryRunning());
    // Releasing the server and waiting lets any late reply arrive; the closed window must still
    // show and save nothing.
    hold_ = false;
    QTest::qWait(100);
    QVERIFY(window_->resultsBox()->toPlainText().isEmpty());
    QVERIFY(!fileExists(environment_->file("手机.TXT")));
  }

  void escClosesAnIdleWindow() {
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
    QVERIFY(editor_->dialogs.messages.empty());  // nothing to lose, nothing asked
  }
};

QTEST_MAIN(KeywordWindowTest)
#include "keyword_window_test.moc"
