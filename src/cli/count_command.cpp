// mofa count: prints the text that 字数行数统计 shows in the status line for a whole document
// (its length in GBK bytes and its lines), followed by a line break.
#include "cli/cli.h"
#include "cli/text_filter.h"
#include "editor/text_transforms.h"

namespace mofa::cli {

int runCount(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto operands = textOperands(ctx, args, status);
  if (!operands) return status;
  if (operands->size() > 1) return usageError(ctx, "usage: mofa count [FILE]");
  const std::string file = operands->empty() ? std::string() : (*operands)[0];
  return filterInput(ctx, file, [](const Text& text) { return documentCountText(text) + "\r\n"; });
}

}  // namespace mofa::cli
