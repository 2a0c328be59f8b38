// The originality check (原创度检测): how much of the article in the editor is already on the
// web. The article's non-ASCII text (its Chinese characters and punctuation) is cut into
// passages of a fixed number of characters; each passage is searched with Baidu web search,
// and a passage counts as found when its Han characters occur in the results section of the
// search page more often than the page's "更多关于" links. The score is the share of the
// checked passages that were not found, in percent.
//
// A passage whose search failed (no answer, an error page, a captcha page: anything without
// the results section) says "失败" and is left out of the score, so an unreachable search
// service never passes for originality. When no passage could be checked the score says so.
//
// The pieces, from the bottom up:
//   - the text filters and the passage cutting, pure functions;
//   - checkOriginality, the whole check run synchronously on the calling thread (the
//     command line calls it directly);
//   - OriginalityCheck, the logic of the check window: it runs checkOriginality on a worker
//     thread of its own and hands every report to the window's user-interface thread through
//     OriginalityView, which the Qt window implements and the tests fake.
//
// Texts are GBK. Search addresses are ASCII: the query travels as UTF-8 percent-escapes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/status.h"
#include "text/text.h"

namespace mofa {

// The passage length the window starts with, and the longest one accepted, in characters.
inline constexpr int kDefaultPassageLength = 16;
inline constexpr int kMaxPassageLength = 1000;

// Every character of text outside U+0020 to U+007F, in order: printable ASCII (markup
// included) goes, control characters (CR, LF, tab) and everything non-ASCII stay. A regular
// expression match over characters, so a double-byte character is kept or dropped whole.
Text keepNonAscii(std::string_view text);

// The Han characters of GB2312 in text (a byte pair B0-F7 followed by A1-FE), in order.
// Other double-byte characters are skipped whole; a last byte on its own is never examined.
Text keepGb2312Han(std::string_view text);

// The passages of a text that already went through keepNonAscii: consecutive pieces of
// 2 × lengthChars bytes (sixteen double-byte characters for the default length), the last one
// shorter, a last piece of a single byte left out. A cut never splits a character: where a
// cut would fall inside one, the passage ends before that character and the next one starts
// with it, so a control character kept in the text (a line break, a tab) does not shift the
// later cuts into the middle of a character. lengthChars must be at least 1.
std::vector<Text> cutPassages(std::string_view nonAscii, int lengthChars);

// Whether a passage holds any character to search for: line breaks, tabs, other control
// characters and the full-width space do not count. A passage without one is neither searched
// nor counted.
bool hasCharacterToCheck(std::string_view passage);

// The passage length typed into 编辑框3 (or given to the command line): a whole number from
// 1 to kMaxPassageLength, surrounding half-width spaces allowed; nullopt for anything else.
std::optional<int> parsePassageLength(std::string_view text);

// The query as it goes into a search address, the way a browser sends what is typed into a
// search box: its UTF-8 bytes percent-escaped (upper-case hex), except ASCII letters, digits
// and - _ . ! ~ * ' ( ). Non-ASCII and control characters are escaped, and so are the
// characters that would change the address's meaning ("&", "#", "+", "%", the space).
std::string escapeSearchQuery(std::string_view query);

// searchBase (the baidu_search endpoint: scheme, host, optional port and path prefix, no
// trailing "/") followed by "/s?wd=" and the escaped query.
std::string originalitySearchUrl(std::string_view searchBase, std::string_view query);

// What one search page says about one passage.
struct SearchVerdict {
  // False when the page has no results section (the markers "<div id="content_left">" and,
  // after it, "<div id="rs"><div class="tt">" are not both there): the passage was not checked.
  bool checked = false;
  // The match count: occurrences of the passage's Han characters in the non-ASCII text of the
  // half-width results section, less the page's "更多关于" (counted in the whole page, case
  // ignored). It can be negative; an empty passage occurs 0 times. Meaningful when checked.
  int count = 0;
  bool hit() const { return checked && count > 0; }
};
SearchVerdict judgeSearchPage(std::string_view page, std::string_view hanPassage);

// One row of the result list.
struct OriginalityRow {
  int number = 0;   // 序号: the row's position, from 1
  Text passage;     // 文章选段: the Han characters of the passage
  std::string url;  // 搜索路径: the search address used; empty until it is searched
  Text result;      // 对比结果: the match count as decimal text, "失败", empty until searched
};

// The counts behind the score.
struct OriginalityTally {
  int passages = 0;  // passages cut from the document
  int checked = 0;   // passages whose search page had a results section
  int hits = 0;      // checked passages found on the web
};

// The text of 标签5 for a finished check: "百度：N%" with N the largest whole number not above
// 100 − hits ÷ checked × 100 (computed exactly: 1 hit of 3 gives 66), "百度：检测失败" when
// passages were searched but none could be checked (originalityFailureMessage says more), "百度：无可检测内容" when
// there was no passage.
Text originalityScoreLabel(const OriginalityTally& tally);

// What the writer is told when no passage could be checked: what happened and what to do.
Text originalityFailureMessage();

// The row text of a failed search.
Text originalityFailedResult();

// The running count beside the score: "已检测 n / N" (n passages searched of N cut).
Text originalityProgressText(int searched, int total);

// The count once the check is over: "检测完成：已检测 N / N", or, after 停止,
// "已停止：已检测 n / N" (the score counts those n).
Text originalityEndText(int searched, int total, bool halted);

// Lets the check be stopped from another thread, also while it waits between requests.
class OriginalityStop {
 public:
  // Ends the check at once: the result of the request under way is not reported.
  void request();
  // Ends the check after the request under way, whose result is reported and counted (the
  // writer's 停止: what was searched is kept).
  void requestAfterCurrent();
  bool requested() const { return requested_.load(); }
  bool keepsCurrent() const { return keepCurrent_.load(); }
  // Waits up to milliseconds; returns early (true) when a stop is requested.
  bool waitFor(int milliseconds);

