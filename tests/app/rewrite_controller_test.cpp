// The rewriting commands on real widgets (offscreen): the hidden panel, the progress window with
// its 取消 button, the document kept read-only while a rewrite runs on its own thread, and the
// review window, against a local server that answers as the translators do.
#include "app/rewrite_controller.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <atomic>
#include <chrono>

#include "app/qt_edit_box.h"
#include "app/qt_text.h"
#include "app/rewrite_review_window.h"
#include "editor/memory_edit_box.h"
#include "editor_fakes.h"
#include "platform/file_system.h"
#include "rewrite/fake_translators.h"
#include "rewrite/rewrite_diff.h"
#include "rewrite/translation_panel.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;
using mofa::test::U;

// Builds a real QPlainTextEdit inside a parent widget and wraps it in a QtEditBox and an
// EditorContext of fakes. It creates a RewriteController only once a test's local HTTP server
// exists, because serve writes the translator endpoints first. Rewrite tests start a command, poll
// busy() until the worker thread finishes, and then compare the document, the status text and the
// original and rewritten texts kept in EditorState. The review-window tests skip the controller
// and fill EditorState by hand.
class RewriteControllerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<QWidget> window_;
  // Owned by window_ as its Qt child. box_ wraps it, so cleanup resets box_ before window_ deletes
  // the editor.
  QPlainTextEdit* editor_ = nullptr;
  std::unique_ptr<QtEditBox> box_;
  MemoryClipboard clipboard_;
  FakeDialogs dialogs_;
  test::FakeWindow status_;
  FakeClock clock_;
  EditorState state_;
  // Built over the members above, so cleanup resets it, and the controller that uses it, before
  // box_ and window_.
  std::unique_ptr<EditorContext> ctx_;
  std::unique_ptr<RewriteController> controller_;

  // Points every translator at server and makes the controller over the window.
  void serve(const test::LocalHttpServer& server) {
    for (const char* key :
         {"baidu_translate_web", "google_translate_web", "iciba_translate_web", "baidu_translate_api"})
      environment_->setSetting("endpoints", key, server.url(""));
    controller_ = std::make_unique<RewriteController>(environment_->env(), *ctx_, window_.get());
    // Adds the hidden panel to window_, where panelIsFilledAtStartUp finds it by name.
    controller_->loadTranslationPanel();
  }
  Text document() const { return box_->content(); }

 private slots:
  void init() {
    environment_ = std::make_unique<test::TestEnvironment>();
    window_ = std::make_unique<QWidget>();
    editor_ = new QPlainTextEdit(window_.get());
    editor_->setObjectName(QStringLiteral("超级编辑框1"));
    box_ = std::make_unique<QtEditBox>(editor_);
    dialogs_ = FakeDialogs();
    state_ = EditorState();
    ctx_.reset(new EditorContext{*box_, clipboard_, dialogs_, status_, clock_, realFileSystem(), state_});
    window_->show();
  }
  // The controller goes first, so its worker stops before the edit box and window it writes to are
  // destroyed.
  void cleanup() {
    controller_.reset();
    ctx_.reset();
    box_.reset();
    window_.reset();
    environment_.reset();
  }

  void panelIsFilledAtStartUp() {
    test::LocalHttpServer server(test::translatorReply);
    serve(server);
    auto* panel = window_->findChild<QGroupBox*>(QStringLiteral("收费伪原创"));
    QVERIFY(panel);
    QVERIFY(panel->geometry().bottom() < 0);  // out of sight
    auto* from = panel->findChild<QComboBox*>(QStringLiteral("FromLanguage"));
    auto* to = panel->findChild<QComboBox*>(QStringLiteral("ToLanguage"));
    // The source list has one more entry than the target list. Its first entry comes before 中文,
    // which is the target list's first entry.
    QCOMPARE(from->count(), 29);
    QCOMPARE(to->count(), 28);
    QCOMPARE(from->itemText(1), QStringLiteral("中文"));
    QCOMPARE(to->itemText(0), QStringLiteral("中文"));
    QCOMPARE(from->currentIndex(), 0);
    auto* key = panel->findChild<QLineEdit*>(QStringLiteral("密钥"));
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QCOMPARE(panel->findChild<QLineEdit*>(QStringLiteral("AppID"))->text(), QString());

    // Set stores the built-in credentials beside the program.
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Set")), Qt::LeftButton);
    TranslateClient client(environment_->env());
    client.open(environment_->file("RegistrationKey.Json"));
    QCOMPARE(client.appId(), builtInAppId(environment_->env()));
    // 0600 means read and write for the owner only. value_or(0) turns a failed lookup into a plain
    // mismatch.
    QCOMPARE(environment_->env().files.permissions(environment_->file("RegistrationKey.Json")).value_or(0), 0600u);
  }

  void aFreeRewriteRunsOffTheWindowsThread() {
    test::LocalHttpServer server([](const test::RecordedRequest& q) {
      // A 30 ms delay per reply keeps the rewrite running long enough to see the read-only editor
      // and the progress window.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      return test::translatorReply(q);
    });
    serve(server);
    box_->setContent(G("甲\r\n乙\r\n丙"));
    controller_->rewriteFreeOne();
    QVERIFY(controller_->busy());
    QVERIFY(editor_->isReadOnly());
    QVERIFY(controller_->progressWindow() && controller_->progressWindow()->isVisible());
    controller_->rewriteFreeTwo();  // refused while one runs
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->busy(), 20000);
    // Each line gets the reply's prefix, and every line, the last one included, ends in CRLF.
    QCOMPARE(U(document()), std::string("回甲\r\n回乙\r\n回丙\r\n"));
    QCOMPARE(U(status_.status), std::string("伪原创中....100%"));
    QVERIFY(!editor_->isReadOnly());
    QVERIFY(!controller_->progressWindow()->isVisible());
    QCOMPARE(U(state_.originalText), std::string("甲\r\n乙\r\n丙"));
    QCOMPARE(state_.rewrittenText, document());
    // Six requests for three lines is two per line, all from the first rewrite.
    QCOMPARE(server.requests().size(), size_t{6});  // the second rewrite never started

    // A single undo brings back the whole original, so the rewrite went in as one undo step.
    editor_->undo();
    QCOMPARE(U(document()), std::string("甲\r\n乙\r\n丙"));
    // These two commands swap the document between the texts kept in EditorState.
    controller_->showRewrittenText();
    QCOMPARE(U(document()), std::string("回甲\r\n回乙\r\n回丙\r\n"));
    controller_->showOriginalText();
    QCOMPARE(U(document()), std::string("甲\r\n乙\r\n丙"));
  }

  void cancelKeepsEveryLine() {
    std::atomic<int> google{0};
    test::LocalHttpServer server([&](const test::RecordedRequest& q) {
      // The third request to that service gets a different Reply. The test waits until that
      // request has arrived before pressing 取消.
      if (test::serviceOf(q) == test::Service::Google && ++google == 3) return test::Reply{"", std::string::npos, true};
      return test::translatorReply(q);
    });
    serve(server);
    box_->setContent(G("一\r\n二\r\n三\r\n四"));
    controller_->rewriteFreeOne();
    QTRY_VERIFY_WITH_TIMEOUT(google.load() >= 3, 10000);
    auto* cancel = controller_->progressWindow()->findChild<QPushButton*>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->busy(), 10000);
    // Lines finished before the cancel keep their rewrite and the rest stay as written, so no line
    // is lost. Here two of four lines were done.
    QCOMPARE(U(document()), std::string("回一\r\n回二\r\n三\r\n四"));
    QCOMPARE(U(state_.originalText), std::string("一\r\n二\r\n三\r\n四"));
    QCOMPARE(state_.rewrittenText, document());
  }

  void theApiRewriteFillsThePanel() {
    test::LocalHttpServer server(test::translatorReply);
    serve(server);
    box_->setContent(G("正文"));
    controller_->rewriteByApi();
    QTRY_VERIFY_WITH_TIMEOUT(!controller_->busy(), 10000);
    QCOMPARE(U(document()), std::string("回正文\r\n"));
    QCOMPARE(U(status_.status), std::string("伪原创成功4字"));
    QCOMPARE(U(controller_->panel().toContent()), test::encodeAsLetters("正文") + "\r\n");
    auto* appId = window_->findChild<QLineEdit*>(QStringLiteral("AppID"));
    // No AppID was typed, so after the API rewrite the field shows the built-in one.
    QCOMPARE(fromQString(appId->text()), builtInAppId(environment_->env()));
  }

  void closingDuringARewriteStopsIt() {
    test::LocalHttpServer server([](const test::RecordedRequest&) { return test::Reply{"", std::string::npos, true}; });
    serve(server);
    box_->setContent(G("甲"));
    controller_->rewriteFreeOne();
    QTest::qWait(100);
    const auto start = std::chrono::steady_clock::now();
    // Destroying the controller must stop its worker and return within five seconds, even though
    // the server never lets the rewrite finish.
    controller_.reset();
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
    QTest::qWait(50);  // no report reaches a window that is gone
    // The document keeps its text because the stopped worker never wrote to it.
    QCOMPARE(U(document()), std::string("甲"));
  }

  void reviewBeforeAnyRewrite() {
    RewriteReviewWindow window(state_, window_.get());
    QVERIFY(window.summary()->text().contains(QStringLiteral("还没有伪原创过")));
    QVERIFY(window.view()->isHidden());
  }

  void reviewShowsTheShareAndTheChanges() {
    state_.originalText = G("今天天气很好。\r\n我们去公园。");
    state_.rewrittenText = G("今天天气不错。\r\n我们去公园。\r\n");
    RewriteReviewWindow window(state_, window_.get());
    // The summary is checked against the same compare and share helpers, so this test covers the
    // wiring, not the arithmetic.
    QCOMPARE(window.summary()->text(),
             toQString(changeShareText(compareRewrite(state_.originalText, state_.rewrittenText))));
    const QString html = window.view()->toHtml();
    QVERIFY(html.contains(QStringLiteral("很好")));
    QVERIFY(html.contains(QStringLiteral("不错")));
    // Two background colours mark the changed parts of the two texts.
    QVERIFY(html.contains(QStringLiteral("background-color:#ffd6d6")));
    QVERIFY(html.contains(QStringLiteral("background-color:#c8f0c8")));
    // The unchanged second line appears once for each text.
    QCOMPARE(window.view()->toPlainText().count(QStringLiteral("我们去公园。")), 2);
  }
};

QTEST_MAIN(RewriteControllerTest)
#include "rewrite_controller_test.moc"
