/*
 * Tests the video tool: parsing the resolver's HTML answer into cover and video addresses,
 * proposing a file name from the video address, building the resolver request from share text,
 * resolving and fetching the cover, and downloadToFile, which fetches in pieces of a given size
 * into a hidden staged file and then replaces the target. The fixture runs a local VideoServer
 * whose answer, cover, video bytes and faults can be set, over a FakeFileSystem that records
 * append sizes and can fail planned writes. The VideoLinkTool tests pair a VideoLinkState, which
 * keeps the resolved address across tool instances, with a recording view and PostedClosures in
 * place of the window's thread.
 */
#include "tools/video_link.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fake_file_system.h"
#include "platform/fake_http_transport.h"
#include "tools_test_support.h"
#include "update/update_check.h"
#include "video_server.h"

namespace mofa {
namespace {

using test::G;
using test::U;

// The anchor prefix the parser looks for; k28 is the 28-space indentation the cover anchor must
// follow.
const std::string kAnchor = "<a target=\"_blank\" rel=\"noreferrer\" href=\"";
const std::string k28 = std::string(28, ' ');

TEST(ParseResolverAnswer, TheTwoMarkers) {
  struct Case {
    const char* name;
    std::string answer, cover, video;
  } cases[] = {
      {"the service's answer", test::readData("video/resolver_answer/answer.html"),
       test::readData("video/resolver_answer/cover"), test::readData("video/resolver_answer/video")},
      {"the cover anchor first: the video is the anchor with the download attribute",
       "x</a>\n" + k28 + kAnchor + "C\"\n\n>封面</a>\n" + kAnchor + "V\" download=\"v.mp4\">", "C", "V"},
      {"27 spaces: no cover", "</a>\n" + std::string(27, ' ') + kAnchor + "C\"\n\n>", "", ""},
      {"a cover not followed by two line feeds", "</a>\n" + k28 + kAnchor + "C\">", "", ""},
      {"an anchor without a download attribute", kAnchor + "V\">", "", ""},
      {"no anchors", "<html>解析失败</html>", "", ""},
  };
  // The cover anchor counts only after a closing tag, a line feed and exactly 28 spaces, with its
  // address followed by two line feeds; the video is the anchor carrying a download attribute, and
  // without one no video address is found.
  for (const Case& c : cases) {
    ResolvedVideo v = parseResolverAnswer(c.answer);
    EXPECT_EQ(v.coverAddress, c.cover) << c.name;
    EXPECT_EQ(v.videoAddress, c.video) << c.name;
  }
}

TEST(ProposedVideoFileName, FromTheAddress) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"https://v.example/video/v123.mp4?sign=1", "v123.mp4"},
      {"https://v.example/play/?video_id=abc", "抖音视频.mp4"},
      {"https://v.example/aweme/v1/play", "play.mp4"},
      {"https://v.example", "抖音视频.mp4"},
      {"https://v.example/a/..%2f..%2fx.mp4", "%2f__%2fx.mp4"},
      {"https://v.example/x.mp4#frag", "x.mp4"},
      // A name starting with a dot would be hidden in the folder the writer chose.
      {"https://v.example/.hidden", "hidden.mp4"},
      {"https://v.example/v/.clip.mp4", "clip.mp4"},
      {"https://v.example/v/...", "抖音视频.mp4"},
  };
  // The last path segment, with query and fragment dropped, becomes the name: leading dots are
  // stripped, an inner ".." becomes "__", a missing extension gets ".mp4", and an empty segment or
  // one of dots alone falls back to the fixed default.
  for (const Case& c : cases) EXPECT_EQ(proposedVideoFileName(c.address), c.name) << c.address;
}