 private:
  std::atomic<bool> requested_{false};
  std::atomic<bool> keepCurrent_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// Where checkOriginality reports, on the thread that runs it.
class OriginalityProgress {
 public:
  virtual ~OriginalityProgress() = default;
  // The document was cut into total passages, before the first search.
  virtual void passagesCut(int /*total*/) {}
  // A passage was cut: row has its number and passage, before its search starts.
  virtual void passageFound(const OriginalityRow& row) = 0;
  // Its search is over: row has its address and result as well.
  virtual void passageSearched(const OriginalityRow& row) = 0;
};

struct OriginalityOptions {
  std::string searchBase;  // the baidu_search endpoint
  int intervalMs = 0;      // pause between two search requests
  // [endpoints] baidu_search and [originality] interval_ms (a negative pause means none).
  static OriginalityOptions from(const Environment& env);
};

// The whole check, on the calling thread: cuts the document's passages, searches them one
// after another through env's transport (httpObjectRequest: env's time-out and proxy), reports
// each passage as it goes and returns the counts. When stop is requested the check ends
// before the next passage (or during the pause before it) and reports nothing further, not
// even the result of the request that was under way, unless the stop keeps the current one
// (requestAfterCurrent): then that result is reported and counted. lengthChars must be at
// least 1.
OriginalityTally checkOriginality(const Environment& env, const OriginalityOptions& options, std::string_view document,
                                  int lengthChars, OriginalityProgress& progress, OriginalityStop* stop = nullptr);

// The list and the score as CSV for spreadsheet programs: UTF-8 with a byte-order mark, CR LF
// line ends, a header line "序号,文章选段,搜索路径,对比结果", one line per row, and the score
// label on the last line. Fields holding a comma, a quote or a line break are quoted.
std::string originalityCsv(const std::vector<OriginalityRow>& rows, const Text& scoreLabel);

// The check window as the logic sees it. Every member except postToUiThread is called on the
// user-interface thread only.
class OriginalityView {
 public:
  virtual ~OriginalityView() = default;
  virtual void clearRows() = 0;
  // Appends a row (搜索路径 and 对比结果 still empty).
  virtual void addRow(const OriginalityRow& row) = 0;
  // Fills 搜索路径 and 对比结果 of the row with row.number.
  virtual void setRowResult(const OriginalityRow& row) = 0;
  // The text of 标签5.
  virtual void setScore(const Text& label) = 0;
  virtual void setExportEnabled(bool enabled) = 0;
  // The running count ("已检测 n / N") and, when the check is over, how it ended.
  virtual void setProgress(const Text& /*text*/) {}
  // A check starts (true) or is over (false): the start button becomes 停止 and back.
  virtual void setRunning(bool /*running*/) {}
  virtual void showMessage(const Text& message) = 0;
  // Opens an address in the default web browser.
  virtual void openUrl(const std::string& url) = 0;
  // Runs task on the user-interface thread, after the tasks posted before it. Called from the
  // worker thread. Tasks still pending when the view is destroyed are dropped.
  virtual void postToUiThread(std::function<void()> task) = 0;
};

// The logic of OriginalityWindow. Lives on the user-interface thread; owns the worker thread
// of the running check, which it stops and joins when destroyed.
class OriginalityCheck {
 public:
  // env's services and view must outlive the check.
  OriginalityCheck(const Environment& env, OriginalityView& view);
  ~OriginalityCheck();
  OriginalityCheck(const OriginalityCheck&) = delete;
  OriginalityCheck& operator=(const OriginalityCheck&) = delete;

