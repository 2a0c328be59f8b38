// OriginalityWindow on the offscreen platform, against a search service on 127.0.0.1, with
// the document in an in-memory edit box and the browser and dialogs answered by the test.
#include "app/originality_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/qt_text.h"
#include "editor_fakes.h"
#include "platform/file_system.h"
#include "rewrite/originality_search_server.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;

// Drives OriginalityWindow through its widgets, which it finds by object name, against a local
// search server whose canned page repeats some passages. A test types a document into the fake
// editor, sets the passage length and presses the start button. It then reads back the list rows,
// the score, the progress line and the exported file. init builds a fresh server, environment,
// fake editor and window for every test. Tests that must catch a check in progress hold the
// server, wait for the first request, act, and then release it.
class OriginalityWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::OriginalitySearchServer> server_;
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<test::FakeEditor> editor_;
  // URLs the window asked to open. The callback given in init appends here, so tests can count
  // each open without a browser.
  std::vector<std::string> opened_;
  // A QPointer, so tests can see the window delete itself after a close (it turns null) without
  // holding a dangling pointer. cleanup deletes whatever is left, and deleting null does nothing.
  QPointer<OriginalityWindow> window_;

  // These accessors look a control up by its object name on every call, so a renamed control in
  // the window makes the lookup return null and the test fail.
  QLabel* score() { return window_->findChild<QLabel*>(QStringLiteral("标签5")); }
  QLineEdit* length() { return window_->findChild<QLineEdit*>(QStringLiteral("编辑框3")); }
  QPushButton* startButton() { return window_->findChild<QPushButton*>(QStringLiteral("按钮3")); }
  QPushButton* exportButton() { return window_->findChild<QPushButton*>(QStringLiteral("按钮_导出")); }
  QTreeWidget* list() { return window_->findChild<QTreeWidget*>(QStringLiteral("超级列表框1")); }
  // topLevelItem returns null past the last row, so callers check the row count before reading a
  // cell.
  QString cell(int row, int column) { return list()->topLevelItem(row)->text(column); }

  // Starts a check the way a user does and polls the event loop until the worker reports it has
  // stopped, so queued results are in the list before the caller reads it. With the default length
  // of 4, "天下文章原创内容" splits into two passages and two rows.
  void runCheck(const char* documentUtf8, const QString& passageLength = QStringLiteral("4")) {
    editor_->box.setContent(G(documentUtf8));
    length()->setText(passageLength);
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QTRY_VERIFY(!window_->check().running());
  }

 private slots:
  void init() {
    // "天下文章" twice and "天下" three times on the web; one "更多关于" on every page.
    server_ = std::make_unique<test::OriginalitySearchServer>("<em>天下文章</em>一大抄<p>天下文章，天下</p>", 1);
    environment_ = std::make_unique<test::TestEnvironment>();
    // The window reads its search endpoint from settings, so pointing baidu_search at the local
    // server keeps every query off the network.
    environment_->setSetting("endpoints", "baidu_search", server_->base());
    editor_ = std::make_unique<test::FakeEditor>();
    opened_.clear();
    // The third argument receives each URL the window would open in a browser.
    window_ = new OriginalityWindow(environment_->env(), editor_->context,
                                    [this](const std::string& url) { opened_.push_back(url); });
    window_->show();
  }
  // The release comes first: a held request would otherwise leave the worker blocked while the
  // window is being deleted. The window then goes before the editor and environment it was built
  // from.
  void cleanup() {
    server_->release();
    delete window_.data();
    editor_.reset();
    environment_.reset();
    server_.reset();
  }

  void controlsCaptionsAndGeometry() {
    QCOMPARE(window_->size(), QSize(496, 395));
    QCOMPARE(window_->windowModality(), Qt::NonModal);
    QCOMPARE(score()->text(), QStringLiteral("原创度评分"));
    QCOMPARE(score()->geometry(), QRect(8, 8, 150, 16));
    auto* caption = window_->findChild<QLabel*>(QStringLiteral("标签1"));
    QCOMPARE(caption->text(), QStringLiteral("检测字数："));
    QCOMPARE(caption->geometry(), QRect(288, 26, 56, 24));
    // The length box starts at 16, so tests that need another passage length set it themselves.
    QCOMPARE(length()->text(), QStringLiteral("16"));
    QCOMPARE(length()->geometry(), QRect(349, 30, 25, 16));
    QCOMPARE(startButton()->text(), QStringLiteral("开始检测"));
    QCOMPARE(startButton()->geometry(), QRect(376, 6, 104, 40));
    QCOMPARE(list()->geometry(), QRect(8, 56, 473, 294));
    QCOMPARE(list()->topLevelItemCount(), 0);
    const QStringList headers = {QStringLiteral("序号"), QStringLiteral("文章选段"), QStringLiteral("搜索路径"),
                                 QStringLiteral("对比结果")};
    const int widths[] = {50, 200, 120, 100};
    QCOMPARE(list()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
      QCOMPARE(list()->headerItem()->text(c), headers[c]);
      QCOMPARE(list()->columnWidth(c), widths[c]);
    }
    QCOMPARE(exportButton()->text(), QStringLiteral("导出"));
    QVERIFY(!exportButton()->isEnabled());
  }

  void openingTwiceShowsTheSameWindowBesideTheParent() {
    QWidget parent;
    parent.show();
    // While a window is open, openOriginalityWindow returns that same window, so a second call
    // yields the same pointer instead of a new one.
    OriginalityWindow* first = openOriginalityWindow(environment_->env(), editor_->context, &parent);
    QVERIFY(first->isVisible());
    QVERIFY(first->isWindow());
    QCOMPARE(first->windowModality(), Qt::NonModal);
    // A dialog to the window manager: it stays above the main window (checked under X by
    // tool_windows_x11) without blocking it.
    QCOMPARE(first->windowType(), Qt::Dialog);
    QCOMPARE(openOriginalityWindow(environment_->env(), editor_->context, &parent), first);
    QPointer<OriginalityWindow> closed = first;
    // Closing deletes the window, which the QPointer shows by turning null. Only after that does
    // opening build a new window.
    first->close();
    QTRY_VERIFY(closed.isNull());
    OriginalityWindow* second = openOriginalityWindow(environment_->env(), editor_->context, &parent);
    QVERIFY(second && second->isVisible());
  }

  void aCheckFillsTheListAndTheScore() {
    // The document gives three rows. The ASCII word adds no row between the first two. Only 原创内容
    // is absent from the page, shown by -1 in the result column, and one passage not found out of
    // three reads as 33%.
    runCheck("天下文章 original 原创内容\r\n天下");
    QTRY_COMPARE(score()->text(), QStringLiteral("百度：33%"));
    QCOMPARE(list()->topLevelItemCount(), 3);
    QCOMPARE(cell(0, 0), QStringLiteral("1"));
    QCOMPARE(cell(0, 1), QStringLiteral("天下文章"));
    QCOMPARE(cell(1, 1), QStringLiteral("原创内容"));
    QCOMPARE(cell(1, 3), QStringLiteral("-1"));
    QCOMPARE(cell(2, 0), QStringLiteral("3"));
    QCOMPARE(cell(2, 3), QStringLiteral("2"));
    // A row's search path is the server base, /s?wd= and the escaped passage. This is also the URL
    // that a double-click on the row opens.
    QCOMPARE(cell(1, 2), QString::fromStdString(server_->base() + "/s?wd=" + escapeSearchQuery(G("原创内容"))));
    QVERIFY(exportButton()->isEnabled());
  }

  void doubleClickOpensTheRowsSearch() {
    runCheck("天下文章原创内容");
    QTRY_COMPARE(list()->topLevelItemCount(), 2);
    QTreeWidgetItem* item = list()->topLevelItem(1);
    const QRect r = list()->visualItemRect(item);
    // The single click selects the row first. The double-click then opens the selected row's path.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(opened_.size(), size_t{1});
    QCOMPARE(QString::fromStdString(opened_[0]), cell(1, 2));
    // With no selected row nothing opens.
    list()->clearSelection();
    window_->openSearchPath();
    QCOMPARE(opened_.size(), size_t{1});
  }

  // While a check runs the start button reads 停止 and the line under the score counts the
  // passages; 停止 ends the check after the request under way, whose row stays and counts.
  void stopEndsTheCheckAfterTheRequestUnderWay() {
    auto* progress = window_->findChild<QLabel*>(QStringLiteral("标签_进度"));
    // Holding the server leaves the first query unanswered, which keeps the check running while
    // the test acts.
    server_->hold();
    editor_->box.setContent(G("天下文章原创内容"));
    length()->setText(QStringLiteral("4"));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QVERIFY(server_->waitForRequests(1));
    QCOMPARE(startButton()->text(), QStringLiteral("停止"));
    QTRY_COMPARE(progress->text(), QStringLiteral("已检测 0 / 2"));
    // The document changes under the running check, yet the row below still shows the passage
    // taken when the check started.
    editor_->box.setContent(G("另一篇完全不同的文章"));
    QTest::mouseClick(startButton(), Qt::LeftButton);  // 停止
    QVERIFY(!startButton()->isEnabled());              // nothing more to stop
    server_->release();
    QTRY_VERIFY(!window_->check().running());
    QCOMPARE(list()->topLevelItemCount(), 1);
    QCOMPARE(cell(0, 1), QStringLiteral("天下文章"));
    QCOMPARE(cell(0, 3), QStringLiteral("1"));
    QCOMPARE(score()->text(), QStringLiteral("百度：0%"));  // the one passage searched was found
    QCOMPARE(progress->text(), QStringLiteral("已停止：已检测 1 / 2"));
    QCOMPARE(startButton()->text(), QStringLiteral("开始检测"));
    QVERIFY(startButton()->isEnabled());
    // The short wait gives a worker that wrongly continued time to send another query before the
    // list of queries is compared.
    QTest::qWait(50);
    QCOMPARE(server_->queries(), (std::vector<std::string>{"天下文章"}));
  }

  void aFinishedCheckSaysSo() {
    runCheck("天下文章原创内容");
    auto* progress = window_->findChild<QLabel*>(QStringLiteral("标签_进度"));
    QCOMPARE(progress->text(), QStringLiteral("检测完成：已检测 2 / 2"));
    QCOMPARE(startButton()->text(), QStringLiteral("开始检测"));
  }

  void escClosesTheWindowAskingFirstWhileACheckRuns() {
    QPointer<OriginalityWindow> idle = window_;
    QTest::keyClick(window_, Qt::Key_Escape);  // nothing running: closes without a question
    QTRY_VERIFY(idle.isNull());
    QVERIFY(editor_->dialogs.messages.empty());

    // A new window, built without a browser callback, because the first one deleted itself on Esc.
    window_ = new OriginalityWindow(environment_->env(), editor_->context, {});
    window_->show();
    server_->hold();
    editor_->box.setContent(G("天下文章原创内容"));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QVERIFY(server_->waitForRequests(1));
    // While a check runs, Esc raises a Yes/No question. The fake dialog answers No here, so the
    // window and the check stay.
    editor_->dialogs.answers = {MessageAnswer::No};
    QTest::keyClick(window_, Qt::Key_Escape);
    QVERIFY(window_->isVisible());  // No: the check goes on
    QVERIFY(window_->check().running());
    QCOMPARE(editor_->dialogs.messages.size(), size_t{1});
    QCOMPARE(editor_->dialogs.messages[0].buttons, MessageButtons::YesNo);
    QCOMPARE(QString::fromStdString(test::U(editor_->dialogs.messages[0].title)), QStringLiteral("原创度检测"));
    editor_->dialogs.answers = {MessageAnswer::Yes};
    QTest::keyClick(window_, Qt::Key_Escape);
    // Yes hides the window at once. The window is deleted only after the held request is released
    // and the worker ends.
    QVERIFY(!window_->isVisible());
    server_->release();
    QTRY_VERIFY(window_.isNull());
  }

  void closingStopsTheWorkerAfterItsCurrentRequest() {
    server_->hold();
    // Twenty characters at a length of 2 make ten passages. Seeing a single query afterwards shows
    // that closing stopped the other nine.
    editor_->box.setContent(G("一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"));
    length()->setText(QStringLiteral("2"));
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QVERIFY(server_->waitForRequests(1));
    editor_->dialogs.answers = {MessageAnswer::Yes};  // the rows so far are given up
    window_->close();
    QVERIFY(!window_->isVisible());  // gone at once, without waiting for the search service
    QVERIFY(!window_.isNull());
    server_->release();
    QTRY_VERIFY(window_.isNull());
    QTest::qWait(50);
    QCOMPARE(server_->queries().size(), size_t{1});
  }

  void anInvalidLengthSaysSoAndStartsNothing() {
    // The first valid check leaves one row and one query. The rejected lengths below must leave
    // both unchanged.
    runCheck("天下文章");
    QCOMPARE(list()->topLevelItemCount(), 1);
    // 0 and 1001 lie just outside the range 1 to 1000, and abc is not a number. Each of the three
    // raises the same message and starts no check.
    for (const QString& bad : {QStringLiteral("0"), QStringLiteral("1001"), QStringLiteral("abc")}) {
      length()->setText(bad);
      QTest::mouseClick(startButton(), Qt::LeftButton);
      QVERIFY(!window_->check().running());
    }
    QCOMPARE(editor_->dialogs.messages.size(), size_t{3});
    QCOMPARE(toQString(editor_->dialogs.messages[0].text), QStringLiteral("请输入1到1000之间的检测字数"));
    QCOMPARE(list()->topLevelItemCount(), 1);
    QCOMPARE(server_->queries().size(), size_t{1});
  }

  void aDocumentWithoutPassagesSaysSo() {
    runCheck("ASCII only.");
    // With no passages to search, the score says there is nothing to check, and export stays
    // disabled.
    QTRY_COMPARE(score()->text(), QStringLiteral("百度：无可检测内容"));
    QVERIFY(!exportButton()->isEnabled());
  }

  void exportSavesTheListAsCsv() {
    runCheck("天下文章");
    QTRY_VERIFY(exportButton()->isEnabled());
    test::TempDir dir;
    const std::string path = dir.file("检测结果.csv");
    editor_->dialogs.saveAnswers.push_back(path);
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    QCOMPARE(editor_->dialogs.saveRequests.size(), size_t{1});
    QCOMPARE(QString::fromStdString(editor_->dialogs.saveRequests[0].proposedName), QStringLiteral("原创度检测.csv"));
    const std::string csv = readFileBytes(path).value_or("");
    // The file begins with the UTF-8 byte-order mark, then the header row, with CRLF line ends.
    QVERIFY(csv.rfind("\xEF\xBB\xBF序号,文章选段,搜索路径,对比结果\r\n1,天下文章,", 0) == 0);
    // The last 13 bytes are the score line: 百度： is three 3-byte characters (9 bytes), plus 2 bytes
    // for 0% and 2 bytes for CRLF.
    QVERIFY(csv.size() > 20 && csv.substr(csv.size() - 13) == "百度：0%\r\n");

    // A place that cannot be written: the user is told, nothing is left behind.
    editor_->dialogs.saveAnswers.push_back(dir.file("没有的目录/检测结果.csv"));
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    QCOMPARE(editor_->dialogs.messages.size(), size_t{1});
    QVERIFY(!fileExists(dir.file("没有的目录/检测结果.csv")));
  }
};

QTEST_MAIN(OriginalityWindowTest)
#include "originality_window_test.moc"
