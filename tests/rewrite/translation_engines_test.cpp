// The web engines and translateLine against a local server that answers as Google, Baidu and
// iciba do: what is sent (paths, the tk query, the exact form), how each answer is read, the
// fallback to iciba, the cache file, and services that refuse, hang or answer garbage.
#include "rewrite/translation_engines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fake_translators.h"
#include "platform/ini_store.h"
#include "rewrite/base64_dash.h"
#include "rewrite/translation_cache.h"
#include "rewrite/translation_rules.h"
#include "rewrite_test_support.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;
using test::Service;
using test::U;

class TranslationEnginesTest : public test::RewriteTest {
 protected:
  std::vector<Service> servicesAsked(const LocalHttpServer& server) {
    std::vector<Service> out;
    for (const RecordedRequest& q : server.requests()) out.push_back(test::serviceOf(q));
    return out;
  }
};

TEST_F(TranslationEnginesTest, GoogleGetsTheTokenAndAnEncodedForm) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  const Text line = G("今天&明天=100%+好");
  EXPECT_EQ(googleWebTranslate(env(), line), test::encodeAsLetters("今天&明天=100%+好"));
  const RecordedRequest q = server.lastRequest();
  EXPECT_EQ(q.method(), "POST");
  EXPECT_EQ(
      q.target(),
      "/translate_a/single?client=t&sl=zh-CN&tl=en&hl=en&dt=at&dt=bd&dt=ex&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t"
      "&ie=UTF-8&oe=UTF-8&source=bh&ssel=0&tsel=0&kc=1&tk=" +
          googleRequestToken(line));
  EXPECT_EQ(q.body, "q=%E4%BB%8A%E5%A4%A9%26%E6%98%8E%E5%A4%A9%3D100%25%2B%E5%A5%BD");
  EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TranslationEnginesTest, BaiduAndIcibaGetTheirForms) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  EXPECT_EQ(U(baiduWebTranslate(env(), "Tom & Jerry = 1+1")), "回TOM & JERRY = 1+1");
  EXPECT_EQ(server.lastRequest().target(), "/transapi");
  EXPECT_EQ(server.lastRequest().body, "from=en&to=zh&query=Tom%20%26%20Jerry%20%3D%201%2B1&source=txt");
  EXPECT_EQ(U(icibaTranslate(env(), G("你好"))), test::encodeAsLetters("你好"));
  EXPECT_EQ(server.lastRequest().target(), "/ajax.php?a=fy");
  EXPECT_EQ(server.lastRequest().body, "w=%E4%BD%A0%E5%A5%BD");
}