  enum class Start { Started, AlreadyRunning, InvalidLength };
  // The click of 按钮3 (startOriginalityCheck): with a check still running nothing happens
  // (AlreadyRunning); a passage length that parsePassageLength refuses shows
  // "请输入1到1000之间的检测字数" and starts nothing; otherwise the list is emptied and a
  // check of document starts on a worker thread. Rows reach the view as they are produced;
  // the score arrives when the last passage is done.
  Start start(const Text& document, std::string_view passageLengthText);
  bool running() const { return running_; }
  // 停止: the check ends after the request under way; the rows searched stay, the score counts
  // them and the count says it was stopped. Nothing when no check runs.
  void halt();
  bool halting() const { return halted_ && running_; }

  // The window is closing: the worker ends after its current request and nothing more reaches
  // the view. whenStopped runs on the user-interface thread once the worker has ended (at once
  // when no check runs). Does not block.
  void stopThen(std::function<void()> whenStopped);
  // Stops the worker and waits for it.
  void stop();

  // The double-click on the list (openSearchPath): opens the 搜索路径 of the row at index
  // (from 0) in the browser; nothing for -1 (no selected row) or a row not yet searched.
  void openSearchPath(int rowIndex);

  const std::vector<OriginalityRow>& rows() const { return rows_; }
  // The score of the last finished check; empty before one finished.
  const Text& scoreLabel() const { return score_; }
  // Writes originalityCsv of the rows and the score to path, atomically.
  Status exportCsv(FileSystem& files, const std::string& path) const;

 private:
  void onPassageFound(unsigned run, const OriginalityRow& row);
  void onPassageSearched(unsigned run, const OriginalityRow& row);
  void onPassagesCut(unsigned run, int total);
  void onFinished(unsigned run, const OriginalityTally& tally);

  Environment env_;
  OriginalityView& view_;
  std::vector<OriginalityRow> rows_;
  Text score_;
  bool running_ = false;
  bool stopping_ = false;
  bool halted_ = false;
  int total_ = 0;     // passages of the running check
  int searched_ = 0;  // of them searched so far
  unsigned run_ = 0;
  std::function<void()> whenStopped_;
  std::shared_ptr<OriginalityStop> stop_;
  // Tasks posted by the worker hold a weak reference: once the check is gone they do nothing.
  std::shared_ptr<OriginalityCheck*> self_;
  std::thread worker_;
};

}  // namespace mofa
