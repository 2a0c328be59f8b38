// The free rewrites and the API rewrite, run as the window runs them: started by
// RewriteDriver, worked on a thread of their own against a local server that answers as the
// translators do, and applied to an in-memory editor when they end.
#include "rewrite/rewrite_driver.h"

#include <gtest/gtest.h>

#include "editor_fakes.h"
#include "platform/ini_store.h"
#include "rewrite/translation_panel.h"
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

// The round trip of one line through the free mode one, as the local translators give it.
std::string roundTrip(const std::string& utf8Line) {
  // A line for which hasHighByte holds comes back from the fake translators with 回 in front.
  const bool chinese = test::hasHighByte(utf8Line);
  if (chinese) return "回" + utf8Line;
  // English goes to Baidu (upper-cased, with 回), and that Chinese to Google as a code.
  return test::encodeAsLetters(test::fakeTranslation(U(trim(handleEnglishText(G(utf8Line))))));
}

// Tests of runFreeRewrite called directly, with no driver or editor involved.
class FreeRewriteTest : public test::RewriteTest {};

TEST_F(FreeRewriteTest, EveryLineComesBackOnALineOfItsOwn) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  struct Case {
    const char* name;
    std::string document;  // UTF-8
    std::vector<std::string> lines;
  } cases[] = {
      {"one line without a break", "今天很好", {"今天很好"}},
      {"final break ends the last line", "第一行\r\n第二行\r\n", {"第一行", "第二行"}},
      {"blank line kept", "第一行\r\n\r\nEnglish words", {"第一行", "", "English words"}},
  };
  for (const Case& c : cases) {
    std::vector<Text> statuses;
    // The callback receives the lines done, the total, and a status text. The last status must
    // read 100%.
    const FreeRewriteResult r = runFreeRewrite(env(), FreeRewriteMode::One, G(c.document),
                                               [&](int, int, const Text& s) { statuses.push_back(s); });
    std::string expected;
    // Every expected line ends in CRLF, even the last line of a document without a final break. A
    // final break does not add an empty line.
    for (const std::string& line : c.lines) expected += roundTrip(line) + "\r\n";
    EXPECT_EQ(U(r.rewritten), expected) << c.name;
    // The result keeps the document exactly as it was given, which is what showOriginalText later
    // restores.
    EXPECT_EQ(U(r.original), c.document) << c.name;
    EXPECT_FALSE(r.cancelled) << c.name;
    EXPECT_EQ(r.linesDone, static_cast<int>(c.lines.size())) << c.name;
    EXPECT_EQ(U(statuses.back()), "伪原创中....100%") << c.name;
  }
}

// Worked cases: 2/3 gives 66.67%, with two decimals, while 1/4 and 1/8 print as 25% and 12.5%,
// with no trailing zeros.
TEST(RewriteProgressText, KeepsTheFraction) {
  EXPECT_EQ(U(rewriteProgressText(1, 4)), "伪原创中....25%");
  EXPECT_EQ(U(rewriteProgressText(2, 3)), "伪原创中....66.67%");
  EXPECT_EQ(U(rewriteProgressText(1, 8)), "伪原创中....12.5%");
  EXPECT_EQ(U(rewriteProgressText(3, 3)), "伪原创中....100%");
}

TEST_F(FreeRewriteTest, ModeTwoAsksIcibaAloneAndKeepsNoCache) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  const FreeRewriteResult r = runFreeRewrite(env(), FreeRewriteMode::Two, G("你好\r\nabc"));
  // Two lines lead to four requests, all of them to Iciba, and no cache file is written.
  EXPECT_EQ(U(r.rewritten), "回你好\r\n" + test::encodeAsLetters("回ABC") + "\r\n");
  for (const RecordedRequest& q : server.requests()) EXPECT_EQ(test::serviceOf(q), Service::Iciba);
  EXPECT_EQ(server.requests().size(), 4u);
  EXPECT_FALSE(fileExists(homeFile("译文缓存.ini")));
}

