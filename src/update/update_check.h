// The update check at start-up: ask the vendor's update server for the current update
// information, leave its answer in up.ini beside the program for the separate updater,
// record this program's version there, start the updater, and hand back the announcement
// that the main window shows in its announcement box. The program itself never compares
// versions or downloads anything; that is the updater's work.
//
// Order of the effects, which the updater relies on: (1) GET <server>up.php; (2) percent-
// decode the answer and convert it from UTF-8; (3) write it to up.ini, replacing the file
// (also when the answer is empty: a server that cannot be reached leaves an up.ini with only
// the version); (4) write 当前版本=30 into the section 更新; (5) start the updater when it is
// there; (6) the announcement is "公告：\r\n" followed by 公告 of 更新 in the answer, which is
// what up.ini holds after (3) and (4).
//
// When up.ini cannot be written (a full disk, a read-only program directory), the check says
// so in its result and does not start the updater: the updater reads nothing but up.ini, and
// the file on disk then holds an older answer, or none. The announcement is still the one of
// today's answer. The files go through the environment's FileSystem.
//
// Threading contract: the check blocks for up to its time-out (5 s per network phase) when
// the server does not answer, so the window runs it on a worker thread (UpdateCheckWorker
// does exactly that) and is usable at once; the announcement box is filled when the answer
// arrives. run() may be called from any thread; it keeps no state between calls.
// Cancelling (setting the flag from any thread) abandons the exchange within about a second
// and then touches no file and starts nothing.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/environment.h"
#include "platform/program_starter.h"
#include "platform/status.h"
#include "text/text.h"

namespace mofa {

// This program's version as the updater reads it from up.ini.
inline constexpr std::string_view kUpdaterProgramVersion = "30";

// Decodes every "%" followed by two hexadecimal digits (either case) into that byte; any
// other byte, "+" included, passes unchanged, and so does a "%" not followed by two hex
// digits. With convertFromUtf8 the result is then converted from UTF-8 to GBK.
Text percentDecode(std::string_view text, bool convertFromUtf8);

// Where the announcement goes: the announcement box of the main window.
class AnnouncementView {
 public:
  virtual ~AnnouncementView() = default;
  // Replaces the text of the announcement box. Called on the thread that ran the check; a
  // window hands it over to its own thread.
  virtual void setAnnouncementText(const Text& text) = 0;
};

class UpdateCheck {
 public:
  struct Options {
    // The update server's base address, ending in "/" (one is added when missing). Empty:
    // no check at all (no request, no file written, nothing started, nothing shown).
    std::string serverBase;
    // Where up.ini and the updater ("up", or "up.exe") live.
    std::string programDirectory;
    // Time-out of each network phase of the request.
    int timeoutSeconds = 5;
  };

  // endpoints/update_server from env's settings, env's program directory, 5 s.
  static Options optionsFrom(const Environment& env);

  // The request goes through env's transport, with env's proxy setting.
  UpdateCheck(const Environment& env, Options options, ProgramStarter& starter);

  struct Result {
    Text announcement;  // "公告：\r\n" followed by the announcement of the answer
    // Success when up.ini now holds the answer and this program's version; otherwise the
    // file system's message (which file, and why), and the updater was not started.
    Status saved;
  };
  // Runs the check; nullopt when no update server is set or the check was cancelled.
  std::optional<Result> check(const std::atomic<bool>* cancel = nullptr);
  // Runs the check and returns the announcement text ("公告：\r\n..."), or nullopt when no
  // update server is set or the check was cancelled.
  std::optional<Text> run(const std::atomic<bool>* cancel = nullptr);
  // Runs the check and, when it gives an announcement, passes it to view.
  void run(AnnouncementView& view, const std::atomic<bool>* cancel = nullptr);

  // The updater program run() starts: up (or up.exe) in the program directory, or empty when
  // neither exists as an executable file.
  std::string updaterPath() const;

 private:
  Environment env_;
  Options options_;
  ProgramStarter& starter_;
};

// Runs one update check on a thread of its own and reports its announcement to a view. The
// destructor (or stop()) cancels the check and joins the thread, so a window that owns one
// may close at any time.
class UpdateCheckWorker {
 public:
  UpdateCheckWorker() = default;
  ~UpdateCheckWorker() { stop(); }
  UpdateCheckWorker(const UpdateCheckWorker&) = delete;
  UpdateCheckWorker& operator=(const UpdateCheckWorker&) = delete;

  // Starts the check (stopping one still running). view.setAnnouncementText is called on the
  // worker thread with the announcement; not when there is none or the check was stopped.
  // starter, view and env's services must outlive the worker (or its stop()).
  void start(const Environment& env, UpdateCheck::Options options, ProgramStarter& starter, AnnouncementView& view);
  // Cancels a running check and waits for its thread; safe to call more than once.
  void stop();

 private:
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace mofa
