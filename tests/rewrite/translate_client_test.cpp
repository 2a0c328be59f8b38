// The translation-API client against a local server that answers as the API does: the signed
// form, the answers and errors, the language table, the settings file and its credentials.
#include "rewrite/translate_client.h"

#include <gtest/gtest.h>

#include <set>

#include "editor_fakes.h"
#include "platform/settings.h"
#include "rewrite/translation_panel.h"
#include "rewrite_test_support.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::LocalHttpServer;
using test::RecordedRequest;
using test::Reply;
using test::U;

class TranslateClientTest : public test::RewriteTest {
 protected:
  TranslateClient openClient() {
    TranslateClient client(env());
    client.open(homeFile("RegistrationKey.Json"));
    return client;
  }
};

TEST(MakeSign, IsTheMd5OfTheFourPartsInLowerCaseHex) {
  EXPECT_EQ(makeSign("myid", gbkToUtf8(G("今天很好")), "0123456789", "secret"), "0aa38b040e37edc8f4f4f51e0bc2532b");
}

TEST(MakeSalt, IsAlwaysTenDigits) {
  std::set<Text> seen;
  for (int i = 0; i < 200; ++i) {
    const Text salt = makeSalt();
    ASSERT_EQ(salt.size(), 10u) << salt;
    EXPECT_EQ(salt.find_first_not_of("0123456789"), std::string::npos) << salt;
    seen.insert(salt);
  }
  EXPECT_GT(seen.size(), 190u);
}

TEST_F(TranslateClientTest, SendsTheSignedFormInOrder) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  TranslateClient client = openClient();
  ASSERT_TRUE(client.setAppId("20190125000001"));
  ASSERT_TRUE(client.setSecretKey("k3y"));
  const Text text = G("第一段 & 100%\r\n第二段");
  const TranslateResult r = client.translate(text, G("中文"), G("英语"));
  ASSERT_EQ(r.isError, 0) << U(r.errorMessage);

  const RecordedRequest q = server.lastRequest();
  EXPECT_EQ(q.requestLine, "POST /api/trans/vip/translate HTTP/1.1");
  EXPECT_EQ(q.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(test::formNames(q.body), (std::vector<std::string>{"q", "from", "to", "appid", "salt", "sign"}));
  EXPECT_EQ(q.body.substr(0, q.body.find('&')), "q=" + urlEncode(text, true, true));
  EXPECT_EQ(test::formValue(q.body, "q"), gbkToUtf8(text));
  EXPECT_EQ(test::formValue(q.body, "from"), "zh");
  EXPECT_EQ(test::formValue(q.body, "to"), "en");
  EXPECT_EQ(test::formValue(q.body, "appid"), "20190125000001");
  const std::string salt = test::formValue(q.body, "salt");
  EXPECT_EQ(salt.size(), 10u);
  EXPECT_EQ(test::formValue(q.body, "sign"), test::md5Hex("20190125000001" + gbkToUtf8(text) + salt + "k3y"));
  EXPECT_EQ(q.body.find("k3y"), std::string::npos);  // the key itself never travels

  EXPECT_EQ(r.from, "zh");
  EXPECT_EQ(r.to, "en");
  ASSERT_EQ(r.pairs.size(), 2u);
  EXPECT_EQ(U(r.pairs[0].src), "第一段 & 100%");
  EXPECT_EQ(U(r.pairs[0].dst), test::encodeAsLetters("第一段 & 100%"));
  EXPECT_EQ(U(r.pairs[1].src), "第二段");
}

TEST_F(TranslateClientTest, DefaultLanguagesAreAutoToEnglish) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  openClient().translate("x");
  EXPECT_EQ(test::formValue(server.lastRequest().body, "from"), "auto");
  EXPECT_EQ(test::formValue(server.lastRequest().body, "to"), "en");
  openClient().translate("x", G("火星语"), G("繁体中文"));
  EXPECT_EQ(test::formValue(server.lastRequest().body, "from"), "");
  EXPECT_EQ(test::formValue(server.lastRequest().body, "to"), "cht");
}

