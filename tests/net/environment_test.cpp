// Two environments side by side: each request operation takes the transport, time-out, proxy
// and program directory of the environment its caller hands it, never another's, also when
// both run at the same moment on two threads.
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "net/cookie_store.h"
#include "net/http_fetch.h"
#include "net/request_object.h"
#include "net/simple_requests.h"
#include "platform/fake_http_transport.h"
#include "platform/file_system.h"
#include "test_environment.h"

namespace mofa {
namespace {

// Each Side pairs a test environment with its own fake transport that answers every request with
// 200 "ok". Each fake's request log therefore shows only what went through that environment, even
// while both sides run at once.
struct Side {
  test::TestEnvironment environment;
  std::shared_ptr<FakeHttpTransport> fake = std::make_shared<FakeHttpTransport>();
  Side(const std::string& timeout, const std::string& proxy) {
    fake->setHandler([](const HttpRequest&) { return FakeHttpTransport::response(200, "OK", "", "ok"); });
    environment.useTransport(fake);
    environment.setSetting("network", "timeout_seconds", timeout);
    environment.setSetting("network", "proxy", proxy);
  }
};

// Each round sends five requests, one through each entry point, so each fake should end with 5 *
// rounds requests. A request that took the other environment's transport would change both counts.
void useEveryEntryPoint(const Environment& env, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    httpFetch(env, "http://h.test/fetch");
    httpObjectRequest(env, "http://h.test/object");
    httpObjectExchange(env, "http://h.test/exchange", Text("a=1"));
    wininetGetText(env, "http://h.test/wininet");
    RequestObject r(env);
    r.open("GET", "http://h.test/request");
    r.sendText();
  }
}

// The sides differ in time-out (7 s against 11 s) and in proxy, so every recorded request shows
// whose settings it used. The 7 s side must show 7000 ms for both the connect and the receive
// time-out.
TEST(Environment, TwoEnvironmentsOnTwoThreadsKeepTheirOwnTransportAndSettings) {
  Side a("7", "proxy-a.test:1");
  Side b("11", "proxy-b.test:2");
  ASSERT_NE(a.environment.home(), b.environment.home());
  // The Environment values are taken before the threads start and are captured by reference. They
  // outlive both threads because both are joined before the checks.
  const Environment envA = a.environment.env(), envB = b.environment.env();
  constexpr int kRounds = 50;
  std::thread ta([&] { useEveryEntryPoint(envA, kRounds); });
  std::thread tb([&] { useEveryEntryPoint(envB, kRounds); });
  ta.join();
  tb.join();

  struct Expect {
    const char* name;
    const Side& side;
    long timeoutMs;
    std::string proxy;
  };
  for (const Expect& e : {Expect{"a", a, 7000, "proxy-a.test:1"}, Expect{"b", b, 11000, "proxy-b.test:2"}}) {
    auto requests = e.side.fake->requests();
    EXPECT_EQ(requests.size(), 5u * kRounds) << e.name;
    for (const HttpRequest& r : requests) {
      EXPECT_EQ(r.connectTimeoutMs, e.timeoutMs) << e.name << " " << r.url;
      EXPECT_EQ(r.receiveTimeoutMs, e.timeoutMs) << e.name << " " << r.url;
      EXPECT_EQ(r.proxy, e.proxy) << e.name << " " << r.url;
    }
  }
}

TEST(Environment, CookieStoreLivesInTheEnvironmentsProgramDirectory) {
  test::TestEnvironment a, b;
  // Each environment's program cookie store is cookies.ini in that environment's own directory, so
  // two environments never share a store file.
  EXPECT_EQ(CookieStore::programStore(a.env()).path(), a.file("cookies.ini"));
  EXPECT_EQ(CookieStore::programStore(b.env()).path(), b.file("cookies.ini"));
}

// The cookies are what servers set: a link placed at the store's name is replaced by the
// store's own file, and the file it named is not written.
TEST(Environment, ACookieStoreReplacesALinkAtItsName) {
  test::TestEnvironment t;
  test::TempDir elsewhere;
  const std::string victim = elsewhere.file("victim.txt");
  ASSERT_TRUE(writeFileAtomic(victim, "keep me").ok());
  // The link is created before the store is opened, so the store finds it already sitting at its
  // name.
  ASSERT_EQ(::symlink(victim.c_str(), t.file("cookies.ini").c_str()), 0);
  CookieStore store = CookieStore::programStore(t.env());
  ASSERT_TRUE(store.setCookie("http://example.test/", "sid", "1"));
  EXPECT_EQ(readFileBytes(victim).value_or(""), "keep me");
  struct stat st {};
  // lstat, not stat, examines the link itself. A regular file here means the link was replaced
  // rather than followed.
  ASSERT_EQ(::lstat(t.file("cookies.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(store.cookiesFor("http://example.test/"), "sid=1");
}

TEST(Environment, ReloadMakesNewSettingsAndLeavesTheOldValueAlone) {
  test::TestEnvironment t;
  // This value is taken while the time-out is still the 30 s it starts with in a fresh test
  // environment.
  const Environment before = t.env();
  t.setSetting("network", "timeout_seconds", "9");
  // Changing the setting afterwards does not reach a value already taken. Only a new env() call or
  // withReloadedSettings sees 9.
  EXPECT_EQ(before.settings().networkTimeoutSeconds(), 30);
  EXPECT_EQ(t.env().settings().networkTimeoutSeconds(), 9);
  EXPECT_EQ(before.withReloadedSettings().settings().networkTimeoutSeconds(), 9);
}

}  // namespace
}  // namespace mofa
