// What the network tests share: a program directory of their own for each test (so settings
// and cookie files never leak between tests), and a scoped replacement of the process-wide
// transport.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/http_transport.h"
#include "platform/ini_store.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "test_support.h"

namespace mofa::test {

class ScopedTransport {
 public:
  explicit ScopedTransport(std::shared_ptr<HttpTransport> t) : previous_(setHttpTransport(std::move(t))) {}
  ~ScopedTransport() { setHttpTransport(previous_); }
  ScopedTransport(const ScopedTransport&) = delete;
  ScopedTransport& operator=(const ScopedTransport&) = delete;

 private:
  std::shared_ptr<HttpTransport> previous_;
};

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setProgramDirectory(home_.path());
    reloadSettings();
  }
  void TearDown() override {
    setProgramDirectory(home_.path());
    reloadSettings();
  }
  void setSetting(const std::string& section, const std::string& key, const std::string& value) {
    IniStore(home_.file("mofa.ini")).write(section, key, value);
    reloadSettings();
  }
  TempDir home_;
};

}  // namespace mofa::test
