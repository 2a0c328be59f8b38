// mofa config: read and write mofa.ini in the program directory, so users can script their
// settings.
#include "cli/cli.h"

#include <iostream>

#include "platform/ini_store.h"
#include "platform/status.h"

namespace mofa::cli {

int runConfig(Context& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return usageError(ctx, "config needs get, set or unset");
  // mofa.ini may hold credentials, so it is written readable by its owner only.
  IniStore store(ctx.env.files, ctx.env.programFile("mofa.ini"), true);
  const std::string& verb = args[0];
  if (verb == "get") {
    std::vector<std::string> operands;
    std::string fallback;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--default") {
        if (i + 1 >= args.size()) return usageError(ctx, "--default needs a text");
        fallback = args[++i];
      } else {
        operands.push_back(args[i]);
      }
    }
    if (operands.size() != 2) return usageError(ctx, "usage: mofa config get SECTION KEY [--default TEXT]");
    ctx.out << store.read(operands[0], operands[1], fallback) << "\n";
    return kExitOk;
  }
  if (verb == "set") {
    if (args.size() != 4) return usageError(ctx, "usage: mofa config set SECTION KEY VALUE");
    if (!IniStore::canHold(args[1], args[2], args[3]))
      return fail(ctx, "cannot store [" + args[1] + "] " + args[2] +
                           ": a line break, or \"]\" in a section or \"=\" in a key, cannot be written to mofa.ini");
    // The store's message names the file and the reason (a full disk, a refused permission).
    if (Status written = store.write(args[1], args[2], args[3]); !written) return fail(ctx, written.message());
    return kExitOk;
  }
  if (verb == "unset") {
    if (args.size() != 2 && args.size() != 3) return usageError(ctx, "usage: mofa config unset SECTION [KEY]");
    Status written = args.size() == 3 ? store.removeKey(args[1], args[2]) : store.removeSection(args[1]);
    if (!written) return fail(ctx, written.message());
    return kExitOk;
  }
  return usageError(ctx, "unknown config action '" + verb + "'");
}

}  // namespace mofa::cli
