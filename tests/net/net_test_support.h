// What the network tests share: an Environment of each test's own (its own program
// directory, so settings and cookie files never leak between tests), whose transport a test
// may replace with a fake.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "test_environment.h"

namespace mofa::test {

class NetTest : public ::testing::Test {
 protected:
  const Environment& env() const { return environment_.env(); }
  void useTransport(std::shared_ptr<HttpTransport> transport) { environment_.useTransport(std::move(transport)); }
  void setSetting(const std::string& section, const std::string& key, const std::string& value) {
    environment_.setSetting(section, key, value);
  }
  std::string homeFile(const std::string& name) const { return environment_.file(name); }

  TestEnvironment environment_;
};

}  // namespace mofa::test
