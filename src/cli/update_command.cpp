// mofa update: the start-up update check from the command line. It asks the update server,
// leaves up.ini for the updater, starts the updater when it is beside the program, and prints
// the announcement the main window would show.
#include "cli/cli.h"

#include "platform/program_starter.h"
#include "update/update_check.h"

namespace mofa::cli {

int runUpdate(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usageError(ctx, "update takes no arguments");
  UpdateCheck::Options options = UpdateCheck::optionsFrom(ctx.env);
  if (options.serverBase.empty())
    return fail(ctx, "no update server is set (mofa config set endpoints update_server URL/)");
  SystemProgramStarter starter;
  UpdateCheck check(ctx.env, std::move(options), starter);
  std::optional<UpdateCheck::Result> result = check.check();
  if (!result) return fail(ctx, "the update check did not run");
  Input like;
  like.lineBreaks = LineBreakStyle::Lf;
  writeOutput(ctx, like, result->announcement + "\r\n");
  // The announcement is shown either way, but a check that could not leave up.ini for the
  // updater did not do its work, and a script must be able to tell.
  if (!result->saved) return fail(ctx, result->saved.message());
  return kExitOk;
}

}  // namespace mofa::cli
