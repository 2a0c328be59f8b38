#include "tools/video_link.h"

#include <algorithm>

#include "net/fetch_limits.h"
#include "net/http_support.h"
#include "net/simple_requests.h"
#include "text/encoding.h"
#include "tools/file_names.h"

namespace mofa {
namespace {

constexpr std::string_view kAnchor = "<a target=\"_blank\" rel=\"noreferrer\" href=\"";
constexpr std::string_view kDownloadAttribute = "\" download=\"";

}  // namespace

std::string resolverAddress(const Environment& env, std::string_view shareText) {
  const std::string base = env.settings().endpoint("video_resolver");
  if (base.empty()) return {};
  const Text link = replaceMany(shareText, 99, 1, true, {{" ", ""}});
  return base + "/dou.php?url=" + urlEncode(link, true, true);
}

ResolvedVideo parseResolverAnswer(std::string_view answer) {
  ResolvedVideo v;
  static const Text kCoverLeft = "</a>\n" + std::string(28, ' ') + std::string(kAnchor);
  v.coverAddress = textBetween(answer, kCoverLeft, "\"\n\n");
  // The first anchor whose address ends right at a download attribute; an anchor without one
  // (the cover's) is passed over instead of running on into the next anchor.
  for (int at = find(answer, kAnchor); at > 0; at = find(answer, kAnchor, at + 1)) {
    const int valueStart = at + static_cast<int>(kAnchor.size());
    const int quote = find(answer, "\"", valueStart);
    if (quote < 0) break;
    if (answer.substr(static_cast<size_t>(quote - 1), kDownloadAttribute.size()) == kDownloadAttribute) {
      v.videoAddress = mid(answer, valueStart, quote - valueStart);
      break;
    }
  }
  return v;
}

VideoResolution resolveVideoLink(const Environment& env, std::string_view shareText, const std::atomic<bool>* cancel) {
  VideoResolution r;
  const std::string address = resolverAddress(env, shareText);
  if (address.empty()) return r;
  r.configured = true;
  auto cancelled = [&] { return cancel && cancel->load(); };

  WininetRequestArgs args;
  args.cancel = cancel;
  Bytes page = wininetRequest(env, address, args);
  page.resize(page.find('\0') == std::string::npos ? page.size() : page.find('\0'));  // taken as a text
  if (cancelled()) {
    r.cancelled = true;
    return r;
  }
  r.video = parseResolverAnswer(page);
  if (!r.video.coverAddress.empty()) r.coverImage = readUrlBytes(env, r.video.coverAddress, cancel, kCoverImageBytes);
  r.cancelled = cancelled();
  if (!args.failureReason.empty()) {
    r.failure = utf8ToGbk("视频链接解析失败：" + args.failureReason + "。请检查网络连接后重新解析。");
  } else if (args.status < 200 || args.status > 299) {
    r.failure = utf8ToGbk("视频链接解析失败：解析服务" + httpStatusReason(args.status) +
                          "。请稍后再试，或检查 mofa.ini 中 [endpoints] video_resolver 的地址。");
  } else if (r.video.videoAddress.empty()) {
    r.failure = utf8ToGbk(
        "没有从这个链接解析出视频。请粘贴抖音 App 里“分享 → 复制链接”得到的完整分享文字或 "
        "https://v.douyin.com/... 短链接后重新解析。");
  }
  return r;
}

std::string proposedVideoFileName(std::string_view videoAddress) {
  std::string_view path = videoAddress;
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // A name that starts with dots would be a hidden file the writer never finds.
  name.remove_prefix(std::min(name.find_first_not_of('.'), name.size()));
  Text safe = safeFileName(name);
  if (safe.empty()) return "抖音视频.mp4";
  if (safe.find('.') == Text::npos) safe += ".mp4";
  return gbkToUtf8(safe);
}

VideoLinkTool::VideoLinkTool(const Environment& env, VideoLinkState& state, VideoLinkView& view, PostToWindow post)
    : env_(env), state_(state), view_(view), post_(std::move(post)) {}

void VideoLinkTool::resolve(const Text& shareText) {
  if (resolving_) return;
  if (env_.settings().endpoint("video_resolver").empty()) {
    view_.showMessage(utf8ToGbk("未配置视频解析服务"));
    return;
  }
  resolving_ = true;
  view_.setResolving(true);
  const unsigned generation = ++resolveGeneration_;
  resolveJob_.start([this, generation, shareText](const std::atomic<bool>& stop) {
    VideoResolution resolution = resolveVideoLink(env_, shareText, &stop);
    if (resolution.cancelled) return;
    post_([this, generation, resolution = std::move(resolution)] { finishResolve(generation, resolution); });
  });
}

void VideoLinkTool::finishResolve(unsigned generation, const VideoResolution& resolution) {
  if (generation != resolveGeneration_) return;
  resolving_ = false;
  view_.setResolving(false);
  state_.resolved = true;
  state_.videoDownloadAddress = resolution.video.videoAddress;
  view_.showCover(resolution.coverImage);
  if (!resolution.failure.empty()) view_.showMessage(resolution.failure);
}

void VideoLinkTool::download() {
  if (downloading_ || resolving_) return;
  if (!state_.resolved || state_.videoDownloadAddress.empty()) {
    view_.showMessage(utf8ToGbk("还没有可下载的视频。请先粘贴分享链接并点“解析”，解析成功后再下载。"));
    return;
  }
  const Text address = state_.videoDownloadAddress;
  std::optional<std::string> path = view_.chooseSavePath(proposedVideoFileName(address));
  if (!path || path->empty()) return;
  downloading_ = true;
  view_.downloadStarted();
  const unsigned generation = ++downloadGeneration_;
  downloadJob_.start([this, generation, address, path = *path](const std::atomic<bool>& stop) {
    auto progress = [this, generation](std::int64_t received, std::int64_t total) {
      post_([this, generation, received, total] {
        if (generation == downloadGeneration_ && downloading_) view_.downloadProgress(received, total);
      });
    };
    Status status = downloadToFile(env_, address, path, progress, &stop);
    const bool cancelled = stop.load();
    post_([this, generation, status, cancelled] { finishDownload(generation, status, cancelled); });
  });
}

void VideoLinkTool::finishDownload(unsigned generation, const Status& status, bool cancelled) {
  if (generation != downloadGeneration_) return;
  downloading_ = false;
  view_.downloadFinished();
  if (cancelled) return;
  if (!status) view_.showMessage(utf8ToGbk(status.message()));
}

void VideoLinkTool::cancelDownload() { downloadJob_.requestStop(); }

void VideoLinkTool::stop() {
  ++resolveGeneration_;
  ++downloadGeneration_;
  resolving_ = downloading_ = false;
  resolveJob_.stop();
  downloadJob_.stop();
}

}  // namespace mofa
