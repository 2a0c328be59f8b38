// mofa convert: 简繁转换 over whole files, byte for byte what the editor's command leaves in the
// document, with the encoding rules of the other text commands.
#include "cli/cli.h"
#include "cli/text_filter.h"
#include "editor/chinese_conversion.h"

namespace mofa::cli {

int runConvert(Context& ctx, const std::vector<std::string>& args) {
  int status = kExitUsage;
  auto operands = textOperands(ctx, args, status);
  if (!operands) return status;
  if (operands->empty()) return usageError(ctx, "convert needs a conversion: s2t|s2tw|s2twp|s2hk|t2s|tw2s|hk2s");
  const std::optional<ChineseConversion> conversion = parseChineseConversion((*operands)[0]);
  if (!conversion) return usageError(ctx, "unknown conversion '" + (*operands)[0] + "'");
  std::vector<std::string> files(operands->begin() + 1, operands->end());
  if (files.empty()) files.emplace_back();  // standard input
  int result = kExitOk;
  for (const std::string& file : files) {
    std::optional<Input> input = readInput(ctx, file);
    if (!input) {
      result = kExitError;
      continue;
    }
    ChineseTextResult converted = convertChineseText(ctx.env.chinese, *conversion, input->text);
    // A converter that is missing fails every file alike: say so once.
    if (!converted.ok) return fail(ctx, converted.error);
    writeOutput(ctx, *input, converted.text);
  }
  return result;
}

}  // namespace mofa::cli
