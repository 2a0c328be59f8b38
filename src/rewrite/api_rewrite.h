// The API rewrite (伪原创收费): the whole document goes through the translation API from
// Chinese into English and the English back into Chinese, two requests in all.
//
// runApiRewrite is the part that waits for the network (run it off the window's thread);
// what happens before it (the client's settings loaded, the built-in credentials stored where
// the file has none, FromContent set) and the applying of its outcome belong to the caller,
// on the thread that owns the editor and the panel (RewriteDriver does both).
//
// Unlike the free modes the API rewrite leaves OriginalText and RewrittenText alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "rewrite/translate_client.h"
#include "rewrite/translation_panel.h"
#include "text/text.h"

namespace mofa {

// The languages of the two requests, by position in the panel's lists: item 1 of FromLanguage
// to item 1 of ToLanguage (中文 to 英语), then item 2 of FromLanguage to item 0 of ToLanguage
// (英语 to 中文).
struct ApiRewriteLanguages {
  Text firstSource, firstTarget, secondSource, secondTarget;
};
ApiRewriteLanguages apiRewriteLanguages(const TranslationPanel& panel);

struct ApiRewriteOutcome {
  enum class Kind {
    Rewritten,            // rewritten holds the new document
    FirstRequestFailed,   // errorLines say why; the document stays
    SecondRequestFailed,  // errorLines say why; the document stays
    EmptyResult,          // the service gave nothing back; the document stays
    Cancelled,            // the user stopped it; the document stays
  };
  Kind kind = Kind::Cancelled;
  Text toContent;              // what ToContent holds afterwards: the English lines, then any error lines
  Text rewritten;              // the translated pairs' dst, each followed by CR LF
  Text errorLines;             // "错误代码: N（meaning）" CR LF "错误信息: M" for a failed request
  std::int64_t errorCode = 0;  // the failed request's code
  Text statusText;             // "伪原创成功N字" for a rewrite
};

// "错误代码: " code, its meaning in Chinese in full-width brackets when the code is known, CR LF
// "错误信息: " message.
Text apiErrorLines(const TranslateResult& result);
// The meaning of a translation API error code in Chinese (UTF-8), empty for an unknown one;
// -1 is the editor's own code for an exchange that failed or an answer it cannot read.
std::string apiErrorMeaning(std::int64_t code);
// The message box of a failed API rewrite (GBK): that it failed and the document stayed, the
// error lines, and what to do (check the network, the AppID and key in RegistrationKey.Json,
// the account, or try later).
Text apiFailureMessage(const ApiRewriteOutcome& outcome);
// "伪原创成功" + the byte length halved ("5", or "2.5" for an odd length) + "字".
Text apiSuccessText(size_t byteLength);

// The two requests and what follows from their answers. progress (when given) is called with
// 1 after the first request succeeded. May run on any thread; blocks for the requests.
ApiRewriteOutcome runApiRewrite(const TranslateClient& client, const Text& document,
                                const ApiRewriteLanguages& languages,
                                const std::function<void(int requestsDone)>& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

}  // namespace mofa
