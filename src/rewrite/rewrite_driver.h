// The rewriting commands of the main window: the two free modes (伪原创免费一 through
// translateLine, 伪原创免费二 through icibaTranslate alone, both line by line, there and back),
// the API mode (伪原创收费), and the two views 显示原文 and 显示伪原创 of the text before and
// after the last free rewrite.
//
// A rewrite runs on a worker thread so the window stays responsive: RewriteDriver starts it on
// the window's thread, the worker reports progress and its result to a RewriteView from the
// worker thread, and the window hands the result back to the driver on its own thread
// (finishFreeRewrite, finishApiRewrite), which is where the document and the shared state
// change. Only one rewrite runs at a time. Cancelling abandons the requests in flight within
// about a second; the lines finished by then are kept, the rest stay as they were, and the
// document is replaced in one undoable step, so nothing is lost.
//
// runFreeRewrite and runApiRewrite are the parts that wait for the network; the command line
// calls them directly.
#pragma once

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "rewrite/api_rewrite.h"
#include "text/text.h"

namespace mofa {

enum class FreeRewriteMode {
  One,  // translateLine: cache, Google or Baidu, iciba as the fallback
  Two,  // icibaTranslate alone
};

// "伪原创中...." + line ÷ lineCount × 100 + "%", the fraction kept to two decimals at most
// ("伪原创中....25%", "伪原创中....66.67%").
Text rewriteProgressText(int line, int lineCount);

// The lines a free rewrite translates: the document split at CR LF. A CR LF at the very end
// ends the last line instead of starting an empty one, so rewriting a rewrite does not grow
// it by a blank line each time.
TextList rewriteLines(std::string_view document);

struct FreeRewriteResult {
  Text original;   // the document the rewrite started from (OriginalText)
  Text rewritten;  // what the editor holds afterwards (RewrittenText)
  int linesDone = 0;
  int lineCount = 0;
  bool cancelled = false;  // then rewritten is the lines done, followed by the rest as it was
  // Lines with text whose translations all failed (the service unreachable, refusing or
  // answering nothing): each keeps its own text in rewritten.
  int linesNotRewritten = 0;
};

// What the status line says after a rewrite that left lines as they were (GBK): how many, and
// what to do. Empty when every line was rewritten.
Text notRewrittenText(const FreeRewriteResult& result);

// Called before each line with the lines done so far, the line count and the status text.
using RewriteProgress = std::function<void(int linesDone, int lineCount, const Text& statusText)>;

// The free rewrite of document: every line translated there and back and followed by CR LF (a
// line whose translations all fail keeps its own text and is counted in linesNotRewritten). Mode One reads the
// translation cache once at the start and writes it back in batches. May run on any thread; blocks for the requests.
FreeRewriteResult runFreeRewrite(const Environment& env, FreeRewriteMode mode, const Text& document,
                                 const RewriteProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// One job on a thread of its own, with a flag that asks it to stop. The destructor (or stop())
// sets the flag and joins the thread.
class RewriteWorker {
 public:
  using Job = std::function<void(const std::atomic<bool>& cancel)>;

  RewriteWorker() = default;
  ~RewriteWorker() { stop(); }
  RewriteWorker(const RewriteWorker&) = delete;
  RewriteWorker& operator=(const RewriteWorker&) = delete;

  // Starts job; false (and nothing started) while a job still runs.
  bool start(Job job);
  // Asks the running job to stop; returns at once.
  void cancel() { cancel_ = true; }
  // Asks the running job to stop and waits for its thread.
  void stop();
  bool running() const { return running_; }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// What a rewrite reports. Every call comes from the worker thread: a window hands each over to
// its own thread and never touches a widget here.
class RewriteView {
 public:
  virtual ~RewriteView() = default;
  // Before each line (free modes: the status text to show; API mode: an empty text).
  virtual void rewriteProgress(int done, int total, const Text& statusText) = 0;
  // The end of a free rewrite; the window passes it to RewriteDriver::finishFreeRewrite.
  virtual void freeRewriteFinished(const FreeRewriteResult& result) = 0;
  // The end of an API rewrite; the window passes it to RewriteDriver::finishApiRewrite.
  virtual void apiRewriteFinished(const ApiRewriteOutcome& outcome) = 0;
};

class RewriteDriver {
 public:
  using StatusSetter = std::function<void(const Text&)>;

  // The driver works on ctx (the edit box, the dialogs and the shared state) and reports to
  // view; setStatus writes the status line (ctx.window.setStatus when not given). All must
  // outlive the driver; env's services must outlive it too.
  RewriteDriver(const Environment& env, EditorContext& ctx, RewriteView& view, StatusSetter setStatus = {});
  ~RewriteDriver();
  RewriteDriver(const RewriteDriver&) = delete;
  RewriteDriver& operator=(const RewriteDriver&) = delete;

  // The commands, on the window's thread. Each starts a rewrite and returns true, or returns
  // false when one is already running or (free modes) the document is empty, which shows
  // "别闹，最少也得写点内容吧？" titled "无内容".
  bool rewriteFreeOne();
  bool rewriteFreeTwo();
  // Loads the client's settings into the panel, stores the built-in credentials where the
  // settings file has none, puts the document into FromContent, and starts the two requests
  // with the panel's languages on a copy of client.
  bool rewriteByApi(TranslateClient& client, TranslationPanel& panel);
  // When OriginalText (RewrittenText) is not empty, the document becomes it; otherwise
  // nothing happens.
  void showOriginalText();
  void showRewrittenText();

  bool busy() const { return busy_; }
  // Asks the running rewrite to stop; its (partial) result still arrives through the view.
  void cancel() { worker_.cancel(); }
  // Stops the running rewrite and waits for it; its result is not applied. For a window that
  // closes.
  void stop();

  // Applies a finished rewrite, on the window's thread. Free: OriginalText and RewrittenText
  // are set and the document becomes the rewritten text (one undo step); lines that could not
  // be rewritten are counted in the status line and in a warning box. API: ToContent is
  // set; a rewrite replaces the document and shows "伪原创成功N字"; a failed request shows its
  // error lines (each known code with its meaning in Chinese, and what to check) in a message
  // box and clears the status line, an empty answer "伪原创可能存在异常，请去官方更新最新版本"
  // titled "错误", and in both cases the document stays as it was.
  void finishFreeRewrite(const FreeRewriteResult& result);
  void finishApiRewrite(const ApiRewriteOutcome& outcome, TranslationPanel& panel);

 private:
  bool startFree(FreeRewriteMode mode);

  Environment env_;
  EditorContext& ctx_;
  RewriteView& view_;
  StatusSetter setStatus_;
  bool busy_ = false;
  RewriteWorker worker_;  // last: stopped before the rest goes
};

}  // namespace mofa
