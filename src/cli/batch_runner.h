// The batch runner of the text commands (clean, replace, count and every command that turns
// one article into another): many FILEs in one process, spread over the machine's cores.
//
// A command parses its own leading operands (an action, a TEXT) and hands the runner the rest
// as FILEs, with a per-file job. With one FILE (or none: standard input) and no -o / --in-place
// the result goes to standard output and a failure ends the run, as for any command. Otherwise
// the files are worked on by several threads at once:
//   - to standard output (several FILEs): the results in the order of the command line;
//   - with -o DIR: each result written under DIR with the file's own name (DIR is created
//     when missing), in the bytes standard output would get (UTF-8 in the input's line-break
//     style, raw GBK under --gbk);
//   - with --in-place: each file saved as the editor saves it, in its own encoding and
//     line-break style, atomically; a file the result leaves unchanged is not written.
// A file that cannot be read or written is reported on standard error ("mofa: ...") and the
// rest are done; the run then exits 1. Messages and results come out in command-line order
// whatever order the threads finish in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace mofa::cli {

// Where the results of a batch go.
struct BatchTarget {
  std::string outputDirectory;  // -o DIR; empty: not given
  bool inPlace = false;         // --in-place
  bool writesFiles() const { return inPlace || !outputDirectory.empty(); }
};

// The operands of a text command with -o DIR (--output DIR, --output=DIR) and --in-place taken
// out, wherever they stand before "--". "--" ends the options and is dropped, so a TEXT that
// starts with "-" can be given after it; before it, any other argument starting with "-"
// (except "-" alone, standard input) is an unknown option. On a usage error it is printed and
// nullopt returned with the exit status in `status`.
struct BatchCommandLine {
  std::vector<std::string> operands;
  BatchTarget target;
};
std::optional<BatchCommandLine> parseBatchCommandLine(Context& ctx, const std::vector<std::string>& args, int& status);

// What the runner does with each file.
struct BatchJob {
  // The file's text (GBK, CR LF line breaks; raw bytes under --gbk) turned into the result.
  // Called from several threads at once: it must share nothing that it changes.
  std::function<Text(const Text&)> transform;
  // A report about the file (count) rather than a new version of it: it cannot be written in
  // place, and with several FILEs on standard output each report is headed by a line with the
  // file's name and a colon.
  bool isReport = false;
};

// Runs job over files (empty: standard input) into target and returns the exit status: 0 when
// every file was done, 1 when any failed, 2 for a usage error (standard input with -o or
// --in-place or among several FILEs, a report written in place) printed before any work.
// `command` names the command in usage messages ("clean").
int runBatch(Context& ctx, const std::string& command, const std::vector<std::string>& files, const BatchTarget& target,
             const BatchJob& job);

}  // namespace mofa::cli
