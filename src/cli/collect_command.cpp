// mofa collect: article collection from the command line. Prints the text collected from the
// article at URL exactly as it would replace the document: CR LF line breaks, UTF-8 (raw GBK
// bytes with --gbk), nothing added. A page that cannot be fetched or holds no article is reported
// on standard error with exit status 1.
#include "cli/cli.h"
#include "tools/article_collection.h"

namespace mofa::cli {

int runCollect(Context& ctx, const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) return usageError(ctx, "usage: mofa collect URL");
  const CollectedArticle article = collectArticle(ctx.env, argumentText(ctx, args[0]));
  switch (article.outcome) {
    case CollectedArticle::Outcome::NotRecognised:
      return fail(ctx, gbkToUtf8(unrecognisedAddressMessage(ctx.env.settings())));
    case CollectedArticle::Outcome::Unsupported:
    case CollectedArticle::Outcome::FetchFailed:
    case CollectedArticle::Outcome::NoArticle:
      return fail(ctx, gbkToUtf8(article.message));
    case CollectedArticle::Outcome::Cancelled:
      return fail(ctx, "cancelled");
    case CollectedArticle::Outcome::Collected:
      break;
  }
  Input like;
  like.lineBreaks = LineBreakStyle::CrLf;
  writeOutput(ctx, like, article.text);
  return kExitOk;
}

}  // namespace mofa::cli
