// The logic of the 本地查重 window: the writer picks folders of their own articles, 开始查重
// brings the index up to date (on all cores, with progress; 停止 ends it) and lists the articles
// that share the most with the document; a double-click on a row marks the shared passages in
// the edit box, and 导出 saves the list as CSV (UTF-8 with BOM, as the originality list).
//
// Everything runs on a thread of its own; the view is called back on the window's thread
// through PostToWindow, so the window never waits. The index is read from the program
// directory at the first check and kept for the next ones.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/status.h"
#include "text/text.h"
#include "tools/background_job.h"
#include "tools/local_duplicate_index.h"

namespace mofa {

// The window's controls the check sets.
class LocalDuplicateView {
 public:
  virtual ~LocalDuplicateView() = default;
  // A check runs (the button reads "停止", the progress bar shows) or is over ("开始查重").
  virtual void setRunning(bool running) = 0;
  // Files read so far of those to read.
  virtual void setProgress(int done, int total) = 0;
  virtual void showRows(const std::vector<SimilarArticle>& rows, const std::vector<Text>& longestTexts) = 0;
  // The line under the list: what the check compared and found.
  virtual void setSummary(const Text& text) = 0;
  virtual void setExportEnabled(bool enabled) = 0;
  // Marks these ranges of the edit box (and removes earlier marks).
  virtual void markPassages(const std::vector<PassageBoxRange>& ranges) = 0;
  virtual void showMessage(const Text& text) = 0;
};

// The file that keeps the window's folders between sessions.
inline constexpr const char* kSimilarFoldersFileName = "本地查重文件夹.txt";

// The text a problem is shown with ("无法读取文件夹：PATH" and so on), GBK.
Text similarProblemText(const SimilarProblem& problem);
// The share as the list shows it: "37.5%".
std::string sharePercentText(double share);
// The CSV of the list: a header row (文件,重复比例,重复段数,最长重复段（字）,最长重复段), then a
// row per article; UTF-8 with BOM, CR LF.
std::string similarCsv(const std::vector<SimilarArticle>& rows, const std::vector<Text>& longestTexts);

class LocalDuplicateCheck {
 public:
  LocalDuplicateCheck(const Environment& env, LocalDuplicateView& view, PostToWindow post);
  ~LocalDuplicateCheck() { stop(); }

  // 开始查重: compares document (GBK) with the .txt articles under folders; or, while a check
  // runs, stops it. Empty folders or a document with too little text say so instead.
  void startOrStop(const Text& document, const std::vector<std::string>& folders, const SimilarOptions& options = {});
  // Stops the check and waits for its thread (the window calls it when it closes).
  void stop();
  bool running() const { return running_; }

  // Double-click on a row: marks its passages in the edit box, which holds currentDocument.
  // When the document changed since the check, says so and marks nothing.
  void markRow(int row, const Text& currentDocument);
  // 导出: writes similarCsv to path atomically.
  Status exportCsv(FileSystem& files, const std::string& path) const;

  const std::vector<SimilarArticle>& rows() const { return rows_; }

  // The folders the window listed last time (kSimilarFoldersFileName in the program directory,
  // one UTF-8 path a line), and their saving, atomically, whenever the list changes.
  std::vector<std::string> savedFolders() const;
  Status saveFolders(const std::vector<std::string>& folders) const;

 private:
  void finish(unsigned generation, std::vector<SimilarArticle> rows, std::vector<Text> longest, SimilarReport report);

  Environment env_;
  LocalDuplicateView& view_;
  PostToWindow post_;
  bool running_ = false;
  unsigned generation_ = 0;
  Text checkedDocument_;
  std::vector<SimilarArticle> rows_;
  std::vector<Text> longestTexts_;
  // The index, read at the first check. Used only by the worker; a new check starts after the
  // one before has been joined.
  struct Loaded {
    LocalDuplicateIndex index;
    bool read = false;
  };
  std::shared_ptr<Loaded> loaded_ = std::make_shared<Loaded>();
  BackgroundJob job_;
};

}  // namespace mofa