TEST_F(FreeRewriteTest, AFullyCachedArticleAsksNothing) {
  LocalHttpServer server(test::translatorReply);
  useServer(server);
  Text article;
  for (int i = 0; i < 50; ++i) article += G("第") + std::to_string(i) + G("行，内容。") + "\r\n";
  const FreeRewriteResult cold = runFreeRewrite(env(), FreeRewriteMode::One, article);
  const size_t asked = server.requests().size();
  // A cold run of 50 lines asks 100 times, two requests per line. The warm run adds no request and
  // yields the same text, so every line was served from the cache.
  EXPECT_EQ(asked, 100u);
  const FreeRewriteResult warm = runFreeRewrite(env(), FreeRewriteMode::One, article);
  EXPECT_EQ(server.requests().size(), asked);
  EXPECT_EQ(warm.rewritten, cold.rewritten);
}

TEST_F(FreeRewriteTest, ACancelKeepsEveryLine) {
  // The third line's first request hangs until the rewrite is cancelled.
  std::atomic<bool> cancel{false};
  std::atomic<int> google{0};
  LocalHttpServer server([&](const RecordedRequest& q) {
    // The third request to Google gets a reply flagged to hang, and the existing comment places it
    // on the third line.
    if (test::serviceOf(q) == Service::Google && ++google == 3) return Reply{"", std::string::npos, true};
    return test::translatorReply(q);
  });
  useServer(server);
  const Text document = G("一\r\n二\r\n三\r\n四\r\n");
  const FreeRewriteResult r = runFreeRewrite(
      env(), FreeRewriteMode::One, document,
      [&](int done, int, const Text&) {
        // Once two lines are done, a detached thread sets the cancel flag after 200 ms, while the
        // third line's request is hanging. The run must then stop and return.
        if (done == 2)
          std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel = true;
          }).detach();
      },
      &cancel);
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.linesDone, 2);
  // Lines finished before the cancel are rewritten. The rest keep their original text, so all four
  // lines remain.
  EXPECT_EQ(U(r.rewritten), "回一\r\n回二\r\n三\r\n四\r\n");
  EXPECT_EQ(r.original, document);
}

// With every translator out of reach, each line keeps its own text and is counted; a line with
// nothing to translate is not counted.
TEST_F(FreeRewriteTest, LinesTheTranslatorsFailOnKeepTheirText) {
  for (FreeRewriteMode mode : {FreeRewriteMode::One, FreeRewriteMode::Two}) {
    const Text document = G("第一行\r\n\r\nSecond line\r\n———\r\n--\r\n");
    const FreeRewriteResult r = runFreeRewrite(env(), mode, document);
    // No server is set here, and the document comes back unchanged in both modes.
    EXPECT_EQ(U(r.rewritten), "第一行\r\n\r\nSecond line\r\n———\r\n--\r\n");
    // Three of the five lines are counted: 第一行, Second line and ———. The blank line and -- are not
    // counted.
    EXPECT_EQ(r.linesNotRewritten, 3);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(U(notRewrittenText(r)),
              "伪原创未完成：有 3 行未能改写（翻译服务没有应答），这些行保持原文。请检查网络连接后重试。");
  }
}

class RewriteDriverTest : public test::RewriteTest {
 protected:
  // The driver keeps the environment it is made with, so it is made once the services are set.
  virtual void serve(const LocalHttpServer& server) {
    useServer(server);
    // The driver acts on editor.context and reports to view, which the tests wait on.
    driver_ = std::make_unique<RewriteDriver>(env(), editor.context, view);
  }
  RewriteDriver& driver() { return *driver_; }

  test::FakeEditor editor;
  test::RecordingRewriteView view;
  std::unique_ptr<RewriteDriver> driver_;
};

