// What the text subcommands (clean, replace, count) share: reading their operands and running
// a transformation over FILE or standard input.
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

// Reads FILE (standard input when empty), writes transform(text) to standard output the way
// the input came in, and returns the exit status (1 when FILE cannot be read).
template <class Transform>
int filterInput(Context& ctx, const std::string& file, Transform transform) {
  std::optional<Input> input = readInput(ctx, file);
  if (!input) return kExitError;
  writeOutput(ctx, *input, transform(input->text));
  return kExitOk;
}

}  // namespace mofa::cli