TEST(ResolverAddress, ShareTextWithoutSpacesTravelsWhole) {
  test::ToolsEnvironment env;
  // With no resolver configured the address is empty, so there is nothing to request.
  EXPECT_EQ(resolverAddress(env.env(), "https://v.douyin.com/x/"), "");  // no resolver set
  env.setSetting("endpoints", "video_resolver", "http://resolver.example");
  const std::string share =
      "7.92 复制打开抖音，看看【小明的作品】 #搞笑 #日常 https://v.douyin.com/iJxY12/ 复制此链接&打开";
  // The query must be percent-encoded so '#', '&' and spaces cannot cut it short, and decoding it
  // gives the share text with its spaces removed.
  const std::string address = resolverAddress(env.env(), G(share));
  ASSERT_EQ(address.rfind("http://resolver.example/dou.php?url=", 0), 0u) << address;
  const std::string query = address.substr(std::string("http://resolver.example/dou.php?url=").size());
  EXPECT_EQ(query.find_first_of("#& "), std::string::npos) << query;
  EXPECT_EQ(U(percentDecode(query, true)),
            "7.92复制打开抖音，看看【小明的作品】#搞笑#日常https://v.douyin.com/iJxY12/复制此链接&打开");
  // Only 99 spaces are removed.
  EXPECT_EQ(percentDecode(resolverAddress(env.env(), std::string(101, ' ') + "x").substr(36), false), "  x");
}

class VideoLinkTest : public ::testing::Test {
 protected:
  VideoLinkTest() : media_(test::readData("video/resolver_answer/answer.html")) {
    // The resolver endpoint is the local VideoServer; the video is 2500 bytes of a pattern, so
    // 1000-byte pieces fall mid-content.
    env_.setSetting("endpoints", "video_resolver", media_.base());
    media_.setCover("\x89PNG cover bytes");
    for (int i = 0; i < 2500; ++i) video_.push_back(static_cast<char>(i * 7));
    media_.setVideo(video_);
  }
  // The video address the fixture answer names, on the local server.
  std::string videoAddress() const { return media_.base() + "/video/v123.mp4?sign=ab12"; }
  // Files in the download directory other than the one asked for: a piece left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(downloads_.path())) out.push_back(e.path().filename());
    return out;
  }

  test::VideoServer media_;
  // FakeFileSystem lets tests count appends, read modes and fail planned writes.
  test::BasicTestEnvironment<FakeFileSystem> env_;
  test::TempDir downloads_;
  std::string video_;
};

TEST_F(VideoLinkTest, ResolvesAndFetchesTheCover) {
  VideoResolution r = resolveVideoLink(env_.env(), G("看看这个 https://v.douyin.com/iJxY12/"));
  EXPECT_TRUE(r.configured);
  EXPECT_EQ(r.video.videoAddress, videoAddress());
  EXPECT_EQ(r.video.coverAddress, media_.base() + "/cover/c123.jpg");
  EXPECT_EQ(r.coverImage, "\x89PNG cover bytes");
  auto requests = media_.server().requests();
  ASSERT_EQ(requests.size(), 2u);
  // Two requests: the resolver query, whose target after its first 13 characters ("/dou.php?url=")
  // decodes to the share text without spaces and which asks for zh-cn, then the cover.
  EXPECT_EQ(U(percentDecode(requests[0].target().substr(13), true)), "看看这个https://v.douyin.com/iJxY12/");
  EXPECT_EQ(requests[0].header("Accept-Language"), "zh-cn");
  EXPECT_EQ(requests[1].target(), "/cover/c123.jpg");
}

TEST_F(VideoLinkTest, AnswerWithoutMarkersGivesNothing) {
  media_.setAnswer("<html>链接无效</html>");
  VideoResolution r = resolveVideoLink(env_.env(), "https://v.douyin.com/x/");
  EXPECT_EQ(r.video.videoAddress, "");
  EXPECT_EQ(r.video.coverAddress, "");
  EXPECT_EQ(r.coverImage, "");
  // Without markers both addresses are empty, and only the resolver is asked; no cover request
  // follows.
  EXPECT_EQ(media_.server().requests().size(), 1u);  // no cover to fetch
}

