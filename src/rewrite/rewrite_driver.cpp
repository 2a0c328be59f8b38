/*
 * Runs the free rewrite loop and drives every rewrite through a worker thread. A command
 * (startFree, rewriteByApi) sets busy_ on the window's thread and hands RewriteWorker a job
 * holding its own copies of the inputs. On the worker, runFreeRewrite cuts the document into CR LF
 * lines with lineSpans and sends each line there and back through the chosen translator, or
 * runApiRewrite makes its two requests; either reports to view_. The window then calls
 * finishFreeRewrite or finishApiRewrite, which clear busy_ and change the document and shared
 * state.
 */
#include "rewrite/rewrite_driver.h"

#include <cstdio>
#include <optional>

#include "rewrite/translation_cache.h"
#include "rewrite/translation_engines.h"
#include "text/encoding.h"

namespace mofa {
namespace {

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// Whether a line holds something a translator works on: a letter, a digit or a character
// beyond ASCII. A line of spaces or ASCII punctuation that comes back empty has lost nothing.
bool hasTranslatableText(std::string_view line) {
  // (c | 0x20) folds ASCII upper case onto lower case, so 'A' (0x41) becomes 'a' (0x61) and one
  // range test covers both; any byte from 0x80 up counts, so a multibyte character always
  // qualifies.
  for (unsigned char c : line)
    if (c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) return true;
  return false;
}

struct LineSpan {
  size_t begin, length;
};

// Example spans: "a\r\nb" gives {0,1},{3,1}; "a\r\n" gives only {0,1}; an empty document gives a
// single empty span {0,0}, so lineCount is never 0.
std::vector<LineSpan> lineSpans(std::string_view document) {
  std::vector<LineSpan> spans;
  size_t begin = 0;
  for (;;) {
    const size_t end = document.find("\r\n", begin);
    if (end == std::string_view::npos) {
      // Reached with begin equal to the size only for an empty document, since a final CR LF
      // already returned below.
      if (begin < document.size() || spans.empty()) spans.push_back({begin, document.size() - begin});
      return spans;
    }
    spans.push_back({begin, end - begin});
    begin = end + 2;
    if (begin == document.size()) return spans;  // a final CR LF ends the last line
  }
}

}  // namespace

Text rewriteProgressText(int line, int lineCount) {
  const double value = lineCount > 0 ? 100.0 * line / lineCount : 100.0;
  char number[32];
  std::snprintf(number, sizeof number, "%.2f", value);
  std::string n = number;
  while (!n.empty() && n.back() == '0') n.pop_back();
  if (!n.empty() && n.back() == '.') n.pop_back();
  static const Text kPrefix = utf8ToGbk("伪原创中....");
  return kPrefix + n + "%";
}

TextList rewriteLines(std::string_view document) {
  TextList lines;
  for (const LineSpan& s : lineSpans(document)) lines.emplace_back(document.substr(s.begin, s.length));
  return lines;
}

FreeRewriteResult runFreeRewrite(const Environment& env, FreeRewriteMode mode, const Text& document,
                                 const RewriteProgress& progress, const std::atomic<bool>* cancel) {
  FreeRewriteResult r;
  r.original = document;
  const std::vector<LineSpan> spans = lineSpans(document);
  r.lineCount = static_cast<int>(spans.size());
  // The cache exists only in mode One, and the lambda dereferences it only in that mode.
  std::optional<TranslationCache> cache;
  if (mode == FreeRewriteMode::One) cache.emplace(env);
  auto translate = [&](std::string_view text) {
    return mode == FreeRewriteMode::One ? translateLine(env, *cache, text, cancel) : icibaTranslate(env, text, cancel);
  };
  Text out;
  out.reserve(document.size() * 2);
  for (const LineSpan& s : spans) {
    if (cancelled(cancel)) break;
    // The status names the line about to start (linesDone + 1), while the count passed is the
    // lines already finished.
    if (progress) progress(r.linesDone, r.lineCount, rewriteProgressText(r.linesDone + 1, r.lineCount));
    const Text english = translate(std::string_view(document).substr(s.begin, s.length));
    const Text back = translate(english);
    // Checked again after both requests so that an answer cut short by cancelling is never written
    // into the result.
    if (cancelled(cancel)) break;  // the line in progress stays as it was
    const std::string_view line = std::string_view(document).substr(s.begin, s.length);
    // An empty line whose round trip is also empty takes the else branch and still yields an empty
    // line plus CR LF.
    if (back.empty() && !line.empty()) {
      // Every translator failed on this line: it keeps its own text, so a rewrite with the
      // network down never turns the article into empty lines.
      out += line;
      if (hasTranslatableText(line)) ++r.linesNotRewritten;
    } else {
      out += back;
    }
    out += "\r\n";
    ++r.linesDone;
  }
  // linesDone is below spans.size() here, so the index is valid; the untouched rest is copied byte
  // for byte with its own line breaks.
  if (r.linesDone < r.lineCount) {
    r.cancelled = true;
    out += document.substr(spans[static_cast<size_t>(r.linesDone)].begin);
  }
  r.rewritten = std::move(out);
  return r;
}

Text notRewrittenText(const FreeRewriteResult& result) {
  if (result.linesNotRewritten == 0) return {};
  return utf8ToGbk("伪原创未完成：有 ") + std::to_string(result.linesNotRewritten) +
         utf8ToGbk(" 行未能改写（翻译服务没有应答），这些行保持原文。请检查网络连接后重试。");
}

bool RewriteWorker::start(Job job) {
  if (running_) return false;
  // The previous thread must be joined before thread_ is assigned again, because assigning to a
  // joinable std::thread terminates the program.
  if (thread_.joinable()) thread_.join();  // the last job has ended
  cancel_ = false;
  running_ = true;
  thread_ = std::thread([this, job = std::move(job)] {
    job(cancel_);
    // running_ is cleared by the worker itself once the job returns, which is what lets the next
    // start succeed.
    running_ = false;
  });
  return true;
}

void RewriteWorker::stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

RewriteDriver::RewriteDriver(const Environment& env, EditorContext& ctx, RewriteView& view, StatusSetter setStatus)
    : env_(env), ctx_(ctx), view_(view), setStatus_(std::move(setStatus)) {
  if (!setStatus_) setStatus_ = [this](const Text& text) { ctx_.window.setStatus(text); };
}

RewriteDriver::~RewriteDriver() { stop(); }

void RewriteDriver::stop() {
  worker_.stop();
  // busy_ is cleared here because a stopped job's result is not applied by this driver, and
  // finishFreeRewrite or finishApiRewrite would otherwise be what resets it.
  busy_ = false;
}

bool RewriteDriver::rewriteFreeOne() { return startFree(FreeRewriteMode::One); }
bool RewriteDriver::rewriteFreeTwo() { return startFree(FreeRewriteMode::Two); }

bool RewriteDriver::startFree(FreeRewriteMode mode) {
  if (busy_) return false;
  Text document = ctx_.box.content();
  if (document.empty()) {
    ctx_.dialogs.message(utf8ToGbk("别闹，最少也得写点内容吧？"), utf8ToGbk("无内容"), MessageIcon::None,
                         MessageButtons::Ok);
    return false;
  }
  busy_ = true;
  // env and the document are captured by value, so the worker never reads ctx_ while the window
  // keeps editing.
  worker_.start([this, env = env_, mode, document = std::move(document)](const std::atomic<bool>& cancel) {
    FreeRewriteResult result = runFreeRewrite(
        env, mode, document,
        [this](int done, int total, const Text& status) { view_.rewriteProgress(done, total, status); }, &cancel);
    view_.freeRewriteFinished(result);
  });
  return true;
}

bool RewriteDriver::rewriteByApi(TranslateClient& client, TranslationPanel& panel) {
  if (busy_) return false;
  loadClientSettings(client, env_, panel);
  // Its failure boxes may appear; the rewrite goes on with whatever the settings hold.
  storeBuiltInCredentials(client, env_, ctx_.dialogs);
  panel.setAppIdText(client.appId());
  panel.setSecretKeyText(client.secretKey());
  Text document = ctx_.box.content();
  panel.setFromContent(document);
  const ApiRewriteLanguages languages = apiRewriteLanguages(panel);
  busy_ = true;
  // The job works on its own TranslateClient built from client, not on the window's instance.
  worker_.start([this, copy = TranslateClient(client), languages,
                 document = std::move(document)](const std::atomic<bool>& cancel) {
    // The API mode counts its two requests as the steps: 0 of 2 before the first.
    view_.rewriteProgress(0, 2, {});
    ApiRewriteOutcome outcome = runApiRewrite(
        copy, document, languages, [this](int done) { view_.rewriteProgress(done, 2, {}); }, &cancel);
    view_.apiRewriteFinished(outcome);
  });
  return true;
}

void RewriteDriver::showOriginalText() {
  if (!ctx_.state.originalText.empty()) ctx_.box.setContent(ctx_.state.originalText);
}

void RewriteDriver::showRewrittenText() {
  if (!ctx_.state.rewrittenText.empty()) ctx_.box.setContent(ctx_.state.rewrittenText);
}

void RewriteDriver::finishFreeRewrite(const FreeRewriteResult& result) {
  // busy_ is reset on the window's thread when the result is applied, not when the worker ends.
  busy_ = false;
  ctx_.state.originalText = result.original;
  ctx_.state.rewrittenText = result.rewritten;
  ctx_.box.setContent(result.rewritten);
  if (result.cancelled)
    setStatus_(utf8ToGbk("伪原创已取消：完成 ") + std::to_string(result.linesDone) + " / " +
               std::to_string(result.lineCount) + utf8ToGbk(" 行，其余保持原文"));
  else if (result.linesNotRewritten > 0)
    setStatus_(notRewrittenText(result));  // in place of the progress that reached 100 %
  // The warning box is shown even after a cancel, whose status line names the lines done instead.
  if (result.linesNotRewritten > 0)
    ctx_.dialogs.message(notRewrittenText(result), utf8ToGbk("伪原创"), MessageIcon::Exclamation, MessageButtons::Ok);
}

void RewriteDriver::finishApiRewrite(const ApiRewriteOutcome& outcome, TranslationPanel& panel) {
  busy_ = false;
  panel.setToContent(outcome.toContent);
  // Only Rewritten replaces the document; every other kind leaves it as it was.
  switch (outcome.kind) {
    case ApiRewriteOutcome::Kind::Rewritten:
      ctx_.box.setContent(outcome.rewritten);
      setStatus_(outcome.statusText);
      break;
    case ApiRewriteOutcome::Kind::FirstRequestFailed:
    case ApiRewriteOutcome::Kind::SecondRequestFailed:
      setStatus_(utf8ToGbk("伪原创失败，文档保持不变"));
      ctx_.dialogs.message(apiFailureMessage(outcome), utf8ToGbk("错误"), MessageIcon::Exclamation, MessageButtons::Ok);
      break;
    case ApiRewriteOutcome::Kind::EmptyResult:
      setStatus_(utf8ToGbk("伪原创失败，文档保持不变"));
      ctx_.dialogs.message(utf8ToGbk("伪原创可能存在异常，请去官方更新最新版本"), utf8ToGbk("错误"), MessageIcon::None,
                           MessageButtons::Ok);
      break;
    case ApiRewriteOutcome::Kind::Cancelled:
      setStatus_(utf8ToGbk("伪原创已取消"));
      break;
  }
}

}  // namespace mofa
