// mofa keywords: long-tail keyword mining from the command line. Prints what the results box
// would list, one keyword a line, and saves the list as KEYWORD.TXT (GBK) in the program
// directory. --exact expands only the keyword itself, not each of its completions. A failed query
// is reported on standard error with exit status 1 and leaves KEYWORD.TXT as it was; so does a
// query that finds nothing, with exit status 0.
#include "cli/cli.h"
#include "tools/keyword_mining.h"

namespace mofa::cli {

int runKeywords(Context& ctx, const std::vector<std::string>& args) {
  bool exact = false, onlyOperands = false;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (!onlyOperands && a == "--") {
      onlyOperands = true;
    } else if (!onlyOperands && a == "--exact") {
      exact = true;
    } else if (!onlyOperands && a.size() > 1 && a[0] == '-') {
      return usageError(ctx, "unknown option '" + a + "'");
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 1) return usageError(ctx, "usage: mofa keywords [--exact] KEYWORD");
  const Text keyword = argumentText(ctx, operands[0]);
  if (keyword.empty()) return fail(ctx, "请输入关键词！");

  KeywordMiningHooks hooks;
  hooks.fuzzy = [exact] { return !exact; };
  const KeywordMining mining = mineKeywords(ctx.env, keyword, hooks);
  if (!mining.failure.empty()) return fail(ctx, gbkToUtf8(keywordFailureMessage(mining)));
  if (mining.listing.empty()) {
    ctx.err << "mofa: " << gbkToUtf8(noKeywordsMessage(keyword)) << "\n";
    return kExitOk;
  }
  Input like;
  like.lineBreaks = LineBreakStyle::Lf;
  writeOutput(ctx, like, mining.listing);
  Status saved = saveKeywordList(ctx.env, keyword, mining.listing);
  if (!saved) return fail(ctx, saved.message());
  return kExitOk;
}

}  // namespace mofa::cli