TEST_F(VideoLinkTest, DownloadsInPiecesWithProgress) {
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const std::string path = downloads_.file("v123.mp4");
  Status s = downloadToFile(
      env_.env(), videoAddress(), path,
      [&](auto received, auto total) {
        progress.push_back({received, total});
      },
      nullptr, 1000);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(readFileBytes(path).value_or(""), video_);
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1000, 2500}, {2000, 2500}, {2500, 2500}}));
  EXPECT_EQ(media_.videoRequests(), 3);
  // Each piece went to disk as it came: memory never held more than one.
  EXPECT_EQ(env_.files().appendSizes(), (std::vector<std::size_t>{1000, 1000, 500}));
  EXPECT_EQ(leftovers(), std::vector<std::string>{"v123.mp4"});
  // Only the target remains, with mode 0644, once the staged file has replaced it.
  EXPECT_EQ(env_.files().permissions(path), 0644u);
}

TEST_F(VideoLinkTest, CompleteVideoReplacesAnEarlierFileKeepingItsMode) {
  const std::string path = downloads_.file("v.mp4");
  ASSERT_TRUE(writeFileAtomic(path, "old").ok());
  ASSERT_TRUE(env_.files().setPermissions(path, 0640).ok());
  ASSERT_TRUE(downloadToFile(env_.env(), videoAddress(), path, {}, nullptr, 1000).ok());
  EXPECT_EQ(readFileBytes(path).value_or(""), video_);
  // An existing target is replaced and keeps its mode 0640, not the 0644 a new file gets.
  EXPECT_EQ(env_.files().permissions(path), 0640u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"v.mp4"});
}

TEST(DownloadToFile, VideoLargerThanTheBoundIsRefused) {
  auto fake = std::make_shared<FakeHttpTransport>();
  // The Content-Range total 1073741825 is one byte over 1024 MiB, so the download stops before any
  // append and the folder stays empty.
  fake->enqueue(FakeHttpTransport::response(206, "Partial Content", "Content-Range: bytes 0-999/1073741825",
                                            std::string(1000, 'v')));
  test::BasicTestEnvironment<FakeFileSystem> env;
  env.useTransport(fake);
  test::TempDir downloads;
  Status s = downloadToFile(env.env(), "http://media.example/v.mp4", downloads.file("v.mp4"), {}, nullptr, 1000);
  EXPECT_EQ(s.message(), "视频下载失败：视频文件超过 1024 MB，已停止下载");
  EXPECT_TRUE(env.files().appendSizes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(downloads.path()));
}

TEST_F(VideoLinkTest, ServerThatIgnoresRangesSendsItWhole) {
  media_.setTrouble(test::VideoServer::Trouble::IgnoreRanges);
  const std::string path = downloads_.file("v.mp4");
  // When the server ignores the range and sends the whole body, one request suffices and the file
  // is still complete.
  ASSERT_TRUE(downloadToFile(env_.env(), videoAddress(), path, {}, nullptr, 1000).ok());
  EXPECT_EQ(readFileBytes(path).value_or(""), video_);
  EXPECT_EQ(media_.videoRequests(), 1);
}

TEST_F(VideoLinkTest, AWholeFileAnswerGoesToDiskAsItArrives) {
  std::string video(3 << 20, '\0');
  // 3 MiB whose bytes vary with position and with each 4096-byte block, so a lost or repeated
  // piece would change the file.
  for (std::size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i * 7 + i / 4096);
  media_.setVideo(video);
  media_.setTrouble(test::VideoServer::Trouble::IgnoreRanges);
  const std::size_t kPiece = 64 * 1024;
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const std::string path = downloads_.file("v.mp4");
  Status s = downloadToFile(
      env_.env(), videoAddress(), path,
      [&](auto received, auto total) {
        progress.push_back({received, total});
      },
      nullptr, kPiece);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(readFileBytes(path).value_or(""), video);
  EXPECT_EQ(media_.videoRequests(), 1);
  // Memory held a piece (and what arrived with its last part) at a time, never the file.
  const std::vector<std::size_t> appends = env_.files().appendSizes();
  EXPECT_GT(appends.size(), 3u);
  // The single answer is written in more than three appends, each below kPiece plus 256 KiB, so
  // the file was never held whole.
  for (std::size_t n : appends) EXPECT_LT(n, kPiece + 256 * 1024);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{video.size(), video.size()}));
  // Without ranges the total is unknown, so every report but the last gives -1; the last gives the
  // full size twice.
  for (std::size_t i = 0; i + 1 < progress.size(); ++i) EXPECT_EQ(progress[i].second, -1) << i;
}

