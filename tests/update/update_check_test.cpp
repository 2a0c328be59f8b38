/*
 * Tests the update check: how the answer text is percent-decoded, and how UpdateCheck fetches
 * up.php from a local HTTP server, saves the answer to up.ini with 当前版本=30 added, starts an
 * updater next to the program and builds the announcement text. The fakes record instead of
 * acting: RecordingStarter keeps the paths it was asked to start, RecordingView keeps each text
 * shown, and GatedServer holds its answer until the test opens it. The worker tests check that
 * UpdateCheckWorker runs the check off the caller's thread and that stop() leaves the view, up.ini
 * and the starter untouched.
 */
#include "update/update_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "local_http_server.h"
#include "platform/fake_file_system.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;
using test::TempDir;
using test::TestEnvironment;

// Records the programs it is asked to start instead of starting them.
class RecordingStarter : public ProgramStarter {
 public:
  // Always reports success, so a test sees only what the check asked to start, never whether a
  // real start would have worked.
  bool startDetached(const std::string& path) override {
    // The lock is there because UpdateCheckWorker can call this from its own thread while the test
    // reads started().
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back(path);
    return true;
  }
  // Returns a copy taken under the lock, so the caller can compare it after the lock is released.
  std::vector<std::string> started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> started_;
};

void writeExecutable(const std::string& path, const std::string& script, bool executable = true) {
  // An ASSERT failure here leaves only this helper, not the calling test; the test carries on and
  // fails on its own checks.
  ASSERT_TRUE(writeFileAtomic(path, script).ok());
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// The percent-encoded UTF-8 form of a text, as the update server writes its answer.
std::string percentEncoded(std::string_view utf8) {
  // Every byte is encoded, ASCII included. For example '[' is 0x5B: hex[0x5B >> 4] is '5' and
  // hex[0x5B & 15] is 'B', giving "%5B".
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The cases pin three rules. A '%' not followed by two hex digits is kept as it is. Decoding runs
// once, so "%2541" gives "%41", not "A". Only when fromUtf8 is set is the decoded UTF-8 converted
// into the form G gives.
TEST(PercentDecode, DecodesBytesThenUtf8) {
  struct Case {
    const char* name;
    std::string text;
    bool fromUtf8;
    std::string expected;
  } cases[] = {
      {"UTF-8 of 公告", "%E5%85%AC%E5%91%8A", true, G("公告")},
      {"lower-case digits", "%e5%85%ac%e5%91%8a", true, G("公告")},
      {"plain text unchanged", "[a]\r\nb=c+d", true, "[a]\r\nb=c+d"},
      {"plain UTF-8 converted", "公告=x", true, G("公告=x")},
      {"mixed", "a%20b%3D%E4%B8%AD", true, G("a b=中")},
      {"without conversion", "%E4%B8%AD", false, "中"},
      {"lone percent at the end", "100%", true, "100%"},
      {"percent with one digit left", "x%4", true, "x%4"},
      {"not hex digits", "%zz%4G%41", true, "%zz%4GA"},
      {"percent of percent", "%2541", true, "%41"},
      {"empty", "", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text, c.fromUtf8), c.expected) << c.name;
}

class UpdateCheckTest : public ::testing::Test {
 protected:
  // A timeout of 5 seconds matches what optionsFrom gives; the failing-server cases pass 1 so the
  // silent server costs only a second.
  UpdateCheck::Options options(const std::string& base, int timeoutSeconds = 5) {
    UpdateCheck::Options o;
    o.serverBase = base;
    o.programDirectory = dir_.path();
    o.timeoutSeconds = timeoutSeconds;
    return o;
  }
  // "<missing>" stands in for an absent file so that a failed comparison shows the file was never
  // written.
  std::string upIni() const { return readFileBytes(dir_.file("up.ini")).value_or("<missing>"); }

  TestEnvironment environment_;
  const Environment& env() const { return environment_.env(); }
  TempDir dir_;
  RecordingStarter starter_;
};

TEST_F(UpdateCheckTest, AnswerGoesToUpIniAndTheAnnouncementBox) {
  const std::string answer = percentEncoded("[更新]\r\n公告=今日更新\r\n下载=http://dl.test/a.zip\r\n");
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok(answer); });
  writeExecutable(dir_.file("up"), "#!/bin/sh\n");
  ASSERT_TRUE(writeFileAtomic(dir_.file("up.ini"), "[旧]\r\nold=1\r\n").ok());

  UpdateCheck check(env(), options(server.url("/api/")), starter_);
  EXPECT_EQ(check.run(), G("公告：\r\n今日更新"));
  // The old "[旧]" contents are gone entirely: up.ini holds the decoded answer plus the version
  // line, not a merge of the two.
  EXPECT_EQ(upIni(), G("[更新]\r\n公告=今日更新\r\n下载=http://dl.test/a.zip\r\n当前版本=30\r\n"));
  EXPECT_EQ(starter_.started(), std::vector<std::string>{dir_.file("up")});
  RecordedRequest got = server.lastRequest();
  EXPECT_EQ(got.requestLine, "GET /api/up.php HTTP/1.1");
  EXPECT_EQ(got.body, "");
  // The request must be a bare GET to <base>up.php, with no body and no cookie.
  EXPECT_FALSE(got.hasHeader("Cookie"));
}

