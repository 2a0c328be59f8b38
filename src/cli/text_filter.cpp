/*
 * Splits a one-text subcommand's arguments into operands, rejecting unknown options before "--"
 * and keeping "-" and everything after "--" as operands.
 */
#include "cli/text_filter.h"

namespace mofa::cli {

std::optional<std::vector<std::string>> textOperands(Context& ctx, const std::vector<std::string>& args, int& status) {
  std::vector<std::string> operands;
  bool onlyOperands = false;
  for (const std::string& a : args) {
    if (!onlyOperands && a == "--") {
      onlyOperands = true;
    } else if (!onlyOperands && a.size() > 1 && a[0] == '-') {
      status = usageError(ctx, "unknown option '" + a + "'");
      return std::nullopt;
    } else {
      operands.push_back(a);
    }
  }
  return operands;
}

}  // namespace mofa::cli