TEST_F(TranslateClientTest, AnswersAndErrors) {
  struct Case {
    const char* name;
    Reply reply;
    int isError;
    std::int64_t code;
    std::string message;  // UTF-8
    size_t pairs;
  } cases[] = {
      {"52000 with two entries",
       test::ok(
           R"({"error_code":"52000","from":"zh","to":"en","trans_result":[{"src":"a","dst":"b"},{"src":"c","dst":"d"}]})"),
       0, 52000, "", 2},
      {"no error code", test::ok(R"({"from":"zh","to":"en","trans_result":[{"src":"a","dst":"b"}]})"), 0, 0, "", 1},
      {"54001", test::ok(R"({"error_code":"54001","error_msg":"Invalid Sign"})"), 1, 54001, "Invalid Sign", 0},
      {"numeric code", test::ok(R"({"error_code":58001,"error_msg":"\u8bed\u8a00"})"), 1, 58001, "语言", 0},
      {"status 500", Reply{test::httpResponse(500, "Internal Server Error", "", "{}")}, 1, -1, "Http.GetStatus() = 500",
       0},
      {"not json", test::ok("<html>maintenance</html>"), 1, -1, "返回Json解析错误", 0},
      {"empty body", test::ok(""), 1, -1, "返回Json解析错误", 0},
  };
  for (const Case& c : cases) {
    LocalHttpServer server([&](const RecordedRequest&) { return c.reply; });
    useServer(server);
    const TranslateResult r = openClient().translate("x");
    EXPECT_EQ(r.isError, c.isError) << c.name;
    EXPECT_EQ(r.errorCode, c.code) << c.name;
    EXPECT_EQ(U(r.errorMessage), c.message) << c.name;
    EXPECT_EQ(r.pairs.size(), c.pairs) << c.name;
  }
  setSetting("endpoints", "baidu_translate_api", "http://127.0.0.1:" + std::to_string(LocalHttpServer::refusedPort()));
  EXPECT_EQ(openClient().translate("x").errorMessage, "Http.GetStatus() = 0");
}

