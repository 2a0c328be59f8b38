/*
 * Drives the 本地查重 window from its button presses to its results. startOrStop checks the folders
 * and the document's length, clears the view and starts a BackgroundJob. That job loads the shared
 * index once, updates it from the folders with progress, saves it when changed, queries it and
 * cuts out each row's longest passage. finish then runs on the window's thread through
 * PostToWindow. A generation counter, raised by each start and by stop, makes late posts from an
 * older job do nothing, and rows_, longestTexts_ and checkedDocument_ keep the last finished
 * result for markRow and exportCsv.
 */
#include "tools/local_duplicate_check.h"

#include <chrono>
#include <cstdio>

#include "text/csv_field.h"
#include "text/encoding.h"

namespace mofa {

Text similarProblemText(const SimilarProblem& problem) {
  switch (problem.kind) {
    case SimilarProblem::Kind::UnreadableFolder:
      return utf8ToGbk("无法读取文件夹：" + problem.path);
    case SimilarProblem::Kind::UnreadableFile:
      return utf8ToGbk("无法读取文件：" + problem.path);
    case SimilarProblem::Kind::TooLarge:
      return utf8ToGbk("文件过大，未查重：" + problem.path);
  }
  return {};
}

std::string sharePercentText(double share) {
  char buf[32];
  // The share is rounded to one decimal: 0.375 prints as "37.5%".
  std::snprintf(buf, sizeof buf, "%.1f%%", share * 100.0);
  return buf;
}

std::string similarCsv(const std::vector<SimilarArticle>& rows, const std::vector<Text>& longestTexts) {
  // Longest passages are GBK and are converted so the whole file is UTF-8; a row beyond the end of
  // longestTexts gets an empty last field.
  std::string out = "\xEF\xBB\xBF";
  out += "文件,重复比例,重复段数,最长重复段（字）,最长重复段\r\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    const SimilarArticle& r = rows[i];
    out += csvField(r.path) + "," + sharePercentText(r.share) + "," + std::to_string(r.passages.size()) + "," +
           std::to_string(r.longest) + "," + csvField(i < longestTexts.size() ? gbkToUtf8(longestTexts[i]) : "") +
           "\r\n";
  }
  return out;
}

LocalDuplicateCheck::LocalDuplicateCheck(const Environment& env, LocalDuplicateView& view, PostToWindow post)
    : env_(env), view_(view), post_(std::move(post)) {}

void LocalDuplicateCheck::startOrStop(const Text& document, const std::vector<std::string>& folders,
                                      const SimilarOptions& options) {
  // A second press only asks the job to stop; the worker still posts finish, which shows the
  // stopped summary and resets the button.
  if (running_) {
    job_.requestStop();
    return;
  }
  if (folders.empty()) {
    view_.showMessage(utf8ToGbk("请先添加要对比的文件夹"));
    return;
  }
  // This is the same count the index query uses: a document with fewer compared characters than
  // kSimilarGuaranteedLength could never yield a passage.
  if (comparedCharacters(document, false).chars.size() < static_cast<size_t>(kSimilarGuaranteedLength)) {
    view_.showMessage(
        utf8ToGbk("文档的文字太少，至少需要 " + std::to_string(kSimilarGuaranteedLength) + " 个汉字或字母才能查重"));
    return;
  }
  std::vector<std::string> absolute;
  // Folders are made absolute so they compare as path prefixes with the paths the index collects
  // by walking them.
  for (const std::string& f : folders) absolute.push_back(absoluteFolder(f));
  running_ = true;
  // The document is kept so markRow can tell whether the edit box still holds the text that was
  // checked.
  checkedDocument_ = document;
  rows_.clear();
  longestTexts_.clear();
  view_.showRows(rows_, longestTexts_);
  view_.markPassages({});
  view_.setExportEnabled(false);
  view_.setSummary({});
  view_.setRunning(true);
  view_.setProgress(0, 0);
  const unsigned generation = ++generation_;
  // The lambda copies loaded_, so the worker reaches the index through its own pointer; document,
  // folders and options are copies too.
  job_.start([this, generation, document, absolute, options, loaded = loaded_](const std::atomic<bool>& stop) {
    SimilarReport report;
    const std::string indexPath = env_.programFile(kSimilarIndexFileName);
    if (!loaded->read) {
      // Only a file that exists but cannot be read or parsed sets rebuilt; a missing file starts
      // an empty index without a message.
      report.rebuilt = loaded->index.load(env_.files, indexPath) == LocalDuplicateIndex::LoadResult::Damaged;
      loaded->read = true;
    }
    auto progress = [this, generation](int done, int total) {
      post_([this, generation, done, total] {
        if (generation == generation_) view_.setProgress(done, total);
      });
    };
    loaded->index.update(env_.files, absolute, report, progress, &stop);
    // What was read is kept even when the check was stopped: the next one starts from there.
    if (report.changed || report.rebuilt) report.saved = loaded->index.save(env_.files, indexPath);
    std::vector<SimilarArticle> rows;
    std::vector<Text> longest;
    if (!report.stopped) {
      rows = loaded->index.query(env_.files, document, absolute, options, report);
      for (const SimilarArticle& r : rows) {
        // Every row has at least one passage, so the longest one replaces this zero-length start;
        // its text is cut from the document the check started with.
        SharedPassage best{};
        for (const SharedPassage& p : r.passages)
          if (p.length > best.length) best = p;
        longest.push_back(passageText(document, best));
      }
    }
    post_(
        [this, generation, rows = std::move(rows), longest = std::move(longest), report = std::move(report)]() mutable {
          finish(generation, std::move(rows), std::move(longest), std::move(report));
        });
  });
}

