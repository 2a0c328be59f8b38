// The short-video window on the offscreen platform, against a resolver and media host on
// 127.0.0.1.
#include "app/video_link_window.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

#include "editor_fakes.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"
#include "tools/video_server.h"

using namespace mofa;
using mofa::test::U;

namespace {

// Makes a 40×60 solid red PNG in memory, which init hands to the media server as the cover, so the
// window gets image bytes a PNG reader can decode.
std::string pngBytes() {
  QImage image(40, 60, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// Reads the resolver's answer page from MOFA_TEST_DATA, or from tests/data under the working
// directory when that variable is unset; an unreadable file gives an empty template rather than a
// failure here.
std::string answerTemplate() {
  const char* root = std::getenv("MOFA_TEST_DATA");
  return readFileBytes(std::string(root ? root : "tests/data") + "/tools/video/resolver_answer/answer.html")
      .value_or("");
}

}  // namespace

class VideoLinkWindowTest : public QObject {
  Q_OBJECT

 private:
  // Built once for the whole test class; init resets its trouble mode, cover and video before
  // every test, so one test's stall does not reach the next.
  test::VideoServer media_{answerTemplate()};
  std::unique_ptr<test::TestEnvironment> environment_;
  std::unique_ptr<test::FakeEditor> editor_;
  std::unique_ptr<test::TempDir> downloads_;
  VideoLinkState state_;
  std::unique_ptr<VideoLinkWindow> window_;

  // Each call makes a new window over the same state_, so a reopened window sees what an earlier
  // one resolved; the chooser records every proposed name and always answers saved.mp4 in the
  // temporary folder, so no real dialog opens.
  void openWindow() {
    window_ = std::make_unique<VideoLinkWindow>(environment_->env(), state_, &editor_->dialogs);
    window_->setSavePathChooser([this](const std::string& proposed) -> std::optional<std::string> {
      proposedNames.push_back(proposed);
      return downloads_->file("saved.mp4");
    });
    window_->show();
  }

 public:
  // The names the window offered to the save chooser, in call order; init clears them.
  std::vector<std::string> proposedNames;

 private slots:
  // Every test starts from a fresh environment whose video_resolver endpoint points at media_, a
  // default VideoLinkState and a window already shown.
  void init() {
    media_.setTrouble(test::VideoServer::Trouble::None);
    media_.setCover(pngBytes());
    media_.setVideo("video bytes");
    environment_ = std::make_unique<test::TestEnvironment>();
    environment_->setSetting("endpoints", "video_resolver", media_.base());
    editor_ = std::make_unique<test::FakeEditor>();
    downloads_ = std::make_unique<test::TempDir>();
    state_ = VideoLinkState();
    proposedNames.clear();
    openWindow();
  }
  void cleanup() {
    // The window goes first, before the downloads folder, fake editor and environment it was
    // opened with.
    window_.reset();
    downloads_.reset();
    editor_.reset();
    environment_.reset();
  }

  void controls() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("抖音解析器"));
    QCOMPARE(window_->size(), QSize(380, 585));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("标签1"))->text(), QStringLiteral("视频地址："));
    QCOMPARE(window_->findChild<QLabel*>(QStringLiteral("标签2"))->text(),
             QStringLiteral("调用外部接口 不提供技术支持"));
    QCOMPARE(window_->linkBox()->geometry(), QRect(104, 8, 256, 32));
    QCOMPARE(window_->resolveButton()->text(), QStringLiteral("解析"));
    QCOMPARE(window_->downloadButton()->text(), QStringLiteral("下载"));
    QCOMPARE(window_->coverButton()->geometry(), QRect(16, 88, 344, 464));
  }

  void withoutAResolverItSaysSo() {
    // The window is reopened after the setting changes, so the new window is the one that reads
    // the empty endpoint.
    environment_->setSetting("endpoints", "video_resolver", "");
    openWindow();
    QTest::mouseClick(window_->resolveButton(), Qt::LeftButton);
    QCOMPARE(editor_->dialogs.messages.size(), size_t(1));
    QCOMPARE(U(editor_->dialogs.messages[0].text), std::string("未配置视频解析服务"));
    // Passes when the server got no request at all, or when its last request was not a resolver
    // call under /dou.php.
    QVERIFY(media_.server().requests().empty() || media_.server().lastRequest().target().rfind("/dou.php", 0) != 0);
  }

  void resolveShowsTheCoverAndDownloads() {
    // Clicked before any resolve: the save chooser must not be asked and exactly one hint message
    // is shown instead.
    QTest::mouseClick(window_->downloadButton(), Qt::LeftButton);  // nothing resolved yet
    QVERIFY(proposedNames.empty());
    // 下载 before a resolve says what to do first.
    QCOMPARE(editor_->dialogs.messages.size(), size_t(1));
    QCOMPARE(U(editor_->dialogs.messages[0].text),
             std::string("还没有可下载的视频。请先粘贴分享链接并点“解析”，解析成功后再下载。"));
    editor_->dialogs.messages.clear();

    // The share text carries a word before the link, as a pasted share does; the resolve still has
    // to succeed.
    window_->linkBox()->setText(QStringLiteral("看看 https://v.douyin.com/iJxY12/"));
    QTest::mouseClick(window_->resolveButton(), Qt::LeftButton);
    // QTRY waits because resolving finishes later; once the cover is shown, 解析 is enabled again.
    QTRY_VERIFY(window_->hasCover());
    QVERIFY(window_->resolveButton()->isEnabled());

    QTest::mouseClick(window_->downloadButton(), Qt::LeftButton);
    // One click asks the chooser once; the progress dialog exists right after the click and is
    // gone when the download ends, leaving the served bytes in saved.mp4 and no message.
    QCOMPARE(proposedNames, std::vector<std::string>{"v123.mp4"});
    QVERIFY(window_->progressDialog());
    QTRY_VERIFY(!window_->progressDialog());
    QCOMPARE(readFileBytes(downloads_->file("saved.mp4")).value_or(""), std::string("video bytes"));
    QVERIFY(editor_->dialogs.messages.empty());

    // Reopened, the window still downloads the last resolved video.
    openWindow();
    // The new window shows no cover, yet state_ still holds the resolved address, so 下载 asks the
    // chooser a second time.
    QVERIFY(!window_->hasCover());
    QTest::mouseClick(window_->downloadButton(), Qt::LeftButton);
    QCOMPARE(proposedNames.size(), size_t(2));
    QTRY_VERIFY(!window_->progressDialog());
  }

  void cancellingTheProgressDialogLeavesNoFile() {
    // 3 << 20 is 3 MiB of 'v'; with StallFromSecondPiece the server stops sending after the first
    // piece, so the download is still running when cancel is clicked.
    media_.setVideo(std::string(3 << 20, 'v'));
    media_.setTrouble(test::VideoServer::Trouble::StallFromSecondPiece);
    // Filling state_ directly skips the resolve step; the window reads resolved and the download
    // address from this shared state when 下载 is clicked.
    state_.resolved = true;
    state_.videoDownloadAddress = media_.base() + "/video/v123.mp4";
    QTest::mouseClick(window_->downloadButton(), Qt::LeftButton);
    // Waits until the server has seen two video requests, so the stall has been reached before the
    // progress dialog is inspected.
    QTRY_VERIFY(media_.videoRequests() >= 2);
    QVERIFY(window_->progressDialog());
    auto* cancel = window_->progressDialog()->findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!window_->progressDialog());
    QVERIFY(!window_->tool().downloading());
    // Cancelling leaves no partial file at the chosen path and shows no message.
    QVERIFY(!fileExists(downloads_->file("saved.mp4")));
    QVERIFY(editor_->dialogs.messages.empty());
  }
};

QTEST_MAIN(VideoLinkWindowTest)
#include "video_link_window_test.moc"
