// What the tools' tests share: an environment whose file system can be told to fail, a
// stand-in for a window's thread that runs posted closures when the test says so, and access
// to the page fixtures under tests/data/tools.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/curl_http_transport.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "test_environment.h"
#include "test_support.h"
#include "tools/background_job.h"

namespace mofa::test {

// The machine's file system, except that writes fail (as on a full disk) while failWrites is
// set; a failed write leaves nothing behind, as the real atomic write promises.
class FailingFileSystem : public RealFileSystem {
 public:
  Status writeAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) override {
    if (failWrites) return Status::failure("无法保存文件 " + path + "：磁盘已满");
    return RealFileSystem::writeAtomic(path, bytes, ownerOnly);
  }
  Status replaceAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false) override {
    if (failWrites) return Status::failure("无法保存文件 " + path + "：磁盘已满");
    return RealFileSystem::replaceAtomic(path, bytes, ownerOnly);
  }
  std::unique_ptr<StagedFile> stage(const std::string& path, Status& failure) override {
    if (!failWrites) return RealFileSystem::stage(path, failure);
    failure = Status::failure("无法保存文件 " + path + "：磁盘已满");
    return nullptr;
  }
  std::atomic<bool> failWrites{false};
};

// An environment over a program directory of its own, a transport of the test's choosing (curl
// by default, for servers on 127.0.0.1) and a file system that can fail.
using ToolsEnvironment = BasicTestEnvironment<FailingFileSystem>;

// The window's thread in a test: closures posted by workers wait here until the test runs them.
class PostedClosures {
 public:
  PostToWindow poster() {
    return [this](std::function<void()> f) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(std::move(f));
    };
  }
  // Runs what has been posted so far; returns how many ran.
  size_t run() {
    std::vector<std::function<void()>> now;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      now.swap(pending_);
    }
    for (auto& f : now) f();
    return now.size();
  }
  // Runs posted closures until done() holds or five seconds pass; returns done().
  bool runUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
      if (run() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

// A file under tests/data/tools.
inline std::string toolsData(const std::string& relative) {
  const char* root = std::getenv("MOFA_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/tools/" + relative;
}

inline std::string readData(const std::string& relative) {
  auto bytes = readFileBytes(toolsData(relative));
  EXPECT_TRUE(bytes.has_value()) << "missing fixture " << relative;
  return bytes.value_or("");
}

}  // namespace mofa::test
