// mofa md5: the MD5 changer from the command line. Writes the changed copy beside FILE (its
// name with "_改" before the extension) and prints the old MD5, the new MD5 and the copy's path,
// one a line. FILE itself is never changed.
#include "cli/cli.h"
#include "tools/md5_changer.h"

namespace mofa::cli {

int runMd5(Context& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> operands;
  bool onlyOperands = false;
  for (const std::string& a : args) {
    if (!onlyOperands && a == "--") {
      onlyOperands = true;
    } else if (!onlyOperands && a.size() > 1 && a[0] == '-') {
      return usageError(ctx, "unknown option '" + a + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 1) return usageError(ctx, "usage: mofa md5 FILE");
  Md5ChangeResult result = changeFileMd5(ctx.env, operands[0]);
  if (!result.status) return fail(ctx, result.status.message());
  ctx.out << result.change.oldMd5 << "\n" << result.change.newMd5 << "\n" << result.change.copyPath << "\n";
  ctx.out.flush();
  return kExitOk;
}

}  // namespace mofa::cli