TEST_F(TranslateClientTest, ACancelAbandonsTheRequest) {
  LocalHttpServer server([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  useServer(server);
  std::atomic<bool> cancel{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(openClient().translate("x", std::nullopt, std::nullopt, &cancel).isError, 1);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(TranslateClientTest, LanguageTable) {
  const TranslateClient client(env());
  const TextList names = client.languageNames();
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(U(names[0]), "自动检测");
  EXPECT_EQ(U(names[28]), "越南语");
  EXPECT_EQ(client.languageCode(G("繁体中文")), "cht");
  EXPECT_EQ(client.languageCode(G("文言文")), "wyw");
  EXPECT_EQ(client.languageCode(G("火星语")), "");
  EXPECT_EQ(client.languageCode("a.b[0]"), "");

  MemoryTranslationPanel panel;
  fillLanguageLists(client, panel);
  ASSERT_EQ(panel.fromLanguages.size(), 29u);
  ASSERT_EQ(panel.toLanguages.size(), 28u);
  EXPECT_EQ(U(panel.fromLanguage(1)), "中文");
  EXPECT_EQ(U(panel.toLanguage(1)), "英语");
  EXPECT_EQ(U(panel.fromLanguage(2)), "英语");
  EXPECT_EQ(U(panel.toLanguage(0)), "中文");
  EXPECT_EQ(panel.fromSelected, 0);
  EXPECT_EQ(panel.toSelected, 0);
}

TEST_F(TranslateClientTest, SettingsFileIsOwnerOnlyJson) {
  TranslateClient client = openClient();
  EXPECT_EQ(client.appId(), "");
  EXPECT_EQ(client.readSettingsText(), "");
  ASSERT_TRUE(client.setAppId("111"));
  EXPECT_EQ(client.readSettingsText(), R"({"AppID":"111"})");
  ASSERT_TRUE(client.setSecretKey("s\"2"));
  EXPECT_EQ(client.readSettingsText(), R"({"AppID":"111","SecretKey":"s\"2"})");
  EXPECT_EQ(env().files.permissions(homeFile("RegistrationKey.Json")), 0600u);
  EXPECT_EQ(openClient().secretKey(), "s\"2");

  ASSERT_TRUE(env().files.writeAtomic(homeFile("RegistrationKey.Json"), "not json {").ok());
  EXPECT_EQ(openClient().appId(), "");
}

// A file system whose writes fail, as on a full disk.
class FullDisk : public RealFileSystem {
 public:
  Status writeAtomic(const std::string& path, std::string_view, bool) override {
    return Status::failure("disk full: " + path);
  }
};

TEST_F(TranslateClientTest, StoringCredentialsKeepsTheUsersOwn) {
  MemoryTranslationPanel panel;
  FakeDialogs dialogs;
  const Text builtInId = Settings::builtInDefault("translate_api", "app_id");
  const Text builtInKey = Settings::builtInDefault("translate_api", "secret_key");
  ASSERT_FALSE(builtInId.empty());
  ASSERT_FALSE(builtInKey.empty());

  // No file: both built-in values are written.
  TranslateClient client(env());
  loadClientSettings(client, env(), panel);
  EXPECT_EQ(panel.appIdText, "");
  EXPECT_TRUE(storeBuiltInCredentials(client, env(), dialogs));
  EXPECT_EQ(openClient().appId(), builtInId);
  EXPECT_EQ(openClient().secretKey(), builtInKey);

  // The user's own credentials stay, also a key given without an AppID.
  ASSERT_TRUE(
      env().files.writeAtomic(homeFile("RegistrationKey.Json"), R"({"AppID":"mine","SecretKey":"my-key"})").ok());
  loadClientSettings(client, env(), panel);
  EXPECT_EQ(panel.appIdText, "mine");
  EXPECT_EQ(panel.secretKeyText, "my-key");
  EXPECT_TRUE(storeBuiltInCredentials(client, env(), dialogs));
  EXPECT_EQ(openClient().appId(), "mine");
  EXPECT_EQ(openClient().secretKey(), "my-key");
  ASSERT_TRUE(env().files.writeAtomic(homeFile("RegistrationKey.Json"), R"({"SecretKey":"my-key"})").ok());
  loadClientSettings(client, env(), panel);
  EXPECT_TRUE(storeBuiltInCredentials(client, env(), dialogs));
  EXPECT_EQ(openClient().appId(), builtInId);
  EXPECT_EQ(openClient().secretKey(), "my-key");
  EXPECT_TRUE(dialogs.messages.empty());

  // The mofa.ini setting is the built-in value.
  setSetting("translate_api", "app_id", "from-ini");
  ASSERT_TRUE(env().files.remove(homeFile("RegistrationKey.Json")).ok());
  loadClientSettings(client, env(), panel);
  storeBuiltInCredentials(client, env(), dialogs);
  EXPECT_EQ(openClient().appId(), "from-ini");
}

TEST_F(TranslateClientTest, AFailedSaveSaysSo) {
  FullDisk disk;
  CurlHttpTransport http;
  FakeClock clock;
  const Environment full = makeEnvironment(http, clock, disk, environment_.home());
  FakeDialogs dialogs;
  MemoryTranslationPanel panel;
  TranslateClient client(full);
  loadClientSettings(client, full, panel);
  EXPECT_FALSE(storeBuiltInCredentials(client, full, dialogs));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(U(dialogs.messages[0].text), "保存AppID失败");
  EXPECT_EQ(dialogs.messages[0].title, "");
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::Critical);

  // An AppID already there: the key's save fails next.
  ASSERT_TRUE(writeFileAtomic(homeFile("RegistrationKey.Json"), R"({"AppID":"mine"})").ok());
  loadClientSettings(client, full, panel);
  EXPECT_FALSE(storeBuiltInCredentials(client, full, dialogs));
  EXPECT_EQ(U(dialogs.messages.back().text), "保存密钥失败");
  for (const auto& m : dialogs.messages) EXPECT_EQ(m.text.find(builtInSecretKey(full)), std::string::npos);
}

}  // namespace
}  // namespace mofa
