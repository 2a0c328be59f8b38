/*
 * Measures how much of a GBK article already appears in web search results. checkOriginality cuts
 * the article's non-ASCII text into passages, searches each one, judges each page with
 * judgeSearchPage and reports every row through OriginalityProgress. OriginalityCheck runs that
 * loop on a worker thread of its own. PostingProgress carries each report to the user-interface
 * thread as a task that holds the run number and a weak reference to the check, so a report from
 * an earlier run or for a destroyed check does nothing. OriginalityStop is the object both threads
 * share for stopping.
 */
#include "rewrite/originality_check.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "editor/text_transforms.h"
#include "net/simple_requests.h"
#include "text/csv_field.h"
#include "text/encoding.h"
#include "text/regex_object.h"

namespace mofa {
namespace {

// The markers of a Baidu results page, ASCII.
constexpr std::string_view kResultsStart = "<div id=\"content_left\">";
constexpr std::string_view kResultsEnd = "<div id=\"rs\"><div class=\"tt\">";

const Text& moreAboutMarker() {
  static const Text t = utf8ToGbk("更多关于");
  return t;
}

}  // namespace

bool hasCharacterToCheck(std::string_view passage) {
  for (size_t i = 0; i < passage.size();) {
    // Steps by whole GBK characters, so a control byte is only recognised where a character
    // starts. A passage of "\r\n" followed by a full-width space gives false.
    const size_t n = gbkCharLength(passage, i);
    const unsigned char c = static_cast<unsigned char>(passage[i]);
    // Line breaks, tabs and other control bytes are no text; nor is the full-width space.
    const bool blank = (n == 1 && (c < 0x20 || c == 0x7F)) || passage.substr(i, n) == "\xA1\xA1";
    if (!blank) return true;
    i += n;
  }
  return false;
}

Text keepNonAscii(std::string_view text) {
  // Runs of characters rather than single ones: joined, they are the same text, and a page of
  // many thousand characters gives a few hundred matches instead of one per character.
  RegexObject re;
  if (!re.execute("[^\\x20-\\x7f]+", text)) return {};
  Text out;
  const int n = re.matchCount();
  for (int i = 1; i <= n; ++i) out += re.matchText(i);
  return out;
}

Text keepGb2312Han(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i + 1 < text.size();) {
    const unsigned a = p[i], b = p[i + 1];
    if (a >= 0xB0 && a <= 0xF7 && b >= 0xA1 && b <= 0xFE) {
      out.push_back(static_cast<char>(a));
      out.push_back(static_cast<char>(b));
      i += 2;
    } else {
      // A pair of bytes, both at 0x80 or above, that is not a GB2312 Han character is skipped as
      // one character. Anything else moves on by a single byte.
      i += (a >= 0x80 && b >= 0x80) ? 2 : 1;
    }
  }
  return out;
}

std::vector<Text> cutPassages(std::string_view s, int lengthChars) {
  std::vector<Text> passages;
  // The width is in bytes: the default 16 characters gives 32, and a length below 1 is taken as 1.
  const size_t width = 2 * static_cast<size_t>(std::max(lengthChars, 1));
  const size_t n = s.size();
  size_t start = 0;  // always at a character boundary
  while (start + 1 < n) {
    const size_t limit = std::min(start + width, n);
    size_t end = start;
    // At width 4, a line break and two double-byte characters take 1 + 2 bytes, and the second
    // character would end at byte 5. The passage is therefore 3 bytes, and the next one starts
    // with that character.
    while (end < limit) {
      const size_t len = gbkCharLength(s, end);
      if (end + len > limit) break;  // the cut would fall inside this character
      end += len;
    }
    // A single character wider than the passage (a four-byte one at length 1) goes whole.
    if (end == start) end = std::min(start + gbkCharLength(s, start), n);
    passages.emplace_back(s.substr(start, end - start));
    start = end;
  }
  return passages;
}

std::optional<int> parsePassageLength(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars must consume the whole text, so "16a", "+16" and a number too large for int all
  // give nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxPassageLength) return std::nullopt;
  return value;
}

std::string escapeSearchQuery(std::string_view query) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "-_.!~*'()";
  const std::string utf8 = gbkToUtf8(query);
  std::string out;
  out.reserve(utf8.size() * 3);
  for (unsigned char c : utf8) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      kKept.find(static_cast<char>(c)) != std::string_view::npos;
    if (kept) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // Every other byte becomes three characters, which is why three times the size is reserved;
      // a space gives "%20".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string originalitySearchUrl(std::string_view searchBase, std::string_view query) {
  return std::string(searchBase) + "/s?wd=" + escapeSearchQuery(query);
}