// The updater may rewrite up.ini as it starts; the announcement shown is what the file says
// once it has started.
TEST_F(UpdateCheckTest, TheAnnouncementIsReadFromUpIniAfterTheUpdaterStarted) {
  // Stands in for an updater that rewrites up.ini as it starts, so the announcement can only match
  // if it is read after startDetached.
  class RewritingStarter : public ProgramStarter {
   public:
    explicit RewritingStarter(std::string upIni) : upIni_(std::move(upIni)) {}
    bool startDetached(const std::string&) override {
      return writeFileAtomic(upIni_, G("[更新]\r\n公告=更新程序写下的公告\r\n")).ok();
    }

   private:
    std::string upIni_;
  } starter(dir_.file("up.ini"));
  const std::string answer = percentEncoded("[更新]\r\n公告=服务器的公告\r\n");
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok(answer); });
  writeExecutable(dir_.file("up"), "#!/bin/sh\n");
  UpdateCheck check(env(), options(server.url("/")), starter);
  EXPECT_EQ(check.run(), G("公告：\r\n更新程序写下的公告"));
}

// up.ini holds what the server sent: a link placed at its name is replaced by a file of the
// program's own, and the file the link named is not touched.
TEST_F(UpdateCheckTest, ALinkAtUpIniIsReplacedNotFollowed) {
  const std::string answer = percentEncoded("[更新]\r\n公告=今日更新\r\n");
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok(answer); });
  TempDir elsewhere;
  const std::string victim = elsewhere.file("victim.conf");
  ASSERT_TRUE(writeFileAtomic(victim, "keep me").ok());
  // up.ini starts out as a symbolic link to a file in another directory.
  ASSERT_EQ(::symlink(victim.c_str(), dir_.file("up.ini").c_str()), 0);
  UpdateCheck check(env(), options(server.url("/")), starter_);
  EXPECT_EQ(check.run(), G("公告：\r\n今日更新"));
  EXPECT_EQ(readFileBytes(victim).value_or(""), "keep me");
  struct stat st {};
  // lstat does not follow links, so S_ISREG shows the link itself was replaced by a regular file.
  ASSERT_EQ(::lstat(dir_.file("up.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(upIni(), G("[更新]\r\n公告=今日更新\r\n当前版本=30\r\n"));
}

TEST_F(UpdateCheckTest, ServerThatFailsStillLeavesTheVersionAndStartsTheUpdater) {
  // Gives the client nothing back, so the check ends only through its timeout.
  LocalHttpServer silent([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  LocalHttpServer errorPage([](const RecordedRequest&) {
    // A 500 status does not stop its body being used as the answer, as the third case expects.
    return Reply{test::httpResponse(500, "Internal Server Error", "", percentEncoded("[更新]\r\n公告=维护中"))};
  });
  struct Case {
    const char* name;
    std::string base;
    std::string announcement;
    std::string upIni;
  } cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()) + "/", "公告：\r\n",
       "[更新]\r\n当前版本=30\r\n"},
      {"silent", silent.url("/"), "公告：\r\n", "[更新]\r\n当前版本=30\r\n"},
      {"error page taken as the answer", errorPage.url("/"), "公告：\r\n维护中",
       "[更新]\r\n公告=维护中\r\n当前版本=30\r\n"},
  };
  for (auto& c : cases) {
    RecordingStarter starter;
    writeExecutable(dir_.file("up"), "#!/bin/sh\n");
    // Each case starts from a stale up.ini; in the first two the stale 公告 line is dropped and only
    // the version line remains, and the updater still starts exactly once.
    ASSERT_TRUE(writeFileAtomic(dir_.file("up.ini"), "[更新]\r\n公告=stale\r\n").ok());
    UpdateCheck check(env(), options(c.base, 1), starter);
    EXPECT_EQ(check.run(), G(c.announcement)) << c.name;
    EXPECT_EQ(upIni(), G(c.upIni)) << c.name;
    EXPECT_EQ(starter.started().size(), 1u) << c.name;
  }
}

// When up.ini cannot be written, the check says why, still shows today's announcement (never
// the one an older up.ini holds), and leaves the updater alone, since the file it would read
// is not this answer.
TEST_F(UpdateCheckTest, FailedWriteOfUpIniIsReportedAndTheUpdaterWaits) {
  const std::string answer = percentEncoded("[更新]\r\n公告=今日更新\r\n");
  LocalHttpServer server([&](const RecordedRequest&) { return test::ok(answer); });
  const std::string upIniPath = dir_.file("up.ini");
  struct Case {
    const char* name;
    FakeFileSystem::Plan plan;
    std::string reason;
    std::string upIni;  // what the file holds afterwards
  } cases[] = {
      {"disk full",
       {.fault = FakeFileSystem::Fault::DiskFull, .under = upIniPath},
       "磁盘空间不足",
       "[更新]\r\n公告=昨日\r\n"},
      {"read-only program directory",
       {.fault = FakeFileSystem::Fault::PermissionDenied, .under = dir_.path()},
       "没有写入权限",
       "[更新]\r\n公告=昨日\r\n"},
      {"version not written",
       {.fault = FakeFileSystem::Fault::DiskFull, .under = upIniPath, .skip = 1},
       "磁盘空间不足",
       "[更新]\r\n公告=今日更新\r\n"},
      {"directory vanished",
       {.fault = FakeFileSystem::Fault::DirectoryVanished, .under = upIniPath},
       "文件夹不存在",
       "[更新]\r\n公告=昨日\r\n"},
  };
  for (const auto& c : cases) {
    writeExecutable(dir_.file("up"), "#!/bin/sh\n");
    ASSERT_TRUE(writeFileAtomic(upIniPath, G("[更新]\r\n公告=昨日\r\n")).ok());
    FakeFileSystem files;
    files.failWrites(c.plan);
    const Environment& real = env();
    // The same environment except for the file system, so writes go through FakeFileSystem and
    // fail as the plan says.
    const Environment failing{real.http, real.clock, files, real.programDirectory, real.sharedSettings};
    RecordingStarter starter;
    // check() reports whether the save worked, which run() does not return.
    std::optional<UpdateCheck::Result> result = UpdateCheck(failing, options(server.url("/")), starter).check();
    ASSERT_TRUE(result.has_value()) << c.name;
    EXPECT_EQ(result->announcement, G("公告：\r\n今日更新")) << c.name;
    EXPECT_FALSE(result->saved.ok()) << c.name;
    // The message names the full path, then the reason after a full-width colon.
    EXPECT_EQ(result->saved.message(), "无法保存文件 " + upIniPath + "：" + c.reason) << c.name;
    // With skip = 1 the first write goes through and the next one fails, so the file holds today's
    // answer without the 当前版本 line. In the other cases yesterday's file stays as it was.
    EXPECT_EQ(upIni(), G(c.upIni)) << c.name;
    EXPECT_TRUE(starter.started().empty()) << c.name;
  }
}

TEST_F(UpdateCheckTest, SuccessfulCheckSaysSo) {
  // An empty answer still counts as saved and yields just the "公告：\r\n" heading.
  LocalHttpServer server([](const RecordedRequest&) { return test::ok(""); });
  std::optional<UpdateCheck::Result> result = UpdateCheck(env(), options(server.url("/")), starter_).check();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->saved.ok()) << result->saved.message();
  EXPECT_EQ(result->announcement, G("公告：\r\n"));
}