TEST_F(RewriteDriverTest, AnEmptyDocumentIsRefused) {
  LocalHttpServer server(test::translatorReply);
  serve(server);
  // Both free modes refuse an empty box. Each refusal shows a dialog, hence two messages, and
  // neither starts a worker nor stores an original.
  EXPECT_FALSE(driver().rewriteFreeOne());
  EXPECT_FALSE(driver().rewriteFreeTwo());
  ASSERT_EQ(editor.dialogs.messages.size(), 2u);
  EXPECT_EQ(U(editor.dialogs.messages[0].text), "别闹，最少也得写点内容吧？");
  EXPECT_EQ(U(editor.dialogs.messages[0].title), "无内容");
  EXPECT_EQ(editor.dialogs.messages[0].buttons, MessageButtons::Ok);
  EXPECT_FALSE(driver().busy());
  EXPECT_EQ(editor.state.originalText, "");
}

TEST_F(RewriteDriverTest, AFreeRewriteReplacesTheDocumentInOneStep) {
  LocalHttpServer server(test::translatorReply);
  serve(server);
  editor.box.setContent(G("甲\r\n乙"));
  // Before any rewrite, these calls leave the box unchanged.
  driver().showOriginalText();  // nothing to show yet
  driver().showRewrittenText();
  EXPECT_EQ(editor.box.content(), G("甲\r\n乙"));

  ASSERT_TRUE(driver().rewriteFreeOne());
  EXPECT_TRUE(driver().busy());
  // A second start is refused while a worker is still running.
  EXPECT_FALSE(driver().rewriteFreeTwo());  // one at a time
  // waitForEnd only waits for the worker's result in view.free. The box changes only when
  // finishFreeRewrite applies that result, as the window does.
  ASSERT_TRUE(view.waitForEnd());
  EXPECT_EQ(editor.box.content(), G("甲\r\n乙"));  // nothing changes until the result is applied
  driver().finishFreeRewrite(*view.free);
  EXPECT_FALSE(driver().busy());
  EXPECT_EQ(U(editor.box.content()), "回甲\r\n回乙\r\n");
  EXPECT_EQ(U(editor.state.originalText), "甲\r\n乙");
  EXPECT_EQ(U(editor.state.rewrittenText), "回甲\r\n回乙\r\n");
  ASSERT_EQ(view.progress.size(), 2u);
  EXPECT_EQ(U(view.progress[1].status), "伪原创中....100%");

  // A single undo brings back the original, so the replacement was one edit.
  editor.box.undo();
  EXPECT_EQ(U(editor.box.content()), "甲\r\n乙");

  // The two views, whatever was typed in between.
  editor.box.setContent(G("别的"));
  driver().showOriginalText();
  EXPECT_EQ(U(editor.box.content()), "甲\r\n乙");
  driver().showRewrittenText();
  EXPECT_EQ(U(editor.box.content()), "回甲\r\n回乙\r\n");
}

TEST_F(RewriteDriverTest, LinesNotRewrittenAreCountedInTheStatusLineAndABox) {
  // A service that is up but answers nothing a translator could use.
  LocalHttpServer server([](const RecordedRequest&) { return Reply{test::httpResponse(503, "Busy", "", "")}; });
  serve(server);
  // A success text from an earlier run is set first, so the test can show that the failure text
  // replaces it.
  editor.window.status = G("伪原创成功4字");
  editor.box.setContent(G("甲\r\n乙"));
  ASSERT_TRUE(driver().rewriteFreeOne());
  ASSERT_TRUE(view.waitForEnd());
  driver().finishFreeRewrite(*view.free);
  // The unchanged lines still come back ending in CRLF. showOriginalText returns the exact
  // original, which has no final break.
  EXPECT_EQ(U(editor.box.content()), "甲\r\n乙\r\n");
  const std::string said = "伪原创未完成：有 2 行未能改写（翻译服务没有应答），这些行保持原文。请检查网络连接后重试。";
  EXPECT_EQ(U(editor.window.status), said);
  ASSERT_EQ(editor.dialogs.messages.size(), 1u);
  EXPECT_EQ(U(editor.dialogs.messages[0].text), said);
  EXPECT_EQ(editor.dialogs.messages[0].icon, MessageIcon::Exclamation);
  driver().showOriginalText();
  EXPECT_EQ(U(editor.box.content()), "甲\r\n乙");
}