TEST(WebAnswers, AreReadAsTheServicesWriteThem) {
  struct Case {
    const char* name;
    Text (*parse)(std::string_view);
    std::string answer;
    std::string expected;  // UTF-8
  } cases[] = {
      {"baidu data", parseBaiduWebAnswer, R"({"data":[{"dst":"\u4f60\u597d","src":"hello"}],"from":"en"})", "你好"},
      {"baidu result text", parseBaiduWebAnswer, R"({"result":"\"\u4f60\u597d\""})", "你好"},
      {"baidu dictionary", parseBaiduWebAnswer,
       R"({"result":"{\"content\":[{\"mean\":[{\"pre\":\"int.\",\"cont\":{\"\u5582\":0,\"\u54c8\u7f57\":0}},{\"cont\":{\"\u4f60\u597d\":0}}]}]}"})",
       "int. 喂; 哈罗; \r\n你好; "},
      {"baidu data wins", parseBaiduWebAnswer, R"({"result":"\"x\"","data":[{"dst":"y"}]})", "y"},
      {"baidu nothing", parseBaiduWebAnswer, R"({"error":997})", ""},
      {"baidu not json", parseBaiduWebAnswer, "<html>busy</html>", ""},
      {"google sentences", parseGoogleWebAnswer,
       R"([[["Hello, ","\u4f60\u597d\uff0c",null,null,10],["world.","\u4e16\u754c\u3002",null,null,10],[null,null,"Nǐ hǎo"]],,"zh-CN"])",
       "Hello, world."},
      {"google dictionary", parseGoogleWebAnswer,
       R"([[["Hello","\u4f60\u597d",null,null,10]],[["interjection",["hello","hi"],[],"\u4f60\u597d",9]],"zh-CN"])",
       "Hello\r\n[interjection]: hello; hi; "},
      {"google empty slot is not the dictionary", parseGoogleWebAnswer, R"([[["Hi","\u55e8"]],,"zh-CN",,,[["x"]]])",
       "Hi"},
      {"google nothing found gives the answer", parseGoogleWebAnswer, R"([[[null,"x"]],,"zh-CN"])",
       R"([[[null,"x"]],,"zh-CN"])"},
      {"google null sentence list", parseGoogleWebAnswer, R"([null,,"zh-CN"])", ""},
      {"google not json", parseGoogleWebAnswer, "garbage", ""},
      {"iciba out", parseIcibaAnswer, R"({"status":1,"content":{"out":"\u4f60\u597d<br/>\u518d\u89c1<br/>"}})",
       "你好再见<br/>"},
      {"iciba data", parseIcibaAnswer, R"({"data":[{"dst":"hi"}],"content":{"out":"no"}})", "hi"},
      {"iciba word meanings", parseIcibaAnswer,
       R"({"status":0,"content":{"word_mean":["int. \u5582;","n. \u62db\u547c;"]}})", "int. 喂;\r\nn. 招呼;"},
      {"iciba empty meanings give the answer", parseIcibaAnswer, R"({"content":{"word_mean":[]}})",
       R"({"content":{"word_mean":[]}})"},
      {"iciba no content", parseIcibaAnswer, R"({"status":1})", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U(c.parse(G(c.answer))), c.expected) << c.name;
}

TEST_F(TranslationEnginesTest, ChineseGoesToGoogleOtherTextToBaidu) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  TranslationCache cache(env());
  EXPECT_EQ(U(translateLine(env(), cache, G("你好"))), test::encodeAsLetters("你好"));
  EXPECT_EQ(U(translateLine(env(), cache, "iPhone is GREAT, 2019!")), "回I PHONE IS GREAT");
  EXPECT_EQ(servicesAsked(server), (std::vector<Service>{Service::Google, Service::Baidu}));
  // The English line was cleaned before it was sent.
  EXPECT_EQ(server.lastRequest().body, "from=en&to=zh&query=i%20Phone%20is%20GREAT&source=txt");
  // The empty line is not skipped.
  EXPECT_EQ(U(translateLine(env(), cache, "")), "回");
}

TEST_F(TranslationEnginesTest, FallsBackToIcibaOnceWhenTheAnswerIsInvalid) {
  struct Case {
    const char* name;
    std::function<Reply(const RecordedRequest&)> google;  // what Google answers
    std::string expected;                                 // UTF-8
    std::vector<Service> asked;
  };
  const std::string line = "今天很好";
  const std::vector<Case> cases = {
      {"echo",
       [&](const RecordedRequest&) { return test::ok(test::googleAnswer("x " + line + " x", line)); },
       test::encodeAsLetters(line),
       {Service::Google, Service::Iciba}},
      {"no sentences",
       [&](const RecordedRequest&) { return test::ok("[null,,\"zh-CN\"]"); },
       test::encodeAsLetters(line),
       {Service::Google, Service::Iciba}},
      {"garbage",
       [](const RecordedRequest&) { return test::ok("<html>"); },
       test::encodeAsLetters(line),
       {Service::Google, Service::Iciba}},
      {"valid", test::translatorReply, test::encodeAsLetters(line), {Service::Google}},
  };
  for (const Case& c : cases) {
    LocalHttpServer server([&](const RecordedRequest& q) {
      return test::serviceOf(q) == Service::Google ? c.google(q) : test::translatorReply(q);
    });
    useServer(server);
    TranslationCache cache(homeFile(c.name));
    EXPECT_EQ(U(translateLine(env(), cache, G(line))), c.expected) << c.name;
    EXPECT_EQ(servicesAsked(server), c.asked) << c.name;
  }
}

