// mofa originality [--length N] [FILE]: the originality check of the check window, for batch
// work. One line per passage as its search ends, "序号\t文章选段\t搜索路径\t对比结果", then the
// score label's text. The search service is [endpoints] baidu_search, the pause between
// requests [originality] interval_ms.
#include "cli/cli.h"
#include "cli/text_filter.h"
#include "rewrite/originality_check.h"

namespace mofa::cli {
namespace {

// Prints each row as soon as its search is over, so a long article shows progress.
class PrintingProgress : public OriginalityProgress {
 public:
  PrintingProgress(Context& ctx, const Input& like) : ctx_(ctx), like_(like) {}
  void passageFound(const OriginalityRow&) override {}
  void passageSearched(const OriginalityRow& row) override {
    writeOutput(ctx_, like_,
                std::to_string(row.number) + "\t" + row.passage + "\t" + row.url + "\t" + row.result + "\r\n");
  }

 private:
  Context& ctx_;
  const Input& like_;
};

}  // namespace

int runOriginality(Context& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  std::string lengthText = std::to_string(kDefaultPassageLength);
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (args[i] == "--length") {
      if (i + 1 >= args.size()) return usageError(ctx, "usage: mofa originality [--length N] [FILE]");
      lengthText = args[++i];
    } else if (args[i].rfind("--length=", 0) == 0) {
      lengthText = args[i].substr(9);
    } else {
      rest.push_back(args[i]);
    }
  }
  int status = kExitUsage;
  std::optional<std::vector<std::string>> operands = textOperands(ctx, rest, status);
  if (!operands) return status;
  if (operands->size() > 1) return usageError(ctx, "usage: mofa originality [--length N] [FILE]");
  const std::optional<int> length = parsePassageLength(lengthText);
  if (!length) return usageError(ctx, "请输入1到1000之间的检测字数");

  std::optional<Input> input = readInput(ctx, operands->empty() ? std::string() : operands->front());
  if (!input) return kExitError;
  // The report is a text of lines: without line breaks of its own to follow, the input gets
  // the terminal's.
  if (!ctx.gbk && find(input->text, "\r\n") < 0) input->lineBreaks = LineBreakStyle::Lf;
  PrintingProgress progress(ctx, *input);
  const OriginalityTally tally =
      checkOriginality(ctx.env, OriginalityOptions::from(ctx.env), input->text, *length, progress);
  writeOutput(ctx, *input, originalityScoreLabel(tally) + "\r\n");
  if (tally.passages > 0 && tally.checked == 0) return fail(ctx, gbkToUtf8(originalityFailureMessage()));
  return kExitOk;
}

}  // namespace mofa::cli