TEST_F(RewriteDriverTest, StopWaitsForTheWorkerAndAppliesNothing) {
  // Every request hangs.
  LocalHttpServer server([](const RecordedRequest&) { return Reply{"", std::string::npos, true}; });
  serve(server);
  editor.box.setContent(G("甲"));
  ASSERT_TRUE(driver().rewriteFreeOne());
  // Gives the worker time to reach its hanging request before stop is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  driver().stop();
  // stop must return within 5 s even though the request never answers. Nothing is applied to the
  // box.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(driver().busy());
  EXPECT_EQ(editor.box.content(), G("甲"));
}

class ApiRewriteTest : public RewriteDriverTest {
 protected:
  void serve(const LocalHttpServer& server) override {
    RewriteDriverTest::serve(server);
    client = std::make_unique<TranslateClient>(env());
    // The client's settings are loaded into the panel before the language lists are filled.
    loadClientSettings(*client, env(), panel);
    fillLanguageLists(*client, panel);
  }
  // Starts, waits for and applies an API rewrite, as the window would.
  void run() {
    ASSERT_TRUE(driver().rewriteByApi(*client, panel));
    ASSERT_TRUE(view.waitForEnd());
    driver().finishApiRewrite(*view.api, panel);
  }
  std::unique_ptr<TranslateClient> client;
  MemoryTranslationPanel panel;
};

TEST_F(ApiRewriteTest, RewritesAndCountsTheCharacters) {
  LocalHttpServer server(test::translatorReply);
  serve(server);
  // A stored original from earlier is set, so the test can show the API mode does not touch it.
  editor.state.originalText = G("更早的原文");
  editor.box.setContent(G("第一段\r\n第二段"));
  run();
  EXPECT_EQ(U(editor.box.content()), "回第一段\r\n回第二段\r\n");
  // 10 is half of the 20 GBK bytes of 回第一段, CRLF, 回第二段, CRLF.
  EXPECT_EQ(U(editor.window.status), "伪原创成功10字");
  EXPECT_EQ(U(panel.fromContent), "第一段\r\n第二段");
  // The target box holds the result of the first request, zh to en, with each line encoded as
  // letters.
  EXPECT_EQ(U(panel.toContent()), test::encodeAsLetters("第一段") + "\r\n" + test::encodeAsLetters("第二段") + "\r\n");
  EXPECT_EQ(U(editor.state.originalText), "更早的原文");  // the API mode leaves both alone
  EXPECT_EQ(editor.state.rewrittenText, "");
  const auto asked = server.requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(test::formValue(asked[0].body, "from") + ">" + test::formValue(asked[0].body, "to"), "zh>en");
  // The two requests go there and back: zh to en, then en to zh.
  EXPECT_EQ(test::formValue(asked[1].body, "from") + ">" + test::formValue(asked[1].body, "to"), "en>zh");
  // The credentials the request used were stored beside the program.
  EXPECT_EQ(test::formValue(asked[0].body, "appid"), builtInAppId(env()));
  // The panel shows the AppID that signed the request.
  EXPECT_EQ(panel.appIdText, builtInAppId(env()));
}

TEST(ApiSuccessText, HalvesTheByteLength) {
  EXPECT_EQ(U(apiSuccessText(10)), "伪原创成功5字");
  // Halving keeps a half character: 5 bytes give 2.5.
  EXPECT_EQ(U(apiSuccessText(5)), "伪原创成功2.5字");
}

