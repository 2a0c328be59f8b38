// How the subcommands that read one FILE or standard input read their operands (the text
// commands that take many FILEs use the batch runner's parseBatchCommandLine).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace mofa::cli {

// The operands of a text subcommand. "--" ends the options and is dropped, so a TEXT that
// starts with "-" can be given after it; before it, any other argument starting with "-"
// (except "-" alone, standard input) is an unknown option: a usage error is printed and
// nullopt returned with the exit status in `status`.
std::optional<std::vector<std::string>> textOperands(Context& ctx, const std::vector<std::string>& args, int& status);

}  // namespace mofa::cli
