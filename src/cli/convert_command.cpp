// mofa convert: 简繁转换 over whole files, byte for byte what the editor's command leaves in the
// document, with the batch rules of the other text commands (several FILEs, -o DIR,
// --in-place; see cli/batch_runner.h).
#include <atomic>
#include <memory>
#include <mutex>

#include "cli/batch_runner.h"
#include "cli/cli.h"
#include "editor/chinese_conversion.h"

namespace mofa::cli {

int runConvert(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto line = parseBatchCommandLine(ctx, args, status);
  if (!line) return status;
  const std::vector<std::string>& operands = line->operands;
  if (operands.empty()) return usageError(ctx, "convert needs a conversion: s2t|s2tw|s2twp|s2hk|t2s|tw2s|hk2s");
  const std::optional<ChineseConversion> conversion = parseChineseConversion(operands[0]);
  if (!conversion) return usageError(ctx, "unknown conversion '" + operands[0] + "'");
  // A converter that is missing fails every file alike: say so once, before any file is read
  // or written.
  if (ctx.env.chinese == nullptr) return fail(ctx, "简繁转换不可用。");
  ChineseConversionResult probe = ctx.env.chinese->convert(chineseConversionName(*conversion), "");
  if (!probe.ok) return fail(ctx, probe.error);

  // A conversion that fails after that (the library's own error) must not pass for a result:
  // the file keeps its text (in place it is then not written) and the run says why and exits 1.
  struct Failure {
    std::mutex mutex;
    std::string message;
  };
  auto failure = std::make_shared<Failure>();
  ChineseConverter* converter = ctx.env.chinese;
  const ChineseConversion c = *conversion;
  BatchJob job;
  job.transform = [converter, c, failure](const Text& text) {
    ChineseTextResult r = convertChineseText(converter, c, text);
    if (r.ok) return r.text;
    std::lock_guard lock(failure->mutex);
    if (failure->message.empty()) failure->message = r.error;
    return text;
  };
  const int result = runBatch(ctx, "convert", {operands.begin() + 1, operands.end()}, line->target, job);
  if (!failure->message.empty()) return fail(ctx, failure->message);
  return result;
}

}  // namespace mofa::cli
