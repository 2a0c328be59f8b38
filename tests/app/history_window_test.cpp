// The history window on the offscreen platform, showing a page served on 127.0.0.1.
#include "app/history_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include "local_http_server.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;

// /calendar/ serves a page with a script and an image pointing at a local file; any other path
// gets a 500 answer.
class HistoryWindowTest : public QObject {
  Q_OBJECT

 private:
  test::LocalHttpServer server_{[](const test::RecordedRequest& r) {
    if (r.target() == "/calendar/")
      return test::ok(
          "<html><head><meta charset=\"utf-8\"><script>document.title='x'</script></head>"
          "<body><h1>历史上的今天</h1><img src=\"file:///etc/hostname\"><p>1919年 五四运动</p></body></html>",
          "Content-Type: text/html");
    return test::Reply{test::httpResponse(500, "Internal Server Error", "", "oops")};
  }};
  std::unique_ptr<test::TestEnvironment> environment_;

 private slots:
  void init() { environment_ = std::make_unique<test::TestEnvironment>(); }
  void cleanup() { environment_.reset(); }

  void showsTheClippedPage() {
    // The history page setting points at the local server, so the window loads the test page
    // instead of a real site.
    environment_->setSetting("endpoints", "history_page", server_.url("/calendar/"));
    HistoryWindow window(environment_->env());
    window.show();
    QCOMPARE(window.windowTitle(), QStringLiteral("历史上的今天  -  作者懒得写 调用网站"));
    QCOMPARE(window.size(), QSize(764, 413));
    QCOMPARE(window.findChild<QGroupBox*>(QStringLiteral("分组框1"))->geometry(), QRect(8, 8, 744, 376));
    // The view is wider and taller than its group box and starts 399 pixels above it, so only a
    // clipped part of the page shows.
    QCOMPARE(window.browser()->geometry(), QRect(-11, -399, 1040, 840));
    QTRY_VERIFY(window.browser()->toPlainText().contains(QStringLiteral("1919年 五四运动")));
    QVERIFY(!window.noticeLabel()->isVisible());
    // The script's text does not reach the shown page.
    QVERIFY(!window.browser()->toPlainText().contains(QStringLiteral("document.title")));
    // The page cannot make the view read a local file.
    QVERIFY(window.browser()
                ->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///etc/hostname")))
                .isNull());
  }

  void failureIsShown() {
    // /missing gets the 500 answer, which the window reports in its visible notice label starting
    // with 无法打开.
    environment_->setSetting("endpoints", "history_page", server_.url("/missing"));
    HistoryWindow window(environment_->env());
    window.show();
    QTRY_VERIFY(window.noticeLabel()->text().startsWith(QStringLiteral("无法打开")));
    QVERIFY(window.noticeLabel()->isVisible());
  }
};

QTEST_MAIN(HistoryWindowTest)
#include "history_window_test.moc"