TEST_F(VideoLinkTest, FailedDownloadsLeaveNoFileAndKeepAnEarlierOne) {
  using Fault = FakeFileSystem::Fault;
  const std::string kFull = "：磁盘空间不足";
  struct Case {
    const char* name;
    test::VideoServer::Trouble trouble;
    std::optional<FakeFileSystem::Plan> writes;
    std::string message;  // its end
  } cases[] = {
      {"connection reset in a piece", test::VideoServer::Trouble::ResetInSecondPiece, std::nullopt,
       "视频下载失败：连接被服务器中断。请检查网络连接后重新下载，或重新解析链接。"},
      {"address gone", test::VideoServer::Trouble::NotFound, std::nullopt,
       "视频下载失败：服务器返回错误 404（页面不存在）。视频地址可能已失效，请重新解析链接后再下载。"},
      // Writes: the staging, then one append per piece, then the commit.
      {"folder not writable", test::VideoServer::Trouble::None, FakeFileSystem::Plan{Fault::PermissionDenied},
       "：没有写入权限"},
      {"disk full in the second piece", test::VideoServer::Trouble::None, FakeFileSystem::Plan{Fault::DiskFull, "", 2},
       kFull},
      {"disk full at the end", test::VideoServer::Trouble::None, FakeFileSystem::Plan{Fault::DiskFull, "", 4}, kFull},
  };
  // Each case runs twice, without and with an earlier file; with one, its old bytes must survive
  // the failure, and without, the folder must be empty.
  for (const bool earlier : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (earlier ? ", over an earlier file" : "");
      const std::string path = downloads_.file("v.mp4");
      // heal clears any fault plan left from the previous case before the earlier file is written.
      env_.files().heal();
      if (earlier) ASSERT_TRUE(writeFileAtomic(path, "old").ok());
      media_.setTrouble(c.trouble);
      // With 2500 bytes in 1000-byte pieces the writes counted from 0 are staging, three appends
      // and the commit, so 2 is the second append and 4 the commit.
      if (c.writes) env_.files().failWrites(*c.writes);
      Status s = downloadToFile(env_.env(), videoAddress(), path, {}, nullptr, 1000);
      ASSERT_FALSE(s.ok()) << name;
      // Only the end of the message is compared, as each case names just the reason.
      EXPECT_TRUE(s.message().size() >= c.message.size() &&
                  s.message().compare(s.message().size() - c.message.size(), c.message.size(), c.message) == 0)
          << name << ": " << s.message();
      EXPECT_EQ(leftovers(), earlier ? std::vector<std::string>{"v.mp4"} : std::vector<std::string>{}) << name;
      if (earlier) EXPECT_EQ(readFileBytes(path).value_or(""), "old") << name;
      env_.files().heal();
      // The target is removed after each case so the next one starts from an empty folder.
      ASSERT_TRUE(env_.files().remove(path).ok());
    }
  }
  // The plans above did hit the writes they meant to.
  EXPECT_EQ(env_.files().failedWrites(), 6);
}

