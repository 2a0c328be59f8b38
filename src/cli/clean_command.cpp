// mofa clean: the clean-up commands of the 编辑 and 工具 menus over whole files, for batch
// work on articles pasted from the web. The output is byte for byte what the editor's command
// leaves in the document. Several actions, comma-separated, are applied in order, so one run
// does what a pipe of runs would.
#include <string_view>

#include "cli/batch_runner.h"
#include "cli/cli.h"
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

// "delete" in the list: every occurrence of the TEXT operand removed.
constexpr std::string_view kDelete = "delete";

}  // namespace

int runClean(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto line = parseBatchCommandLine(ctx, args, status);
  if (!line) return status;
  const std::vector<std::string>& operands = line->operands;
  if (operands.empty()) return usageError(ctx, "clean needs an action");

  // The actions, in order; nullptr stands for delete.
  std::vector<Text (*)(std::string_view)> steps;
  bool deletes = false;
  const std::string& list = operands[0];
  for (size_t from = 0;;) {
    const size_t comma = std::min(list.find(',', from), list.size());
    const std::string_view name = std::string_view(list).substr(from, comma - from);
    if (name == kDelete) {
      steps.push_back(nullptr);
      deletes = true;
    } else {
      const CleanAction* found = nullptr;
      for (const CleanAction& a : kActions)
        if (name == a.name) found = &a;
      if (!found) return usageError(ctx, "unknown clean action '" + std::string(name) + "'");
      steps.push_back(found->transform);
    }
    if (comma == list.size()) break;
    from = comma + 1;
  }

  size_t firstFile = 1;
  Text searched;
  if (deletes) {
    if (operands.size() < 2) return usageError(ctx, "usage: mofa clean delete TEXT [FILE...]");
    searched = argumentText(ctx, operands[1]);
    firstFile = 2;
  }
  BatchJob job;
  job.transform = [steps, searched](const Text& text) {
    Text t = text;
    for (auto step : steps) t = step ? step(t) : deleteAllOccurrences(t, searched);
    return t;
  };
  return runBatch(ctx, "clean", {operands.begin() + static_cast<std::ptrdiff_t>(firstFile), operands.end()},
                  line->target, job);
}

}  // namespace mofa::cli