SearchVerdict judgeSearchPage(std::string_view page, std::string_view hanPassage) {
  SearchVerdict v;
  // The page goes through the same toHalfWidth as the query in checkOriginality, so both sides are
  // compared in one form.
  const Text half = toHalfWidth(page);
  const int open = find(half, kResultsStart);
  if (open < 0) return v;
  const int sectionStart = open + static_cast<int>(kResultsStart.size());
  const int close = find(half, kResultsEnd, sectionStart);
  // If either marker is missing, checked stays false and the passage counts as failed, not as
  // original.
  if (close < 0) return v;
  const Text results = keepNonAscii(
      std::string_view(half).substr(static_cast<size_t>(sectionStart - 1), static_cast<size_t>(close - sectionStart)));
  v.checked = true;
  // The marker is counted in the whole unconverted page. With 3 occurrences and 1 marker the count
  // is 2, a hit; with 1 and 1 it is 0, not found.
  v.count = countOccurrences(results, hanPassage) - countOccurrences(page, moreAboutMarker());
  return v;
}

Text originalityScoreLabel(const OriginalityTally& tally) {
  static const Text prefix = utf8ToGbk("百度：");
  if (tally.passages == 0) return prefix + utf8ToGbk("无可检测内容");
  if (tally.checked == 0) return prefix + utf8ToGbk("检测失败");
  // Whole numbers only: 100 − 7 ÷ 25 × 100 in floating point comes out just under 72.
  const long long notFound = tally.checked - tally.hits;
  return prefix + std::to_string(100 * notFound / tally.checked) + "%";
}

Text originalityProgressText(int searched, int total) {
  return utf8ToGbk("已检测 ") + std::to_string(searched) + " / " + std::to_string(total);
}

Text originalityEndText(int searched, int total, bool halted) {
  return utf8ToGbk(halted ? "已停止：" : "检测完成：") + originalityProgressText(searched, total);
}

Text originalityFailureMessage() {
  return utf8ToGbk(
      "原创度检测失败：所有选段的搜索都没有返回可用的结果（网络不通、搜索服务暂时不可用，或要求输入验证码）。"
      "请检查网络连接，稍后再试；检测间隔（mofa.ini 的 [originality] interval_ms）设大一些可以减少验证码。");
}

Text originalityFailedResult() {
  static const Text t = utf8ToGbk("失败");
  return t;
}

void OriginalityStop::requestAfterCurrent() {
  // keepCurrent_ is set before request() sets requested_, so a worker that sees the stop also sees
  // that the current result is to be kept.
  keepCurrent_ = true;
  request();
}

void OriginalityStop::request() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that waitFor cannot test the flag and then start waiting after the
    // notification has already been sent.
    requested_ = true;
  }
  wake_.notify_all();
}

bool OriginalityStop::waitFor(int milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A negative wait counts as 0. The result comes from the predicate: true when a stop was
  // requested, false when the time ran out.
  return wake_.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)),
                        [this] { return requested_.load(); });
}

OriginalityOptions OriginalityOptions::from(const Environment& env) {
  OriginalityOptions o;
  o.searchBase = env.settings().endpoint("baidu_search");
  o.intervalMs = std::max(env.settings().getInt("originality", "interval_ms", 0), 0);
  return o;
}

OriginalityTally checkOriginality(const Environment& env, const OriginalityOptions& options, std::string_view document,
                                  int lengthChars, OriginalityProgress& progress, OriginalityStop* stop) {
  // stop may be null, as when called from the command line; the check then runs to the end.
  auto stopped = [stop] { return stop && stop->requested(); };
  OriginalityTally tally;
  const std::vector<Text> passages = cutPassages(keepNonAscii(document), lengthChars);
  progress.passagesCut(static_cast<int>(passages.size()));
  for (const Text& passage : passages) {
    if (stopped()) break;
    // Line breaks between paragraphs or after the last character are nothing to search for.
    if (!hasCharacterToCheck(passage)) continue;
    // The pause keeps a long article from being taken for a robot by the search service.
    if (tally.passages > 0 && options.intervalMs > 0) {
      // The pause comes only between searched passages, never before the first one. With a stop
      // object the pause can be cut short, and that passage is then not counted.
      if (!stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.intervalMs));
      else if (stop->waitFor(options.intervalMs))
        break;
    }
    ++tally.passages;
    const Text query = toHalfWidth(passage);
    OriginalityRow row;
    // Numbers follow the searched passages only, so they run without gaps even where blank
    // passages were skipped. OriginalityCheck uses them as row indexes.
    row.number = tally.passages;
    // The row keeps only the Han characters, which are both what the list shows and what
    // judgeSearchPage counts. The search itself uses the whole half-width passage.
    row.passage = keepGb2312Han(query);
    progress.passageFound(row);

    row.url = originalitySearchUrl(options.searchBase, query);
    const Text page = httpObjectRequest(env, row.url);
    // Because stopped() is true here, stop is not null. Without keepsCurrent the page is dropped:
    // it is not judged, counted or reported.
    if (stopped() && !stop->keepsCurrent()) break;
    const SearchVerdict verdict = judgeSearchPage(page, row.passage);
    if (verdict.checked) {
      ++tally.checked;
      if (verdict.hit()) ++tally.hits;
      row.result = std::to_string(verdict.count);
    } else {
      row.result = originalityFailedResult();
    }
    progress.passageSearched(row);
  }
  return tally;
}

