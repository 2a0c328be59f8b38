// mofa video: the short-video link parser from the command line. Prints the cover picture's
// address on the first line and the video's address on the second (an empty line when the
// resolver found none, with the reason on standard error and exit status 1); with --download PATH
// the video is saved to PATH piece by piece through a hidden file beside it, which takes the name
// PATH only once the whole video has arrived.
#include "cli/cli.h"
#include "tools/video_link.h"

namespace mofa::cli {

int runVideo(Context& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  std::optional<std::string> downloadPath;
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!onlyOperands && a == "--") {
      onlyOperands = true;
    } else if (!onlyOperands && a == "--download") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return usageError(ctx, "--download needs a file");
      downloadPath = args[++i];
    } else if (!onlyOperands && a.size() > 1 && a[0] == '-') {
      return usageError(ctx, "unknown option '" + a + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 1) return usageError(ctx, "usage: mofa video LINK [--download PATH]");
  if (ctx.env.settings().endpoint("video_resolver").empty())
    return fail(ctx, "未配置视频解析服务 (mofa config set endpoints video_resolver URL)");

  const VideoResolution resolution = resolveVideoLink(ctx.env, argumentText(ctx, operands[0]));
  ctx.out << printable(ctx, resolution.video.coverAddress) << "\n"
          << printable(ctx, resolution.video.videoAddress) << "\n";
  ctx.out.flush();
  // A resolver that could not be read, or gave no video, is a failure with or without a download.
  if (!resolution.failure.empty()) return fail(ctx, printable(ctx, resolution.failure));
  if (!downloadPath) return kExitOk;
  Status saved = downloadToFile(ctx.env, resolution.video.videoAddress, *downloadPath, {}, nullptr);
  if (!saved) return fail(ctx, saved.message());
  return kExitOk;
}

}  // namespace mofa::cli
