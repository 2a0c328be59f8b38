// The short-video link parser (抖音解析): a Douyin share link, or the share text around it, is
// sent to an outside link-resolving service ([endpoints] video_resolver, path "/dou.php"),
// whose HTML answer holds the cover picture's address and the video's download address at
// fixed markers. The window shows the cover; "下载" saves the video where the user chooses.
//
// Without a resolver setting nothing is sent and the window says "未配置视频解析服务".
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/status.h"
#include "text/text.h"
#include "tools/background_job.h"
#include "tools/url_reader.h"

namespace mofa {

// The request address for a share text: the resolver's base address, "/dou.php?url=", and the
// share text without its half-width spaces (at most 99 removed) as percent-encoded UTF-8, so
// that the "#" of a hashtag or an "&" in the text reaches the service instead of cutting the
// address short. Empty when no resolver is set.
std::string resolverAddress(const Environment& env, std::string_view shareText);

struct ResolvedVideo {
  Text coverAddress;  // empty when the answer has none
  Text videoAddress;  // empty when the answer has none
};

// The two addresses in the resolver's answer. The cover is the href of the anchor that follows
// a closing "</a>", a line feed and exactly 28 spaces, up to a quote and two line feeds; the
// video is the href of the first anchor whose address is directly followed by a download
// attribute.
ResolvedVideo parseResolverAnswer(std::string_view answer);

struct VideoResolution {
  bool configured = false;  // a resolver is set; otherwise nothing was sent
  bool cancelled = false;
  ResolvedVideo video;
  Bytes coverImage;  // the cover picture's bytes; empty when it could not be fetched
  // When the resolver could not be read or gave no video address: what happened and what to
  // do (GBK); empty after a resolve that found the video.
  Text failure;
};

// Resolves the share text and fetches the cover picture (bounded by kCoverImageBytes; the
// resolver's page by the page limit). Blocks; any thread. cancel (may be null) abandons the
// exchange in progress within about a second.
VideoResolution resolveVideoLink(const Environment& env, std::string_view shareText,
                                 const std::atomic<bool>* cancel = nullptr);

// The file name the save dialog proposes for a video address: the last part of its path
// (without query), made safe as a file name, with ".mp4" added when it has no extension;
// "抖音视频.mp4" when the path names no file. UTF-8.
std::string proposedVideoFileName(std::string_view videoAddress);

// What the resolver last found, kept for the whole run (the window may be closed and opened
// again and still download the last resolved video).
struct VideoLinkState {
  bool resolved = false;      // at least one resolve has finished
  Text videoDownloadAddress;  // the video address of the last resolve; empty when it found none
};

// The controls of the video window besides its address box.
class VideoLinkView {
 public:
  virtual ~VideoLinkView() = default;
  // 解析 and 下载 are busy (disabled) while a resolve runs.
  virtual void setResolving(bool busy) = 0;
  // The picture of 超级按钮1 from image file bytes; empty bytes: no picture.
  virtual void showCover(const Bytes& image) = 0;
  virtual void showMessage(const Text& text) = 0;
  // The save dialog, proposing a file name (UTF-8); the chosen path or nullopt when cancelled.
  virtual std::optional<std::string> chooseSavePath(const std::string& proposedName) = 0;
  // The progress dialog of a download: shown at the start, updated after each piece (total -1
  // while unknown), closed at the end. Its cancel button calls VideoLinkTool::cancelDownload.
  virtual void downloadStarted() = 0;
  virtual void downloadProgress(std::int64_t received, std::int64_t total) = 0;
  virtual void downloadFinished() = 0;
};

// The logic of the video window. Every member is called on the window's thread, and the view is
// called only there; the resolve and the download run on threads of their own.
class VideoLinkTool {
 public:
  // state outlives the window: it is the run's. env's services, view and state must outlive
  // the tool.
  VideoLinkTool(const Environment& env, VideoLinkState& state, VideoLinkView& view, PostToWindow post);
  ~VideoLinkTool() { stop(); }

  // 解析 (resolveVideoLink) with the text of 编辑框1.
  void resolve(const Text& shareText);
  // 下载 (downloadVideo): asks where to save the last resolved video and downloads it. Does
  // nothing before any resolve, after a resolve that found no video, or while a download runs.
  void download();
  // The progress dialog's cancel button.
  void cancelDownload();
  // The window closes: whatever runs is stopped, a download leaves no file.
  void stop();
  bool resolving() const { return resolving_; }
  bool downloading() const { return downloading_; }

 private:
  void finishResolve(unsigned generation, const VideoResolution& resolution);
  void finishDownload(unsigned generation, const Status& status, bool cancelled);

  Environment env_;
  VideoLinkState& state_;
  VideoLinkView& view_;
  PostToWindow post_;
  bool resolving_ = false, downloading_ = false;
  unsigned resolveGeneration_ = 0, downloadGeneration_ = 0;
  // last: stopped before the members they use go away
  BackgroundJob resolveJob_;
  BackgroundJob downloadJob_;
};

}  // namespace mofa