TEST_F(VideoLinkTest, CancelledDownloadLeavesNoFile) {
  // The server stops answering from the second piece, so only the cancel can end the download.
  media_.setTrouble(test::VideoServer::Trouble::StallFromSecondPiece);
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread canceller;
  Status s = downloadToFile(
      env_.env(), videoAddress(), downloads_.file("v.mp4"),
      [&](auto, auto) {
        // While the video arrives, its pieces wait in a hidden file of the writer's own.
        const std::vector<std::string> partial = leftovers();
        EXPECT_EQ(partial.size(), 1u);
        if (partial.size() == 1) {
          // The staged file is hidden, named from the target with a .tmp suffix, and readable by
          // its owner only.
          EXPECT_EQ(partial[0].rfind(".v.mp4.tmp", 0), 0u) << partial[0];
          EXPECT_EQ(env_.files().permissions(downloads_.file(partial[0])), 0600u);
        }
        // The second piece never comes; the user gives up waiting.
        canceller = std::thread([&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          cancel = true;
        });
      },
      &cancel, 1000);
  canceller.join();
  EXPECT_EQ(s.message(), "下载已取消");
  // The cancel must end the wait within five seconds, and the staged file is removed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(leftovers().empty());
}

// A window's view of the video tool, recording what it was told; the save dialog answers with
// savePath.
struct RecordingVideoView : VideoLinkView {
  void setResolving(bool busy) override { resolvingStates.push_back(busy); }
  void showCover(const Bytes& image) override { covers.push_back(image); }
  void showMessage(const Text& text) override { messages.push_back(U(text)); }
  std::optional<std::string> chooseSavePath(const std::string& proposedName) override {
    proposedNames.push_back(proposedName);
    return savePath;
  }
  void downloadStarted() override { ++started; }
  void downloadProgress(std::int64_t received, std::int64_t) override { lastReceived = received; }
  void downloadFinished() override { ++finished; }

  std::vector<bool> resolvingStates;
  std::vector<Bytes> covers;
  std::vector<std::string> messages, proposedNames;
  // The save dialog's answer; left empty it acts as a cancelled dialog.
  std::optional<std::string> savePath;
  int started = 0, finished = 0;
  std::int64_t lastReceived = 0;
};

