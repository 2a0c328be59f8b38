// An Environment for tests: a transport of the test's choosing (a curl transport by default,
// for the servers the tests start on 127.0.0.1), a fixed clock, the real file system and a
// program directory of its own under the test home, removed afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/curl_http_transport.h"
#include "platform/environment.h"
#include "platform/espeak_speech_engine.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "platform/opencc_chinese_converter.h"
#include "platform/paths.h"
#include "test_support.h"

namespace mofa::test {

// Files is the file system the environment hands out: the real one, or one that fails on
// demand.
template <class Files = RealFileSystem>
class BasicTestEnvironment {
 public:
  BasicTestEnvironment() : transport_(std::make_shared<CurlHttpTransport>()) { rebuild(); }
  BasicTestEnvironment(const BasicTestEnvironment&) = delete;
  BasicTestEnvironment& operator=(const BasicTestEnvironment&) = delete;

  const Environment& env() const { return *env_; }
  const std::string& home() const { return env_->programDirectory; }
  std::string file(const std::string& name) const { return env_->programFile(name); }
  FakeClock& clock() { return clock_; }
  Files& files() { return files_; }

  // Requests made through env() from now on go to transport.
  void useTransport(std::shared_ptr<HttpTransport> transport) {
    transport_ = std::move(transport);
    rebuild();
  }
  // Writes section/key to mofa.ini in the program directory and reads the settings again.
  void setSetting(const std::string& section, const std::string& key, const std::string& value) {
    (void)IniStore(file("mofa.ini")).write(section, key, value);
    rebuild();
  }

 private:
  void rebuild() { env_.emplace(makeEnvironment(*transport_, clock_, files_, dir_.path())); }

  TempDir dir_;
  std::shared_ptr<HttpTransport> transport_;
  FakeClock clock_;
  Files files_;
  std::optional<Environment> env_;
};

using TestEnvironment = BasicTestEnvironment<>;

// The environment the mofa command builds when it is run for real: the program directory of
// the test run (MOFA_HOME), a curl transport, a fixed clock, the real file system and the
// espeak-ng speech engine and OpenCC.
inline const Environment& commandLineEnvironment() {
  static CurlHttpTransport http;
  static FakeClock clock;
  static RealFileSystem files;
  static EspeakSpeechEngine speech;
  static OpenccChineseConverter chinese;
  static const Environment env = makeEnvironment(http, clock, files, defaultProgramDirectory(), &speech, &chinese);
  return env;
}

}  // namespace mofa::test
