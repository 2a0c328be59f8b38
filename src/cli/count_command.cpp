// mofa count: prints the text that 字数行数统计 shows in the status line for a whole document
// (its length in GBK bytes and its lines), followed by a line break. With several FILEs each
// count is headed by the file's name.
#include "cli/batch_runner.h"
#include "cli/cli.h"
#include "editor/text_transforms.h"

namespace mofa::cli {

int runCount(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto line = parseBatchCommandLine(ctx, args, status);
  if (!line) return status;
  BatchJob job;
  job.transform = [](const Text& text) { return documentCountText(text) + "\r\n"; };
  job.isReport = true;
  return runBatch(ctx, "count", line->operands, line->target, job);
}

}  // namespace mofa::cli
