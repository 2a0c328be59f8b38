// Runs the mofa command line in-process, as the command-line tests do: arguments as typed,
// standard input from a text, standard output and standard error collected.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "test_environment.h"

namespace mofa::test {

struct CliResult {
  int status;
  std::string out, err;
};

inline CliResult runCli(const Environment& env, const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = cli::run(env, args, in, out, err);
  return {status, out.str(), err.str()};
}

// In the environment the mofa command builds when run for real.
inline CliResult runCli(const std::vector<std::string>& args, const std::string& input = "") {
  return runCli(commandLineEnvironment(), args, input);
}

}  // namespace mofa::test