TEST_F(UpdateCheckTest, UpdaterStartedOnlyWhenPresentAndExecutable) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok(""); });
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, bool>> files;  // name, executable
    std::string started;
  } cases[] = {
      {"none", {}, ""},
      {"not executable", {{"up", false}}, ""},
      {"up.exe", {{"up.exe", true}}, "up.exe"},
      {"up before up.exe", {{"up", true}, {"up.exe", true}}, "up"},
      {"a directory named up", {}, ""},
  };
  for (auto& c : cases) {
    TempDir dir;
    // The directory case is picked by its name; such a directory exists but is not started.
    if (std::string(c.name) == "a directory named up") makeDirectories(dir.file("up"));
    // Files flagged false get mode 0644, so they exist but cannot be run.
    for (auto [name, exec] : c.files) writeExecutable(dir.file(name), "#!/bin/sh\n", exec);
    UpdateCheck::Options o = options(server.url("/"));
    o.programDirectory = dir.path();
    RecordingStarter starter;
    UpdateCheck(env(), o, starter).run();
    std::vector<std::string> expected;
    if (!c.started.empty()) expected.push_back(dir.file(c.started));
    EXPECT_EQ(starter.started(), expected) << c.name;
  }
}

TEST_F(UpdateCheckTest, SystemStarterRunsTheUpdaterWithoutWaiting) {
  // The updater leaves a mark; the check returns without waiting for it to finish.
  writeExecutable(dir_.file("up"), "#!/bin/sh\nsleep 0.3\necho ran > \"$(dirname \"$0\")/updater-ran\"\n");
  SystemProgramStarter starter;
  EXPECT_TRUE(starter.startDetached(dir_.file("up")));
  EXPECT_FALSE(fileExists(dir_.file("updater-ran")));
  // Polls for at most 200 × 25 ms = 5 s.
  for (int i = 0; i < 200 && !fileExists(dir_.file("updater-ran")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(readFileBytes(dir_.file("updater-ran")).value_or(""), "ran\n");
  // A path with no program behind it gives false.
  EXPECT_FALSE(starter.startDetached(dir_.file("no-such-program")));
}

TEST_F(UpdateCheckTest, NoServerSetMeansNoCheckAtAll) {
  writeExecutable(dir_.file("up"), "#!/bin/sh\n");
  // An empty server base turns off the whole check: no request, no up.ini, no updater.
  UpdateCheck check(env(), options(""), starter_);
  EXPECT_EQ(check.run(), std::nullopt);
  EXPECT_FALSE(fileExists(dir_.file("up.ini")));
  EXPECT_TRUE(starter_.started().empty());
}

TEST_F(UpdateCheckTest, SettingsNameTheServer) {
  // With no endpoints/update_server setting, the base is empty, which turns the check off.
  EXPECT_EQ(UpdateCheck::optionsFrom(env()).serverBase, "");
  environment_.setSetting("endpoints", "update_server", "http://127.0.0.1:1/mofa/");
  UpdateCheck::Options o = UpdateCheck::optionsFrom(env());
  EXPECT_EQ(o.serverBase, "http://127.0.0.1:1/mofa/");
  // The program directory comes from the environment's home.
  EXPECT_EQ(o.programDirectory, environment_.home());
  EXPECT_EQ(o.timeoutSeconds, 5);
}

TEST_F(UpdateCheckTest, BaseWithoutTrailingSlashStillReachesUpPhp) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok(""); });
  UpdateCheck(env(), options(server.url("/base")), starter_).run();
  // A base without a trailing "/" gets one before up.php is added.
  EXPECT_EQ(server.lastRequest().target(), "/base/up.php");
}

