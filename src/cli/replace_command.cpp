// mofa replace: the editor's 查找替换 over whole files. The first operand is what the user
// would type into the input box: the search text, a half-width space, the replacement.
#include "cli/batch_runner.h"
#include "cli/cli.h"
#include "editor/text_transforms.h"

namespace mofa::cli {

int runReplace(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto line = parseBatchCommandLine(ctx, args, status);
  if (!line) return status;
  const std::vector<std::string>& operands = line->operands;
  if (operands.empty()) return usageError(ctx, "usage: mofa replace \"FIND REPLACEMENT\" [FILE...]");
  const FindReplaceInput input = splitFindReplaceInput(argumentText(ctx, operands[0]));
  BatchJob job;
  job.transform = [input](const Text& text) { return findAndReplace(text, input); };
  return runBatch(ctx, "replace", {operands.begin() + 1, operands.end()}, line->target, job);
}

}  // namespace mofa::cli