TEST_F(ApiRewriteTest, AFailedRequestKeepsTheDocumentAndSaysWhy) {
  struct Case {
    const char* name;
    int failingRequest;  // 1 or 2
    std::string toContent;
  } cases[] = {
      {"first", 1, "错误代码: 54001（签名错误，密钥不正确）\r\n错误信息: Invalid Sign"},
      {"second", 2,
       test::encodeAsLetters("三段文字") + "\r\n错误代码: 54001（签名错误，密钥不正确）\r\n错误信息: Invalid Sign"},
  };
  for (const Case& c : cases) {
    int n = 0;
    LocalHttpServer server([&](const RecordedRequest& q) {
      // With a failure at the first request, the target box holds only the error. With a failure
      // at the second, it keeps the first request's result above the error.
      if (++n == c.failingRequest) return test::ok(R"({"error_code":"54001","error_msg":"Invalid Sign"})");
      return test::translatorReply(q);
    });
    serve(server);
    editor.box.setContent(G("三段文字"));
    // The fixture lives through every case, so the earlier dialogs and result are cleared. serve
    // builds a fresh driver and client for each case.
    editor.dialogs.messages.clear();
    view.api.reset();
    run();
    EXPECT_EQ(U(editor.box.content()), "三段文字") << c.name;
    EXPECT_EQ(U(panel.toContent()), c.toContent) << c.name;
    ASSERT_EQ(editor.dialogs.messages.size(), 1u) << c.name;
    EXPECT_EQ(U(editor.dialogs.messages[0].text),
              "伪原创收费失败，文档保持不变。\r\n错误代码: 54001（签名错误，密钥不正确）\r\n错误信息: Invalid Sign\r\n"
              "请检查 RegistrationKey.Json 中的 AppID 和密钥是否正确，以及翻译服务是否已开通。")
        << c.name;
    // The success text of an earlier rewrite does not stay in the status line.
    EXPECT_EQ(U(editor.window.status), "伪原创失败，文档保持不变") << c.name;
  }
}

TEST_F(ApiRewriteTest, AnEmptyAnswerShowsTheWarning) {
  LocalHttpServer server([](const RecordedRequest& q) {
    // The static counter persists across requests, so every even-numbered request, the en to zh
    // step, gets an empty trans_result.
    static int n = 0;
    if (++n % 2 == 0) return test::ok(R"({"from":"en","to":"zh","trans_result":[]})");
    return test::translatorReply(q);
  });
  serve(server);
  editor.box.setContent(G("正文"));
  run();
  // An empty answer leaves the box unchanged and shows the warning dialog titled 错误.
  EXPECT_EQ(U(editor.box.content()), "正文");
  ASSERT_EQ(editor.dialogs.messages.size(), 1u);
  EXPECT_EQ(U(editor.dialogs.messages[0].text), "伪原创可能存在异常，请去官方更新最新版本");
  EXPECT_EQ(U(editor.dialogs.messages[0].title), "错误");
}

TEST_F(ApiRewriteTest, TheUsersOwnCredentialsSignTheRequest) {
  LocalHttpServer server(test::translatorReply);
  serve(server);
  // Credentials in RegistrationKey.Json take the place of the built-in AppID.
  ASSERT_TRUE(writeFileAtomic(homeFile("RegistrationKey.Json"), R"({"AppID":"mine","SecretKey":"my-key"})").ok());
  editor.box.setContent(G("正文"));
  run();
  const RecordedRequest q = server.requests().at(0);
  EXPECT_EQ(test::formValue(q.body, "appid"), "mine");
  // The signature is the MD5 of the AppID, the UTF-8 query, the salt sent in the request, and the
  // secret key, in that order.
  EXPECT_EQ(test::formValue(q.body, "sign"),
            test::md5Hex("mine" + gbkToUtf8(G("正文")) + test::formValue(q.body, "salt") + "my-key"));
  // After the run, the credential file still holds exactly the bytes the test wrote.
  EXPECT_EQ(readFileBytes(homeFile("RegistrationKey.Json")).value_or(""), R"({"AppID":"mine","SecretKey":"my-key"})");
}

}  // namespace
}  // namespace mofa
