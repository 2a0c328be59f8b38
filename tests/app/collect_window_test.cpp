// The collection window on the offscreen platform, collecting from a server on 127.0.0.1 into
// an in-memory document.
#include "app/collect_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/qt_text.h"
#include "editor_fakes.h"
#include "local_http_server.h"
#include "test_environment.h"
#include "test_support.h"

using namespace mofa;
using mofa::test::G;
using mofa::test::U;

// The server outlives each test while the environment, editor and window are remade in init().
// Earlier requests may therefore still be recorded, which the kuaibao and closing tests allow for.
class CollectWindowTest : public QObject {
  Q_OBJECT

 private:
  // When set, the handler answers with a silent reply, so a fetch stays open and closing the
  // window during it can be tested.
  std::atomic<bool> silent_{false};
  test::LocalHttpServer server_{[this](const test::RecordedRequest& r) {
    test::Reply reply;
    if (silent_) {
      reply.silent = true;
      return reply;
    }
    // Any target with "id=404" gets a 404 page. Every other request gets the same short article.
    if (r.target().find("id=404") != std::string::npos)
      return test::Reply{test::httpResponse(404, "Not Found", "", "")};
    return test::ok("<h3>作者</h3><p>第一段<p>第二段</p>\n</div>", "Content-Type: text/html; charset=utf-8");
  }};
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<test::FakeEditor> editor_;
  std::unique_ptr<CollectWindow> window_;

 private slots:
  void init() {
    silent_ = false;
    environment_ = std::make_unique<test::TestEnvironment>();
    // The proxy is the local server, so requests for baijiahao.baidu.com addresses reach
    // 127.0.0.1.
    environment_->setSetting("network", "proxy", "127.0.0.1:" + std::to_string(server_.port()));
    // The address box's default text is this prefix followed by a fixed preview path, as
    // controls() expects.
    environment_->setSetting("collect", "baijiahao_prefix", "http://baijiahao.baidu.com");
    editor_ = std::make_unique<test::FakeEditor>();
    editor_->box.setContent(G("原来的文档"));
    window_ = std::make_unique<CollectWindow>(environment_->env(), editor_->box, &editor_->dialogs);
    window_->show();
  }
  void cleanup() {
    window_.reset();
    editor_.reset();
    environment_.reset();
  }

  void controls() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("采集文章"));
    QCOMPARE(window_->size(), QSize(527, 139));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("标签1"))->text(), QStringLiteral("文章地址："));
    QCOMPARE(window_->addressBox()->geometry(), QRect(88, 14, 288, 32));
    QCOMPARE(window_->addressBox()->text(),
             QStringLiteral("http://baijiahao.baidu.com/builder/preview/s?id=1621456773817766937"));
    QCOMPARE(window_->collectButton()->geometry(), QRect(384, 11, 104, 32));
    QCOMPARE(window_->collectButton()->text(), QStringLiteral("采集"));  // a caption, not only an arrow
    // The caption, the icon and 16 pixels of margin must fit in the button's width, so the caption
    // is not cut off.
    QVERIFY(window_->collectButton()->fontMetrics().horizontalAdvance(QStringLiteral("采集")) +
                window_->collectButton()->iconSize().width() + 16 <=
            window_->collectButton()->width());
  }

  void collectReplacesTheDocument() {
    QTest::mouseClick(window_->collectButton(), Qt::LeftButton);
    // The button is disabled while the fetch runs and enabled again once the document is replaced.
    QVERIFY(!window_->collectButton()->isEnabled());
    // The h3 heading is left out and each paragraph is preceded by a blank line.
    QTRY_COMPARE(U(editor_->box.content()), std::string("\r\n\r\n第一段\r\n\r\n第二段"));
    QVERIFY(window_->collectButton()->isEnabled());
    QVERIFY(editor_->dialogs.messages.empty());
  }

  void kuaibaoIsNotCollected() {
    // The kuaibao address is refused before any fetch: one message, the document unchanged, and no
    // request for it reaches the server.
    window_->addressBox()->setText(QStringLiteral("https://kuaibao.qq.com/s/20190101A0XYZ"));
    QTest::mouseClick(window_->collectButton(), Qt::LeftButton);
    QCOMPARE(editor_->dialogs.messages.size(), size_t(1));
    QCOMPARE(U(editor_->dialogs.messages[0].text), std::string("暂不支持快报文章采集"));
    QCOMPARE(U(editor_->box.content()), std::string("原来的文档"));
    QVERIFY(server_.requests().empty() || server_.lastRequest().target().find("kuaibao") == std::string::npos);
  }

  void failedFetchKeepsTheDocument() {
    // The 404 answer becomes a message naming the status and what to do, and the document is kept.
    window_->addressBox()->setText(QStringLiteral("http://baijiahao.baidu.com/s?id=404"));
    QTest::mouseClick(window_->collectButton(), Qt::LeftButton);
    QTRY_COMPARE(editor_->dialogs.messages.size(), size_t(1));
    QCOMPARE(U(editor_->dialogs.messages[0].text),
             std::string("文章页面获取失败：服务器返回错误 404（页面不存在）。请确认文章地址正确，或稍后再试。"));
    QCOMPARE(U(editor_->box.content()), std::string("原来的文档"));
  }

  void closingWhileFetchingChangesNothing() {
    silent_ = true;
    // The count taken before the click tells this test's request apart from those of earlier
    // tests.
    const size_t before = server_.requests().size();
    QTest::mouseClick(window_->collectButton(), Qt::LeftButton);
    QTRY_VERIFY(server_.requests().size() > before);
    window_->reject();
    QVERIFY(!window_->isVisible());
    // The short wait lets any late result arrive; the document must still be unchanged after it.
    QTest::qWait(50);
    QCOMPARE(U(editor_->box.content()), std::string("原来的文档"));
  }
};

QTEST_MAIN(CollectWindowTest)
#include "collect_window_test.moc"