std::string originalityCsv(const std::vector<OriginalityRow>& rows, const Text& scoreLabel) {
  std::string out = "\xEF\xBB\xBF";
  out += "序号,文章选段,搜索路径,对比结果\r\n";
  for (const OriginalityRow& r : rows) {
    out += std::to_string(r.number) + "," + csvField(gbkToUtf8(r.passage)) + "," + csvField(r.url) + "," +
           csvField(gbkToUtf8(r.result)) + "\r\n";
  }
  out += csvField(gbkToUtf8(scoreLabel)) + "\r\n";
  return out;
}

namespace {

// Hands the worker's reports to the user-interface thread, where the check takes them in.
class PostingProgress : public OriginalityProgress {
 public:
  // The member pointers are taken in OriginalityCheck::start, which may name the private handlers,
  // so this class can call those handlers through them.
  PostingProgress(OriginalityView& view, std::weak_ptr<OriginalityCheck*> check, unsigned run,
                  void (OriginalityCheck::*cut)(unsigned, int),
                  void (OriginalityCheck::*found)(unsigned, const OriginalityRow&),
                  void (OriginalityCheck::*searched)(unsigned, const OriginalityRow&))
      : view_(view), check_(std::move(check)), run_(run), cut_(cut), found_(found), searched_(searched) {}

  void passagesCut(int total) override {
    // The task copies what it needs instead of capturing this, because the progress object lives
    // on the worker's stack and may be gone when the task runs.
    view_.postToUiThread([check = check_, run = run_, cut = cut_, total] {
      if (auto self = check.lock()) ((*self)->*cut)(run, total);
    });
  }
  void passageFound(const OriginalityRow& row) override { post(found_, row); }
  void passageSearched(const OriginalityRow& row) override { post(searched_, row); }

 private:
  void post(void (OriginalityCheck::*member)(unsigned, const OriginalityRow&), const OriginalityRow& row) {
    // row is copied into the task because the worker goes on to fill in the same row after this
    // call returns.
    view_.postToUiThread([check = check_, run = run_, member, row] {
      if (auto self = check.lock()) ((*self)->*member)(run, row);
    });
  }

  OriginalityView& view_;
  std::weak_ptr<OriginalityCheck*> check_;
  unsigned run_;
  void (OriginalityCheck::*cut_)(unsigned, int);
  void (OriginalityCheck::*found_)(unsigned, const OriginalityRow&);
  void (OriginalityCheck::*searched_)(unsigned, const OriginalityRow&);
};

}  // namespace

OriginalityCheck::OriginalityCheck(const Environment& env, OriginalityView& view)
    : env_(env), view_(view), self_(std::make_shared<OriginalityCheck*>(this)) {}

// The worker is joined before self_ is reset; any tasks still queued afterwards find no check to
// lock.
OriginalityCheck::~OriginalityCheck() {
  stop();
  self_.reset();
}

