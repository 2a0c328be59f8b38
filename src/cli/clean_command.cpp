// mofa clean: the clean-up commands of the 编辑 and 工具 menus over a whole file, for batch
// work on articles pasted from the web. The output is byte for byte what the editor's command
// leaves in the document.
#include <string_view>

#include "cli/cli.h"
#include "cli/text_filter.h"
#include "editor/text_transforms.h"

namespace mofa::cli {

namespace {

struct CleanAction {
  std::string_view name;
  Text (*transform)(std::string_view);
};

// join-lines and the width conversions, which work on the selection in the editor, take the
// whole input here.
constexpr CleanAction kActions[] = {
    {"indent", indentFirstLines},  {"blank-lines", insertBlankLines},
    {"trim-lines", trimAllLines},  {"delete-blank-lines", deleteBlankLines},
    {"join-lines", joinLines},     {"to-halfwidth", toHalfWidth},
    {"to-fullwidth", toFullWidth},
};

}  // namespace

int runClean(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto operands = textOperands(ctx, args, status);
  if (!operands) return status;
  if (operands->empty()) return usageError(ctx, "clean needs an action");
  const std::string& action = (*operands)[0];
  if (action == "delete") {
    if (operands->size() < 2 || operands->size() > 3) return usageError(ctx, "usage: mofa clean delete TEXT [FILE]");
    const Text searched = argumentText(ctx, (*operands)[1]);
    const std::string file = operands->size() == 3 ? (*operands)[2] : std::string();
    return filterInput(ctx, file, [&](const Text& text) { return deleteAllOccurrences(text, searched); });
  }
  for (const CleanAction& a : kActions) {
    if (action != a.name) continue;
    if (operands->size() > 2) return usageError(ctx, "usage: mofa clean " + action + " [FILE]");
    const std::string file = operands->size() == 2 ? (*operands)[1] : std::string();
    return filterInput(ctx, file, a.transform);
  }
  return usageError(ctx, "unknown clean action '" + action + "'");
}

}  // namespace mofa::cli
