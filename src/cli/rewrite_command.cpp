// mofa rewrite: the rewriting commands of the 伪原创 menu for batch work, and the review of a
// rewrite.
//
//   mofa rewrite [--mode free1|free2|api] [FILE]
//     prints the rewritten document (what the editor would hold afterwards) on standard output
//     and the progress on standard error; free1 (the default) is 伪原创免费一, free2 伪原创免费二,
//     api 伪原创收费. An API error prints its two error lines on standard error and exits 1. A free
//     rewrite with lines the translators failed on keeps those lines' own text, says how many
//     on standard error and exits 1.
//   mofa rewrite --diff ORIGINAL REWRITTEN
//     prints the change share, then each changed passage as "-<TAB>LINE<TAB>TEXT" (a passage of
//     ORIGINAL the rewrite does not have) or "+<TAB>LINE<TAB>TEXT" (a passage it added), row by
//     row, LINE being the line number in its file.
#include <iostream>

#include "cli/cli.h"
#include "rewrite/api_rewrite.h"
#include "rewrite/rewrite_diff.h"
#include "rewrite/rewrite_driver.h"
#include "rewrite/translation_panel.h"

namespace mofa::cli {
namespace {

// The editor's message boxes, as lines on standard error.
class StderrDialogs : public Dialogs {
 public:
  explicit StderrDialogs(Context& ctx) : ctx_(ctx) {}
  MessageAnswer message(const Text& text, const Text&, MessageIcon, MessageButtons) override {
    ctx_.err << "mofa: " << printable(ctx_, text) << "\n";
    return MessageAnswer::Ok;
  }
  std::optional<Text> input(const Text&, const Text&, const Text&) override { return std::nullopt; }
  std::optional<std::string> openFile(const std::string&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const std::string&, const std::string&) override { return std::nullopt; }

 private:
  Context& ctx_;
};

std::string lines(const Context& ctx, const Text& text) { return printable(ctx, replace(text, "\r\n", "\n")); }

int runDiff(Context& ctx, const std::string& originalFile, const std::string& rewrittenFile) {
  std::optional<Input> original = readInput(ctx, originalFile);
  if (!original) return kExitError;
  std::optional<Input> rewritten = readInput(ctx, rewrittenFile);
  if (!rewritten) return kExitError;
  const RewriteComparison c = compareRewrite(original->text, rewritten->text);
  ctx.out << printable(ctx, changeShareText(c)) << "\n";
  for (const ComparisonRow& row : c.rows) {
    for (const auto* side : {&row.original, &row.rewritten}) {
      const char* mark = side == &row.original ? "-" : "+";
      for (const ComparedParagraph& p : *side)
        for (const ByteRange& r : p.changed)
          ctx.out << mark << "\t" << p.line << "\t"
                  << printable(ctx, p.text.substr(static_cast<size_t>(r.begin), static_cast<size_t>(r.length))) << "\n";
    }
  }
  ctx.out.flush();
  return kExitOk;
}

int runApi(Context& ctx, const Input& input) {
  TranslateClient client(ctx.env);
  MemoryTranslationPanel panel;
  StderrDialogs dialogs(ctx);
  loadClientSettings(client, ctx.env, panel);
  fillLanguageLists(client, panel);
  storeBuiltInCredentials(client, ctx.env, dialogs);
  const ApiRewriteOutcome outcome = runApiRewrite(client, input.text, apiRewriteLanguages(panel));
  switch (outcome.kind) {
    case ApiRewriteOutcome::Kind::Rewritten:
      writeOutput(ctx, input, outcome.rewritten);
      ctx.err << lines(ctx, outcome.statusText) << "\n";
      return kExitOk;
    case ApiRewriteOutcome::Kind::FirstRequestFailed:
    case ApiRewriteOutcome::Kind::SecondRequestFailed:
      ctx.err << lines(ctx, apiFailureMessage(outcome)) << "\n";
      return kExitError;
    default:
      return fail(ctx, lines(ctx, utf8ToGbk("伪原创可能存在异常，请去官方更新最新版本")));
  }
}

}  // namespace

int runRewrite(Context& ctx, const std::vector<std::string>& args) {
  std::string mode = "free1", file;
  std::vector<std::string> diffFiles;
  bool diff = false, onlyOperands = false;
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyOperands || a == "-" || a.empty() || a[0] != '-') {
      operands.push_back(a);
    } else if (a == "--") {
      onlyOperands = true;
    } else if (a == "--mode") {
      if (i + 1 >= args.size()) return usageError(ctx, "--mode needs free1, free2 or api");
      mode = args[++i];
    } else if (a.rfind("--mode=", 0) == 0) {
      mode = a.substr(7);
    } else if (a == "--diff") {
      diff = true;
    } else {
      return usageError(ctx, "unknown option '" + a + "'");
    }
  }
  if (diff) {
    if (operands.size() != 2) return usageError(ctx, "rewrite --diff needs ORIGINAL and REWRITTEN");
    return runDiff(ctx, operands[0], operands[1]);
  }
  if (mode != "free1" && mode != "free2" && mode != "api") return usageError(ctx, "unknown mode '" + mode + "'");
  if (operands.size() > 1) return usageError(ctx, "rewrite takes one FILE");
  if (!operands.empty()) file = operands[0];

  std::optional<Input> input = readInput(ctx, file);
  if (!input) return kExitError;
  if (input->text.empty()) return fail(ctx, printable(ctx, utf8ToGbk("别闹，最少也得写点内容吧？")));
  if (mode == "api") return runApi(ctx, *input);

  const FreeRewriteResult result =
      runFreeRewrite(ctx.env, mode == "free1" ? FreeRewriteMode::One : FreeRewriteMode::Two, input->text,
                     [&ctx](int, int, const Text& status) { ctx.err << printable(ctx, status) << "\n"; });
  writeOutput(ctx, *input, result.rewritten);
  // The output holds every line; a line the translators failed on holds its own text, and the
  // exit status says the rewrite is not whole.
  if (result.linesNotRewritten > 0) return fail(ctx, lines(ctx, notRewrittenText(result)));
  return kExitOk;
}

}  // namespace mofa::cli