OriginalityCheck::Start OriginalityCheck::start(const Text& document, std::string_view passageLengthText) {
  // One worker at a time: a second click while the list fills would mix two checks' rows.
  if (running_) return Start::AlreadyRunning;
  const std::optional<int> length = parsePassageLength(passageLengthText);
  if (!length) {
    view_.showMessage(utf8ToGbk("请输入1到1000之间的检测字数"));
    return Start::InvalidLength;
  }
  // The finished worker is joined first, because assigning a new thread to a joinable std::thread
  // would end the program.
  if (worker_.joinable()) worker_.join();  // the last check has reported its end already

  rows_.clear();
  view_.clearRows();
  view_.setExportEnabled(false);
  running_ = true;
  stopping_ = false;
  halted_ = false;
  total_ = searched_ = 0;
  view_.setProgress({});
  view_.setRunning(true);
  // Each run gets a new number. The handlers compare it with run_ and drop reports from an earlier
  // run that are still queued.
  const unsigned run = ++run_;
  // A new stop object is made for each run, so a stop from the previous run does not carry over.
  // The worker holds its own shared copy.
  stop_ = std::make_shared<OriginalityStop>();
  // env, the options and document are copied into the worker, and the options are read here on the
  // user-interface thread.
  worker_ = std::thread([this, env = env_, options = OriginalityOptions::from(env_), document, lengthChars = *length,
                         stop = stop_, check = std::weak_ptr<OriginalityCheck*>(self_), run] {
    PostingProgress progress(view_, check, run, &OriginalityCheck::onPassagesCut, &OriginalityCheck::onPassageFound,
                             &OriginalityCheck::onPassageSearched);
    const OriginalityTally tally = checkOriginality(env, options, document, lengthChars, progress, stop.get());
    // This is posted after every progress report of the worker, and tasks run in posting order, so
    // onFinished arrives after the last row.
    view_.postToUiThread([check, run, tally] {
      if (auto self = check.lock()) (*self)->onFinished(run, tally);
    });
  });
  return Start::Started;
}

void OriginalityCheck::onPassagesCut(unsigned run, int total) {
  if (run != run_ || stopping_) return;
  total_ = total;
  if (!halted_) view_.setProgress(originalityProgressText(searched_, total_));
}

void OriginalityCheck::onPassageFound(unsigned run, const OriginalityRow& row) {
  if (run != run_ || stopping_) return;
  rows_.push_back(row);
  view_.addRow(row);
}

void OriginalityCheck::onPassageSearched(unsigned run, const OriginalityRow& row) {
  // number indexes rows_ from 1, and onPassageFound appended that row earlier in the same run. A
  // number outside the list is ignored.
  if (run != run_ || stopping_ || row.number < 1 || static_cast<size_t>(row.number) > rows_.size()) return;
  rows_[static_cast<size_t>(row.number) - 1] = row;
  view_.setRowResult(row);
  ++searched_;
  if (!halted_) view_.setProgress(originalityProgressText(searched_, total_));
}

void OriginalityCheck::onFinished(unsigned run, const OriginalityTally& tally) {
  if (run != run_) return;
  running_ = false;
  if (stopping_) {
    if (auto then = std::move(whenStopped_)) then();
    return;
  }
  score_ = originalityScoreLabel(tally);
  view_.setScore(score_);
  view_.setProgress(originalityEndText(searched_, total_, halted_));
  view_.setRunning(false);
  view_.setExportEnabled(!rows_.empty());
  // The score label has room for "检测失败" only; what happened and what to do goes in a box.
  if (tally.passages > 0 && tally.checked == 0) view_.showMessage(originalityFailureMessage());
}

void OriginalityCheck::halt() {
  if (!running_ || stopping_ || halted_) return;
  halted_ = true;
  // The request under way finishes and is counted. halted_ keeps the stopping message on the
  // progress line and makes onFinished report the end as stopped.
  stop_->requestAfterCurrent();
  view_.setProgress(utf8ToGbk("正在停止：等这一段的搜索结束…"));
}

void OriginalityCheck::stopThen(std::function<void()> whenStopped) {
  if (!running_) {
    if (whenStopped) whenStopped();
    return;
  }
  stopping_ = true;
  whenStopped_ = std::move(whenStopped);
  // This is not the keep-current stop: the worker finishes the request under way but drops its
  // result, and onFinished later calls whenStopped.
  stop_->request();
}

void OriginalityCheck::stop() {
  if (stop_) stop_->request();
  // Blocks until the worker returns, which can take as long as the request under way.
  if (worker_.joinable()) worker_.join();
  if (running_) stopping_ = true;  // its last report, still on its way, changes nothing
  running_ = false;
}

void OriginalityCheck::openSearchPath(int rowIndex) {
  if (rowIndex < 0 || static_cast<size_t>(rowIndex) >= rows_.size()) return;
  const std::string& url = rows_[static_cast<size_t>(rowIndex)].url;
  // An empty url means the row's search has not run yet.
  if (!url.empty()) view_.openUrl(url);
}

Status OriginalityCheck::exportCsv(FileSystem& files, const std::string& path) const {
  return files.writeAtomic(path, originalityCsv(rows_, score_));
}

}  // namespace mofa
