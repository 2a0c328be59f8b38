// The MD5 changer (墨筏MD5修改器): short-video creators re-upload a video without it being
// taken for a duplicate by giving it another MD5. The changer writes a copy beside the file,
// named with "_改" before the extension, made by appending a few random bytes, which players
// and image viewers ignore for MP4, MOV, JPEG, PNG and most other formats. The original is
// only read, never changed.
//
// Files over 1 GB are refused. The original is read in pieces (hashing as it goes, with
// progress); the copy is written through env.files in one atomic write, so a failed or
// cancelled change leaves no file and no piece of one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/status.h"
#include "text/text.h"
#include "tools/background_job.h"

namespace mofa {

// 1 GB: the largest file the changer takes.
inline constexpr std::uint64_t kMd5ChangerLimitBytes = std::uint64_t{1} << 30;
// How many random bytes the copy gets at its end.
inline constexpr std::size_t kMd5ChangerExtraBytes = 8;

// The lower-case hexadecimal MD5 of bytes. Pure; any thread.
std::string md5Hex(std::string_view bytes);

// The copy's path: "_改" inserted before the file name's extension ("a/b.mp4" gives
// "a/b_改.mp4", "a/b" gives "a/b_改", ".hidden" gives ".hidden_改"). Native UTF-8 paths.
std::string changedCopyPath(const std::string& path);

struct Md5Change {
  std::string oldMd5, newMd5;
  std::string copyPath;
};

struct Md5ChangeResult {
  Status status;  // failure messages in UTF-8
  bool cancelled = false;
  Md5Change change;  // filled on success
};

// Writes the changed copy of the file at path. progress (may be empty) gets percentages from 0
// to 100 on the calling thread. cancel (may be null) stops before the copy is written; a copy
// written when the cancel came is removed again. Blocks; any thread.
Md5ChangeResult changeFileMd5(const Environment& env, const std::string& path,
                              const std::function<void(int percent)>& progress = {},
                              const std::atomic<bool>* cancel = nullptr);

// The window's controls the changer sets.
class Md5ChangerView {
 public:
  virtual ~Md5ChangerView() = default;
  // A copy runs (按钮1 reads "取消", the progress bar shows) or is over (按钮1 reads "修改").
  virtual void setRunning(bool running) = 0;
  virtual void setProgress(int percent) = 0;
  // 编辑框1: the old and new MD5 and the copy's path.
  virtual void showResult(const Text& text) = 0;
  virtual void showMessage(const Text& text) = 0;
};

// The logic of the MD5 changer window. Called on the window's thread; the copy runs on a thread
// of its own and the view is called back on the window's thread.
class Md5Changer {
 public:
  Md5Changer(const Environment& env, Md5ChangerView& view, PostToWindow post);
  ~Md5Changer() { stop(); }

  // 按钮1: changes the file at path (UTF-8), or cancels the copy that runs.
  void changeOrCancel(const std::string& path);
  void stop();
  bool running() const { return running_; }

  // What 编辑框1 shows after a change.
  static Text resultText(const Md5Change& change);

 private:
  void finish(unsigned generation, const Md5ChangeResult& result);

  Environment env_;
  Md5ChangerView& view_;
  PostToWindow post_;
  bool running_ = false;
  unsigned generation_ = 0;
  BackgroundJob job_;
};

}  // namespace mofa