TEST_F(TranslationEnginesTest, TheLastEnginesEchoIsKeptAndStored) {
  // Every engine echoes: translateLine gives iciba's answer all the same, and caches it.
  LocalHttpServer server([](const RecordedRequest& q) {
    const std::string text = test::askedText(q);
    return test::ok(test::serviceOf(q) == Service::Iciba ? test::icibaAnswer(text + "!")
                                                         : test::googleAnswer(text, text));
  });
  useServer(server);
  TranslationCache cache(env());
  EXPECT_EQ(U(translateLine(env(), cache, G("你好"))), "你好!");
  EXPECT_EQ(U(cache.lookup(G("你好"))), "你好!");
  // Next time the cached echo fails the test again and the web is asked once more.
  EXPECT_EQ(U(translateLine(env(), cache, G("你好"))), "你好!");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(TranslationEnginesTest, AFailedServiceGivesAnEmptyLine) {
  setSetting("network", "timeout_seconds", "1");
  struct Case {
    const char* name;
    Reply reply;
  } cases[] = {
      {"hung", Reply{"", std::string::npos, true}},
      {"garbage", test::ok("\x01\x02 not json at all")},
      {"error page",
       Reply{test::httpResponse(500, "Internal Server Error", "Content-Type: text/html", "<h1>500</h1>")}},
      {"cut off", Reply{test::httpResponse(200, "OK", "", "{\"data\":[{\"dst\":\"abcdef\"}]}"), 60}},
  };
  for (const Case& c : cases) {
    LocalHttpServer server([&](const RecordedRequest&) { return c.reply; });
    useServer(server);
    TranslationCache cache(homeFile(std::string(c.name) + ".ini"));
    EXPECT_EQ(translateLine(env(), cache, G("你好")), "") << c.name;
    EXPECT_EQ(translateLine(env(), cache, "hello"), "") << c.name;
    EXPECT_EQ(icibaTranslate(env(), "hello"), "") << c.name;
    cache.flush();
    EXPECT_TRUE(IniStore(cache.path()).entries().empty()) << c.name;
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort());
  for (const char* key : {"baidu_translate_web", "google_translate_web", "iciba_translate_web"})
    setSetting("endpoints", key, refused);
  TranslationCache cache(env());
  EXPECT_EQ(translateLine(env(), cache, G("你好")), "");
}

TEST_F(TranslationEnginesTest, ACancelAbandonsAHungRequest) {
  LocalHttpServer server([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  useServer(server);
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  TranslationCache cache(env());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(translateLine(env(), cache, G("你好"), &cancel), "");
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(server.requests().size(), 1u);  // no fallback after a cancel
}

TEST_F(TranslationEnginesTest, TheCacheFileHoldsOneSectionPerKey) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  {
    TranslationCache cache(env());
    translateLine(env(), cache, G("你好"));
    translateLine(env(), cache, "Hello, world 2019");
  }
  IniStore file(homeFile("译文缓存.ini"));
  EXPECT_EQ(file.read(G("你好"), "t"), base64DashEncode(G(test::encodeAsLetters("你好"))));
  EXPECT_EQ(file.read(base64DashEncode("Helloworld"), "t"), base64DashEncode(G("回HELLO WORLD")));
  // Both keys are found again without a request, also for a line that differs only in
  // punctuation and digits.
  const size_t asked = server.requests().size();
  TranslationCache again(env());
  EXPECT_EQ(U(translateLine(env(), again, "Hello world!")), "回HELLO WORLD");
  EXPECT_EQ(U(translateLine(env(), again, G("你好"))), test::encodeAsLetters("你好"));
  EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(TranslationEnginesTest, ATextTheIniCannotHoldIsTranslatedButNotCached) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  TranslationCache cache(env());
  EXPECT_EQ(U(translateLine(env(), cache, G("【注】[1]见下文"))), test::encodeAsLetters("【注】[1]见下文"));
  EXPECT_EQ(cache.lookup(G("【注】[1]见下文")), "");
  cache.flush();
  EXPECT_TRUE(IniStore(cache.path()).entries().empty());
}

TEST_F(TranslationEnginesTest, TheCacheIsReadOnceAndMergedOnWrite) {
  const std::string path = homeFile("译文缓存.ini");
  TranslationCache cache(path);
  EXPECT_TRUE(fileExists(path));  // created empty
  // Another program adds an entry after this cache read the file: this cache does not see it,
  // and keeps it when it writes its own.
  ASSERT_TRUE(IniStore(path).write(G("别处"), "t", base64DashEncode("elsewhere")));
  EXPECT_EQ(cache.lookup(G("别处")), "");
  cache.store(G("这里"), "here");
  ASSERT_TRUE(cache.flush());
  IniStore file(path);
  EXPECT_EQ(file.read(G("别处"), "t"), base64DashEncode("elsewhere"));
  EXPECT_EQ(file.read(G("这里"), "t"), base64DashEncode("here"));
  // Stores reach the file in batches, written while the rewrite goes on: the batch arrives
  // without a flush, and a flush waits for it.
  for (size_t i = 0; i < TranslationCache::kFlushEvery - 1; ++i) cache.store(G("行") + std::to_string(i), "x");
  EXPECT_EQ(file.read(G("行0"), "t"), "");
  cache.store(G("最后"), "y");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (file.read(G("最后"), "t").empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(file.read(G("行0"), "t"), base64DashEncode("x"));
  EXPECT_EQ(file.read(G("最后"), "t"), base64DashEncode("y"));
  // Stores made while a batch is being written go with the next one.
  for (size_t i = 0; i < TranslationCache::kFlushEvery; ++i) cache.store(G("二") + std::to_string(i), "z");
  cache.store(G("再来"), "w");
  ASSERT_TRUE(cache.flush());
  IniStore after(path);
  EXPECT_EQ(after.entries().size(), 2 + 2 * TranslationCache::kFlushEvery + 1);
  EXPECT_EQ(after.read(G("二0"), "t"), base64DashEncode("z"));
  EXPECT_EQ(after.read(G("再来"), "t"), base64DashEncode("w"));
}

// A batch the background write could not store is reported by the next flush; the rewrite
// itself still has every translation.
TEST_F(TranslationEnginesTest, AFailedBackgroundWriteIsReportedByTheNextFlush) {
  test::TempDir gone;
  const std::string dir = gone.file("sub");
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  TranslationCache cache(dir + "/cache.ini");
  std::filesystem::remove_all(dir);  // every write of the file fails from now on
  for (size_t i = 0; i < TranslationCache::kFlushEvery; ++i) cache.store(G("行") + std::to_string(i), "x");
  EXPECT_EQ(cache.lookup(G("行0")), "x");
  EXPECT_FALSE(cache.flush());
  EXPECT_TRUE(cache.flush());  // nothing left to write, and the failure was told once
}

// The cache holds what the translators sent: a link placed at its name is dropped, and the file
// it named is neither read nor written.
TEST_F(TranslationEnginesTest, ALinkAtTheCachesNameIsReplacedNotFollowed) {
  test::TempDir elsewhere;
  const std::string victim = elsewhere.file("victim.ini");
  ASSERT_TRUE(writeFileAtomic(victim, "[x]\r\nt=keep\r\n").ok());
  const std::string path = homeFile("译文缓存.ini");
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
  TranslationCache cache(path);
  cache.store(G("这里"), "here");
  ASSERT_TRUE(cache.flush());
  EXPECT_EQ(readFileBytes(victim).value_or(""), "[x]\r\nt=keep\r\n");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(IniStore(path).read(G("这里"), "t"), base64DashEncode("here"));
}

}  // namespace
}  // namespace mofa