// Records what the check shows. The worker calls it on its own thread, so it locks.
class RecordingView : public AnnouncementView {
 public:
  // Every text is kept in order, so a test can also tell that a later run showed nothing.
  void setAnnouncementText(const Text& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.push_back(text);
  }
  std::vector<Text> texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  // The last text shown, or nullopt.
  std::optional<Text> shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (texts_.empty()) return std::nullopt;
    return texts_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Text> texts_;
};

// A server whose answer waits until the test lets it go.
class GatedServer {
 public:
  // The answer is captured by value, so the handler does not depend on the constructor's argument
  // after it returns.
  explicit GatedServer(std::string answer)
      : server_([this, answer](const RecordedRequest&) {
          // Waits at most 400 × 10 ms = 4 s, then answers even if the gate was never opened, so a
          // failing test cannot hang the server.
          for (int i = 0; i < 400 && !open_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          return test::ok(answer);
        }) {}
  void open() { open_ = true; }
  std::string url() const { return server_.url("/"); }

 private:
  // Declared before server_, so it is built before the handler can run and is destroyed only after
  // server_ has stopped.
  std::atomic<bool> open_{false};
  LocalHttpServer server_;
};

TEST_F(UpdateCheckTest, WorkerLeavesTheCallerFreeAndFillsTheBoxLater) {
  GatedServer server(percentEncoded("[更新]\r\n公告=稍后到达"));
  RecordingView view;
  UpdateCheckWorker worker;
  // The server cannot answer before open(), so anything shown at this point would have had to come
  // from start() itself.
  worker.start(env(), options(server.url()), starter_, view);
  // start() has returned while the server still holds its answer back.
  EXPECT_FALSE(view.shown().has_value());
  server.open();
  // Polls for up to 4 s for the worker to show its text.
  for (int i = 0; i < 400 && !view.shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(view.shown(), G("公告：\r\n稍后到达"));
}

TEST_F(UpdateCheckTest, StoppedWorkerTouchesNothing) {
  LocalHttpServer silent([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  writeExecutable(dir_.file("up"), "#!/bin/sh\n");
  RecordingView view;
  {
    UpdateCheckWorker worker;
    // A 60 s timeout means only stop() can end this check within the test.
    worker.start(env(), options(silent.url("/"), 60), starter_, view);
    while (silent.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.stop();  // the window closes while the server is still silent
  }
  // The worker has been destroyed at the closing brace, so nothing can still arrive after these
  // checks.
  EXPECT_FALSE(view.shown().has_value());
  EXPECT_FALSE(fileExists(dir_.file("up.ini")));
  EXPECT_TRUE(starter_.started().empty());
}

TEST_F(UpdateCheckTest, ViewReceivesTheAnnouncement) {
  LocalHttpServer server([](const RecordedRequest&) { return test::ok(percentEncoded("[更新]\r\n公告=你好")); });
  RecordingView view;
  UpdateCheck(env(), options(server.url("/")), starter_).run(view);
  EXPECT_EQ(view.texts(), std::vector<Text>{G("公告：\r\n你好")});
  // With no server, run(view) does not call the view, so the box keeps its first text.
  UpdateCheck(env(), options(""), starter_).run(view);
  EXPECT_EQ(view.texts().size(), 1u);  // no server, the box keeps its text
}

}  // namespace
}  // namespace mofa
