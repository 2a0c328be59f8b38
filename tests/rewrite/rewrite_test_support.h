// What the rewrite tests share: an environment whose translators and translation API are one
// local server, and a view that records what a rewrite reports from its worker thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "fake_translators.h"
#include "net_test_support.h"
#include "rewrite/rewrite_driver.h"

namespace mofa::test {

class RewriteTest : public NetTest {
 protected:
  // Until a test names its server, every translator is a port where nothing listens, so no
  // test can reach a public host by mistake.
  RewriteTest() { useBase("http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort())); }
  void useServer(const LocalHttpServer& server) { useBase(server.url("")); }
  void useBase(const std::string& base) {
    for (const char* key :
         {"baidu_translate_web", "google_translate_web", "iciba_translate_web", "baidu_translate_api"})
      setSetting("endpoints", key, base);
  }
};

// Records the reports of a rewrite and lets the test wait for its end.
class RecordingRewriteView : public RewriteView {
 public:
  void rewriteProgress(int done, int total, const Text& statusText) override {
    std::lock_guard<std::mutex> lock(mutex_);
    progress.push_back({done, total, statusText});
  }
  void freeRewriteFinished(const FreeRewriteResult& result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    free = result;
    done_.notify_all();
  }
  void apiRewriteFinished(const ApiRewriteOutcome& outcome) override {
    std::lock_guard<std::mutex> lock(mutex_);
    api = outcome;
    done_.notify_all();
  }
  // Waits for the end of the rewrite; false after 30 s.
  bool waitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(30), [&] { return free.has_value() || api.has_value(); });
  }

  struct Progress {
    int done, total;
    Text status;
  };
  std::vector<Progress> progress;
  std::optional<FreeRewriteResult> free;
  std::optional<ApiRewriteOutcome> api;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
};

}  // namespace mofa::test
