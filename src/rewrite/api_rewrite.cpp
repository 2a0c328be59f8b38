#include "rewrite/api_rewrite.h"

#include "text/encoding.h"

namespace mofa {
namespace {

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

}  // namespace

ApiRewriteLanguages apiRewriteLanguages(const TranslationPanel& panel) {
  return {panel.fromLanguage(1), panel.toLanguage(1), panel.fromLanguage(2), panel.toLanguage(0)};
}

Text apiErrorLines(const TranslateResult& result) {
  return utf8ToGbk("错误代码: ") + std::to_string(result.errorCode) + "\r\n" + utf8ToGbk("错误信息: ") +
         result.errorMessage;
}

Text apiSuccessText(size_t byteLength) {
  Text count = std::to_string(byteLength / 2);
  if (byteLength % 2) count += ".5";
  return utf8ToGbk("伪原创成功") + count + utf8ToGbk("字");
}

ApiRewriteOutcome runApiRewrite(const TranslateClient& client, const Text& document,
                                const ApiRewriteLanguages& languages, const std::function<void(int)>& progress,
                                const std::atomic<bool>* cancel) {
  ApiRewriteOutcome out;
  const TranslateResult first = client.translate(document, languages.firstSource, languages.firstTarget, cancel);
  if (cancelled(cancel)) return out;
  if (first.isError) {
    out.kind = ApiRewriteOutcome::Kind::FirstRequestFailed;
    out.errorLines = apiErrorLines(first);
    out.toContent = out.errorLines;
    return out;
  }
  for (const TranslatePair& p : first.pairs) out.toContent += p.dst + "\r\n";
  if (progress) progress(1);

  const TranslateResult second =
      client.translate(out.toContent, languages.secondSource, languages.secondTarget, cancel);
  if (cancelled(cancel)) return out;
  if (second.isError) {
    out.kind = ApiRewriteOutcome::Kind::SecondRequestFailed;
    out.errorLines = apiErrorLines(second);
    out.toContent += out.errorLines;
    return out;
  }
  for (const TranslatePair& p : second.pairs) out.rewritten += p.dst + "\r\n";
  if (out.rewritten.empty()) {
    out.kind = ApiRewriteOutcome::Kind::EmptyResult;
    return out;
  }
  out.kind = ApiRewriteOutcome::Kind::Rewritten;
  out.statusText = apiSuccessText(out.rewritten.size());
  return out;
}

}  // namespace mofa
