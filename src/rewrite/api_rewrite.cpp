/*
 * Runs the two-request translation round trip and turns its answers into the texts the editor
 * shows: error lines, a failure message with advice, and a success count. runApiRewrite joins the
 * first answer's dst lines into toContent, sends that text as the second request, and joins the
 * second answer into rewritten. After each request it returns early on cancellation, leaving kind
 * at its default Cancelled, or on an error code. Chinese literals pass through utf8ToGbk so every
 * piece of the result is GBK.
 */
#include "rewrite/api_rewrite.h"

#include "text/encoding.h"

namespace mofa {
namespace {

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

}  // namespace

ApiRewriteLanguages apiRewriteLanguages(const TranslationPanel& panel) {
  return {panel.fromLanguage(1), panel.toLanguage(1), panel.fromLanguage(2), panel.toLanguage(0)};
}

std::string apiErrorMeaning(std::int64_t code) {
  switch (code) {
    case -1:
      return "无法连接翻译接口，或它的应答无法识别";
    case 52001:
      return "请求超时";
    case 52002:
      return "翻译接口系统错误";
    case 52003:
      return "未授权用户，AppID 不正确或服务未开通";
    case 54000:
      return "必填参数为空";
    case 54001:
      return "签名错误，密钥不正确";
    case 54003:
      return "访问频率受限";
    case 54004:
      return "账户余额不足";
    case 54005:
      return "长文本请求过于频繁";
    case 58000:
      return "客户端 IP 不在允许范围内";
    case 58001:
      return "不支持该语言方向";
    case 58002:
      return "翻译服务已关闭";
    case 90107:
      return "认证未通过或未生效";
    default:
      return {};
  }
}

// For an unknown code such as 12345 the bracketed meaning is left out; the message is appended
// without conversion.
Text apiErrorLines(const TranslateResult& result) {
  const std::string meaning = apiErrorMeaning(result.errorCode);
  return utf8ToGbk("错误代码: ") + std::to_string(result.errorCode) +
         (meaning.empty() ? Text() : utf8ToGbk("（" + meaning + "）")) + "\r\n" + utf8ToGbk("错误信息: ") +
         result.errorMessage;
}

Text apiFailureMessage(const ApiRewriteOutcome& outcome) {
  // This general advice stays for any code not listed below, including 0.
  const char* advice = "请检查 RegistrationKey.Json 中的 AppID 和密钥，或稍后再试。";
  switch (outcome.errorCode) {
    case -1:
      advice = "请检查网络连接后重试。";
      break;
    case 52003:
    case 54001:
    case 58000:
    case 90107:
      advice = "请检查 RegistrationKey.Json 中的 AppID 和密钥是否正确，以及翻译服务是否已开通。";
      break;
    case 52001:
    case 52002:
    case 54003:
    case 54005:
      advice = "请稍后再试。";
      break;
    case 54004:
      advice = "请为翻译接口账户充值后再试。";
      break;
    case 58001:
      advice = "请在翻译面板中换一种语言。";
      break;
    default:
      break;
  }
  return utf8ToGbk("伪原创收费失败，文档保持不变。") + "\r\n" + outcome.errorLines + "\r\n" + utf8ToGbk(advice);
}

Text apiSuccessText(size_t byteLength) {
  // The byte length is halved as two-byte characters: 11 bytes gives "5" and then ".5", so
  // "伪原创成功5.5字".
  Text count = std::to_string(byteLength / 2);
  if (byteLength % 2) count += ".5";
  return utf8ToGbk("伪原创成功") + count + utf8ToGbk("字");
}

ApiRewriteOutcome runApiRewrite(const TranslateClient& client, const Text& document,
                                const ApiRewriteLanguages& languages, const std::function<void(int)>& progress,
                                const std::atomic<bool>* cancel) {
  ApiRewriteOutcome out;
  const TranslateResult first = client.translate(document, languages.firstSource, languages.firstTarget, cancel);
  // Checked after the request returns, so a cancel discards an answer that has already arrived.
  if (cancelled(cancel)) return out;
  if (first.isError) {
    out.kind = ApiRewriteOutcome::Kind::FirstRequestFailed;
    out.errorCode = first.errorCode;
    out.errorLines = apiErrorLines(first);
    // After a failed first request, ToContent shows only the error lines.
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
    out.errorCode = second.errorCode;
    out.errorLines = apiErrorLines(second);
    // After a failed second request, the English lines stay and the error lines follow them.
    out.toContent += out.errorLines;
    return out;
  }
  for (const TranslatePair& p : second.pairs) out.rewritten += p.dst + "\r\n";
  // This is empty only when the second answer had no pairs, since each pair adds at least CR LF.
  if (out.rewritten.empty()) {
    out.kind = ApiRewriteOutcome::Kind::EmptyResult;
    return out;
  }
  out.kind = ApiRewriteOutcome::Kind::Rewritten;
  out.statusText = apiSuccessText(out.rewritten.size());
  return out;
}

}  // namespace mofa
