// One piece of a tool window's work on a thread of its own: fetching an article, mining
// keywords, resolving a video link, downloading, copying a file. The window never waits for
// the network or the disk; it stays usable, and closing it stops the work.
//
// The work receives a stop flag. It hands its results to the window through a PostToWindow
// function, which the window provides: it runs a closure later on the window's own thread (the
// Qt windows queue it to their thread; tests run the closures when they choose). The work itself
// never calls a view.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace mofa {

// Runs a closure on the window's thread, later. Called from a worker thread; must not block.
// A window that no longer exists drops the closure.
using PostToWindow = std::function<void(std::function<void()>)>;

class BackgroundJob {
 public:
  using Work = std::function<void(const std::atomic<bool>& stop)>;

  BackgroundJob() = default;
  ~BackgroundJob() { stop(); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Starts work on a new thread, after stopping and joining the work before it. Everything
  // work uses must outlive the job (or its stop()).
  void start(Work work);
  // Sets the stop flag without waiting; the work ends at its next check, and a request it is
  // waiting on is abandoned within about a second.
  void requestStop();
  // Sets the stop flag and waits for the thread. Safe to call repeatedly and when idle.
  void stop();

 private:
  // Each run has its own flag, so a run that was asked to stop stays stopped when the next
  // one starts.
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

}  // namespace mofa