TEST(VideoLinkTool, WithoutAResolverNothingIsSent) {
  auto fake = std::make_shared<FakeHttpTransport>();
  test::ToolsEnvironment env;
  env.useTransport(fake);
  VideoLinkState state;
  RecordingVideoView view;
  test::PostedClosures window;
  VideoLinkTool tool(env.env(), state, view, window.poster());
  // Without a resolver resolve reports it at once, is not resolving afterwards and sends nothing
  // through the transport.
  tool.resolve(G("https://v.douyin.com/x/"));
  EXPECT_EQ(view.messages, std::vector<std::string>{"未配置视频解析服务"});
  EXPECT_FALSE(tool.resolving());
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(VideoLinkTest, DownloadBeforeAnyResolveDoesNothing) {
  VideoLinkState state;
  RecordingVideoView view;
  view.savePath = downloads_.file("v.mp4");
  test::PostedClosures window;
  VideoLinkTool tool(env_.env(), state, view, window.poster());
  // state is not resolved, so download neither opens the save dialog nor starts.
  tool.download();
  EXPECT_TRUE(view.proposedNames.empty());
  EXPECT_EQ(view.started, 0);
  EXPECT_TRUE(media_.server().requests().empty());
}

TEST_F(VideoLinkTest, ResolveThenDownloadWhereTheUserChose) {
  VideoLinkState state;
  RecordingVideoView view;
  test::PostedClosures window;
  {
    // The tool lives in its own scope and is destroyed before state is checked: the resolved
    // address stays in VideoLinkState.
    VideoLinkTool tool(env_.env(), state, view, window.poster());
    tool.resolve(G("https://v.douyin.com/iJxY12/"));
    ASSERT_TRUE(window.runUntil([&] { return !tool.resolving(); }));
    EXPECT_EQ(view.resolvingStates, (std::vector<bool>{true, false}));
    ASSERT_EQ(view.covers.size(), 1u);
    EXPECT_EQ(view.covers[0], "\x89PNG cover bytes");
  }
  EXPECT_TRUE(state.resolved);
  EXPECT_EQ(state.videoDownloadAddress, videoAddress());

  // The address outlives the window: a window opened later downloads it.
  view.savePath = downloads_.file("我的视频.mp4");
  VideoLinkTool reopened(env_.env(), state, view, window.poster());
  reopened.download();
  // The proposed name comes from the stored address, while the file goes to the path the dialog
  // answered.
  EXPECT_EQ(view.proposedNames, std::vector<std::string>{"v123.mp4"});
  EXPECT_EQ(view.started, 1);
  ASSERT_TRUE(window.runUntil([&] { return !reopened.downloading(); }));
  EXPECT_EQ(view.finished, 1);
  EXPECT_EQ(view.lastReceived, 2500);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(readFileBytes(downloads_.file("我的视频.mp4")).value_or(""), video_);
}

TEST_F(VideoLinkTest, NothingToDownloadAfterAnEmptyResolveOrACancelledDialog) {
  VideoLinkState state;
  state.resolved = true;
  state.videoDownloadAddress = videoAddress();
  RecordingVideoView view;  // the save dialog is cancelled
  test::PostedClosures window;
  VideoLinkTool tool(env_.env(), state, view, window.poster());
  // A stored address but a dialog that answers nothing: the name is proposed once and no download
  // starts.
  tool.download();
  EXPECT_EQ(view.proposedNames.size(), 1u);
  EXPECT_EQ(view.started, 0);

  media_.setAnswer("<html>链接无效</html>");
  tool.resolve("https://v.douyin.com/x/");
  ASSERT_TRUE(window.runUntil([&] { return !tool.resolving(); }));
  EXPECT_EQ(state.videoDownloadAddress, "");
  // A markerless answer clears the stored address and hands the view one empty cover.
  EXPECT_EQ(view.covers, std::vector<Bytes>{""});
  // The writer is told the link gave no video and what to paste, and 下载 says what to do first.
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].rfind("没有从这个链接解析出视频。请粘贴抖音 App 里", 0), 0u) << view.messages[0];
  // Download after that says to resolve first, without opening the dialog or requesting the video.
  tool.download();
  EXPECT_EQ(view.proposedNames.size(), 1u);
  EXPECT_EQ(media_.videoRequests(), 0);
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[1], "还没有可下载的视频。请先粘贴分享链接并点“解析”，解析成功后再下载。");
}

TEST_F(VideoLinkTest, CancelAndFailureFromTheWindow) {
  VideoLinkState state;
  state.resolved = true;
  state.videoDownloadAddress = videoAddress();
  RecordingVideoView view;
  view.savePath = downloads_.file("v.mp4");
  test::PostedClosures window;
  VideoLinkTool tool(env_.env(), state, view, window.poster());

  media_.setTrouble(test::VideoServer::Trouble::NotFound);
  tool.download();
  ASSERT_TRUE(window.runUntil([&] { return !tool.downloading(); }));
  EXPECT_EQ(view.messages,
            std::vector<std::string>{
                "视频下载失败：服务器返回错误 404（页面不存在）。视频地址可能已失效，请重新解析链接后再下载。"});
  // A 404 gives one message and still calls downloadFinished.
  EXPECT_EQ(view.finished, 1);

  media_.setTrouble(test::VideoServer::Trouble::StallFromSecondPiece);
  media_.setVideo(std::string(3 << 20, 'v'));  // more than one piece
  tool.download();
  while (media_.videoRequests() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  tool.cancelDownload();
  ASSERT_TRUE(window.runUntil([&] { return !tool.downloading(); }));
  EXPECT_EQ(view.finished, 2);
  // The cancel still calls downloadFinished but adds no message, and the staged file is removed.
  EXPECT_EQ(view.messages.size(), 1u);  // a cancel is no failure to report
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace mofa