void LocalDuplicateCheck::finish(unsigned generation, std::vector<SimilarArticle> rows, std::vector<Text> longest,
                                 SimilarReport report) {
  if (generation != generation_) return;
  running_ = false;
  view_.setRunning(false);
  rows_ = std::move(rows);
  longestTexts_ = std::move(longest);
  view_.showRows(rows_, longestTexts_);
  view_.setExportEnabled(!rows_.empty());
  std::string summary;
  if (report.stopped) {
    summary = "已停止（已读取 " + std::to_string(report.read) + " 篇，下次查重从这里继续）";
  } else {
    summary =
        "对比了 " + std::to_string(report.articles) + " 篇文章，" +
        (rows_.empty() ? std::string("没有找到重复的段落") : "找到 " + std::to_string(rows_.size()) + " 篇有重复段落") +
        "（连续 " + std::to_string(kSimilarGuaranteedLength) + " 字以上的重复必能找到）";
  }
  view_.setSummary(utf8ToGbk(summary));
  Text message;
  if (report.rebuilt) message += utf8ToGbk("查重索引已损坏，已重新建立。\r\n");
  if (!report.saved) message += utf8ToGbk(report.saved.message()) + "\r\n";
  // At most ten problems are listed; with 13 problems, ten lines are followed by one saying 3 more
  // could not be read.
  constexpr size_t kShownProblems = 10;
  for (size_t i = 0; i < report.problems.size() && i < kShownProblems; ++i)
    message += similarProblemText(report.problems[i]) + "\r\n";
  if (report.problems.size() > kShownProblems)
    message += utf8ToGbk("……另有 " + std::to_string(report.problems.size() - kShownProblems) + " 处无法读取\r\n");
  // No dialog appears when the index was sound, saved, and every file could be read.
  if (!message.empty()) view_.showMessage(message);
}

void LocalDuplicateCheck::stop() {
  // The generation is raised before the join, so whatever the job posts while it ends is dropped.
  ++generation_;
  running_ = false;
  job_.stop();
}

void LocalDuplicateCheck::markRow(int row, const Text& currentDocument) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  // Passage positions count compared characters of the checked document, so they only hold for
  // that same text.
  if (currentDocument != checkedDocument_) {
    view_.showMessage(utf8ToGbk("文档在查重后已修改，请重新查重"));
    return;
  }
  view_.markPassages(passageBoxRanges(currentDocument, rows_[static_cast<size_t>(row)].passages));
}

std::vector<std::string> LocalDuplicateCheck::savedFolders() const {
  std::vector<std::string> folders;
  const std::string text = env_.files.read(env_.programFile(kSimilarFoldersFileName)).value_or("");
  size_t from = 0;
  // A missing file reads as empty text and gives no folders; both CR LF and LF line ends work, and
  // empty lines are skipped.
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) folders.push_back(line);
    from = end + 1;
  }
  return folders;
}

Status LocalDuplicateCheck::saveFolders(const std::vector<std::string>& folders) const {
  std::string text;
  for (const std::string& f : folders) text += f + "\n";
  return env_.files.writeAtomic(env_.programFile(kSimilarFoldersFileName), text);
}

Status LocalDuplicateCheck::exportCsv(FileSystem& files, const std::string& path) const {
  return files.writeAtomic(path, similarCsv(rows_, longestTexts_));
}

}  // namespace mofa
