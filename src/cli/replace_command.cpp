// mofa replace: the editor's 查找替换 over a whole file. The one argument is what the user
// would type into the input box: the search text, a half-width space, the replacement.
#include "cli/cli.h"
#include "cli/text_filter.h"
#include "editor/text_transforms.h"

namespace mofa::cli {

int runReplace(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto operands = textOperands(ctx, args, status);
  if (!operands) return status;
  if (operands->empty() || operands->size() > 2)
    return usageError(ctx, "usage: mofa replace \"FIND REPLACEMENT\" [FILE]");
  const FindReplaceInput input = splitFindReplaceInput(argumentText(ctx, (*operands)[0]));
  const std::string file = operands->size() == 2 ? (*operands)[1] : std::string();
  return filterInput(ctx, file, [&](const Text& text) { return findAndReplace(text, input); });
}

}  // namespace mofa::cli
