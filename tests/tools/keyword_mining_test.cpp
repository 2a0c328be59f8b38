/*
 * Tests the keyword-mining tool end to end: parsing a suggestion reply, listing keywords without
 * repeats, turning a keyword into a file name, mining through a local suggestion server, and the
 * KeywordQuery window logic. SuggestionServer answers from a map of completions and can hold one
 * keyword's answer, so a test can stop or close a query while a request is outstanding.
 * KeywordMiningTest points the "endpoints" / "baidu_suggestion" setting at that server and seeds
 * three keywords before each test. Window tests drive KeywordQuery through toggle() and stop(),
 * run the closures it posts until it is done, and then check what RecordingKeywordView was told
 * and what was written to disk.
 */
#include "tools/keyword_mining.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "local_http_server.h"
#include "platform/file_system.h"
#include "tools_test_support.h"
#include "update/update_check.h"

namespace mofa {
namespace {

using test::G;
using test::U;

// The parser takes what stands between "s:[" and the closing "]" and splits it at every comma. A
// missing list, a missing closing bracket or a page that is not the script all give an empty
// result rather than an error.
TEST(ParseSuggestions, ListAfterSColon) {
  struct Case {
    const char* name;
    std::string reply;
    std::vector<std::string> expected;  // UTF-8
  } cases[] = {
      {"the service's reply",
       G("window.baidu.sug({q:\"手机\",p:false,s:[\"手机壳\",\"手机膜\"]});"),
       {"手机壳", "手机膜"}},
      {"empty list", "window.baidu.sug({q:\"x\",p:false,s:[]});", {}},
      {"no list", "window.baidu.sug({q:\"x\",p:false});", {}},
      {"no closing bracket", "s:[\"a\",\"b\"", {}},
      {"a comma inside a completion splits it", "s:[\"a,b\",\"c\"]", {"a", "b", "c"}},
      {"an error page", "<html>502 Bad Gateway</html>", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Each parsed Text goes through U so it can be compared with the UTF-8 expectations, and the
    // case name is streamed so that a failure says which case broke.
    for (const Text& t : parseSuggestions(c.reply)) got.push_back(U(t));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Each keyword is kept only at its first place. Matching is on the whole keyword and is
// case-sensitive, so a prefix is never treated as a duplicate. Every line ends in CR LF. Example:
// b, a, b, c, a gives "b\r\na\r\nc\r\n", and an empty list gives an empty string.
TEST(ListKeywords, FirstOccurrenceWins) {
  struct Case {
    const char* name;
    std::vector<std::string> collected;
    std::string listing;
  } cases[] = {
      {"duplicates listed once at their first place", {"b", "a", "b", "c", "a"}, "b\r\na\r\nc\r\n"},
      {"a keyword that begins a longer one is not its duplicate", {"手机壳", "手机"}, "手机壳\r\n手机\r\n"},
      {"a longer keyword is not the duplicate of its beginning", {"手机", "手机壳"}, "手机\r\n手机壳\r\n"},
      {"case matters", {"iPhone", "iphone"}, "iPhone\r\niphone\r\n"},
      {"nothing collected", {}, ""},
  };
  for (const Case& c : cases) {
    TextList collected;
    for (const auto& k : c.collected) collected.push_back(G(k));
    EXPECT_EQ(U(listKeywords(collected)), c.listing) << c.name;
  }
}

// Every character that could leave or name a path becomes one "_", and ".TXT" is appended. This
// covers each dot of a "..", "/", "\\", the control characters tab, newline and DEL, and : * ? " <
// > |. Spaces, '#' and '&' stay as they are. Example: "../../etc/passwd" becomes six underscores,
// then "etc_passwd.TXT".
TEST(KeywordFileName, KeptInsideTheProgramDirectory) {
  struct Case {
    const char* name;
    std::string keyword;  // UTF-8
    std::string file;
  } cases[] = {
      {"plain", "手机壳", "手机壳.TXT"},
      {"spaces and symbols stay", "C# 教程 & 入门", "C# 教程 & 入门.TXT"},
      {"parent directory", "..", "__.TXT"},
      {"climbing out", "../../etc/passwd", "______etc_passwd.TXT"},
      {"absolute path", "/tmp/x", "_tmp_x.TXT"},
      {"backslashes", "..\\x", "___x.TXT"},
      {"control characters", "a\tb\nc\x7f", "a_b_c_.TXT"},
      {"characters Windows refuses", "a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.TXT"},
      {"dots inside a name", "v1..2", "v1__2.TXT"},
  };
  // The keyword goes in through G, and the returned name is compared directly with the UTF-8
  // literal.
  for (const Case& c : cases) EXPECT_EQ(keywordFileName(G(c.keyword)), c.file) << c.name;
}

// The suggestion service: completions by keyword, answered as GBK script text. The answer for
// one keyword can be held back until the test releases it.
class SuggestionServer {
 public:
  // The handler cuts the keyword out of the target between "/su?wd=" and "&p=2" and
  // percent-decodes it. It then waits while that keyword is held and answers with its stored
  // completions in a script reply labelled charset gbk.
  SuggestionServer()
      : server_([this](const test::RecordedRequest& r) {
          // A keyword that was never set finds no entry, so completions_[keyword] below creates an
          // empty list and the reply carries "s:[]".
          const Text keyword = percentDecode(textBetween(r.target(), "/su?wd=", "&p=2"), true);
          // The wait is at most 500 × 10 ms, about 5 s, so a test that never releases cannot block
          // a server thread forever. After that the answer goes out anyway.
          for (int i = 0; i < 500 && isHeld(keyword); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          // The lock is taken only after the wait. isHeld locks on its own, so release() from the
          // test thread can get in while a request is waiting.
          std::lock_guard<std::mutex> lock(mutex_);
          std::string list;
          // The first completion gets only an opening quote and each later one gets a comma before
          // it. Example: {"x", "y"} gives "x","y".
          for (const Text& c : completions_[keyword]) list += (list.empty() ? "\"" : ",\"") + c + "\"";
          return test::ok("window.baidu.sug({q:\"" + keyword + "\",p:false,s:[" + list + "]});",
                          "Content-Type: text/javascript; charset=gbk");
        }) {}

  // Replaces any earlier list for the keyword instead of adding to it. An empty vector makes the
  // service answer with an empty list.
  void set(const std::string& keyword, std::vector<std::string> completions) {
    std::lock_guard<std::mutex> lock(mutex_);
    TextList& list = completions_[G(keyword)];
    list.clear();
    for (const auto& c : completions) list.push_back(G(c));
  }
  // Only one keyword can be held at a time, and holding another replaces the first.
  void hold(const std::string& keyword) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = G(keyword);
  }
  // An empty held_ counts as nothing held in isHeld, so releasing stores an empty keyword.
  void release() { hold(""); }
  // The keywords asked for, in order (UTF-8).
  std::vector<std::string> askedFor() const {
    // The keyword is decoded from each recorded target exactly as the handler does it. The result
    // lists the keywords in the order the requests reached the server, with repeats included.
    std::vector<std::string> out;
    for (const auto& r : server_.requests())
      out.push_back(U(percentDecode(textBetween(r.target(), "/su?wd=", "&p=2"), true)));
    return out;
  }
  const test::LocalHttpServer& server() const { return server_; }
  std::string base() const {
    const std::string url = server_.url("/");
    // Drops the last character of url("/"), its slash, so the value can serve as the endpoint base
    // that the tool adds its own path to.
    return url.substr(0, url.size() - 1);
  }

 private:
  bool isHeld(const Text& keyword) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read under the mutex because server threads read held_ while the test thread changes it.
    return !held_.empty() && held_ == keyword;
  }

  // Guards completions_ and held_, which the server's request threads and the test thread share.
  std::mutex mutex_;
  std::map<Text, TextList> completions_;
  Text held_;
  test::LocalHttpServer server_;  // last: its threads stop before the members they use go
};

// The fixture points the suggestion endpoint at the fake server and seeds the completions. The
// seed "手机" lists itself among its completions, so the fuzzy test can show that a keyword already
// listed is not listed twice. env_ is declared after suggestions_, so it is destroyed first and
// the server outlives it.
class KeywordMiningTest : public ::testing::Test {
 protected:
  KeywordMiningTest() {
    env_.setSetting("endpoints", "baidu_suggestion", suggestions_.base());
    suggestions_.set("手机壳", {"手机壳 苹果", "手机膜"});
    suggestions_.set("手机膜", {"手机膜 钢化"});
    suggestions_.set("手机", {"手机壳", "手机膜", "手机"});
  }

  SuggestionServer suggestions_;
  test::ToolsEnvironment env_;
};

// Trace: the seed is asked first, and each of its three completions is then asked once.
// Completions of completions, such as "手机壳 苹果", are listed but not asked. Each completion is
// followed by its own new completions. The second answer for "手机" brings only keywords already
// listed, so the listing holds five lines.
TEST_F(KeywordMiningTest, FuzzyExpandsEachCompletionOnce) {
  KeywordMining m = mineKeywords(env_.env(), G("手机"), {});
  EXPECT_FALSE(m.stopped);
  EXPECT_EQ(U(m.listing), "手机壳\r\n手机壳 苹果\r\n手机膜\r\n手机膜 钢化\r\n手机\r\n");
  EXPECT_EQ(suggestions_.askedFor(), (std::vector<std::string>{"手机", "手机壳", "手机膜", "手机"}));
}

// With fuzzy off, only the seed is asked. The progress hook fires once per listed completion, in
// listing order.
TEST_F(KeywordMiningTest, ExactAsksOnlyForTheSeed) {
  KeywordMiningHooks hooks;
  hooks.fuzzy = [] { return false; };
  std::vector<std::string> progress;
  hooks.progress = [&](const Text& c) { progress.push_back(U(c)); };
  KeywordMining m = mineKeywords(env_.env(), G("手机"), hooks);
  EXPECT_EQ(U(m.listing), "手机壳\r\n手机膜\r\n手机\r\n");
  EXPECT_EQ(progress, (std::vector<std::string>{"手机壳", "手机膜", "手机"}));
  EXPECT_EQ(suggestions_.askedFor(), std::vector<std::string>{"手机"});
}

// The fuzzy hook is read once per seed completion, three times here, and returns true only the
// first time. So only "手机壳" is expanded, and "手机膜 钢化" never appears.
TEST_F(KeywordMiningTest, FuzzyIsReadAtEachCompletion) {
  KeywordMiningHooks hooks;
  int asked = 0;
  hooks.fuzzy = [&] { return ++asked == 1; };  // switched off after the first completion
  KeywordMining m = mineKeywords(env_.env(), G("手机"), hooks);
  EXPECT_EQ(U(m.listing), "手机壳\r\n手机壳 苹果\r\n手机膜\r\n手机\r\n");
  EXPECT_EQ(asked, 3);
}

// The whole keyword is percent-encoded into the single wd parameter. '#', the space and '&' arrive
// as %23, %20 and %26 and so cannot cut the keyword short or end the query string.
TEST_F(KeywordMiningTest, KeywordTravelsWhole) {
  fetchSuggestions(env_.env(), G("C# 教程&x"));
  EXPECT_EQ(suggestions_.server().lastRequest().target(), "/su?wd=C%23%20%E6%95%99%E7%A8%8B%26x&p=2");
}

// Each hostile keyword must be saved under its sanitized name directly inside the program
// directory, holding exactly the bytes it was given.
TEST_F(KeywordMiningTest, HostileKeywordsStayInTheProgramDirectory) {
  const std::filesystem::path home = env_.home();
  for (const char* keyword : {"../逃逸", "../../x", "..", "/tmp/绝对", "a/b", "..\\c"}) {
    ASSERT_TRUE(saveKeywordList(env_.env(), G(keyword), G("列表\r\n")).ok()) << keyword;
    const std::string path = env_.file(keywordFileName(G(keyword)));
    EXPECT_EQ(std::filesystem::path(path).parent_path(), home) << keyword;
    EXPECT_EQ(readFileBytes(path).value_or(""), G("列表\r\n")) << keyword;
  }
  // These are the paths the raw keywords "../逃逸" and "/tmp/绝对" would have reached.
  EXPECT_FALSE(std::filesystem::exists(home.parent_path() / "逃逸.TXT"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/绝对.TXT"));
}

// A window's view of the keyword query, recording what it was told.
struct RecordingKeywordView : KeywordView {
  void setQueryCaption(const Text& caption) override { captions.push_back(U(caption)); }
  void setResults(const Text& text) override { results = U(text); }
  void setProgress(const Text& text) override { progress = U(text); }
  // A message is stored as "title: text", so tests can check the title and the text in one string.
  void showMessage(const Text& text, const Text& title) override { messages.push_back(U(title) + ": " + U(text)); }
  void setSavedFile(const std::string& path) override { savedFile = path; }
  std::vector<std::string> captions, messages;
  std::string savedFile;
  std::string results = "(untouched)", progress;
};

TEST_F(KeywordMiningTest, QueryListsAndSavesGbk) {
  RecordingKeywordView view;
  test::PostedClosures window;
  KeywordQuery query(env_.env(), view, window.poster());
  // toggle clears the results and switches the caption to "停止" at once, before any posted closure
  // has run. The two checks that follow rely on this.
  query.toggle(G("手机"));
  EXPECT_EQ(view.results, "");
  EXPECT_EQ(view.captions, std::vector<std::string>{"停止"});
  // ASSERT, so the later checks never run against a query that did not finish within the wait.
  ASSERT_TRUE(window.runUntil([&] { return !query.running(); }));
  EXPECT_EQ(view.results, "手机壳\r\n手机壳 苹果\r\n手机膜\r\n手机膜 钢化\r\n手机\r\n");
  EXPECT_EQ(view.captions, (std::vector<std::string>{"停止", "查询"}));
  // The last line says the query is over, how many keywords there are and the file's full path.
  EXPECT_EQ(view.progress, "完成：共 5 个关键词，已保存到 " + env_.file("手机.TXT"));
  EXPECT_EQ(view.savedFile, env_.file("手机.TXT"));
  EXPECT_EQ(readFileBytes(env_.file("手机.TXT")).value_or(""),
            G("手机壳\r\n手机壳 苹果\r\n手机膜\r\n手机膜 钢化\r\n手机\r\n"));
  EXPECT_TRUE(view.messages.empty());
}

// An empty keyword is refused before any request is made. The caption still flips to "停止" and back
// to "查询", and running() stays false.
TEST_F(KeywordMiningTest, EmptyKeywordAsksForOne) {
  RecordingKeywordView view;
  test::PostedClosures window;
  KeywordQuery query(env_.env(), view, window.poster());
  query.toggle("");
  EXPECT_EQ(view.messages, std::vector<std::string>{"错误提示: 请输入关键词！"});
  EXPECT_EQ(view.captions, (std::vector<std::string>{"停止", "查询"}));
  EXPECT_FALSE(query.running());
  EXPECT_TRUE(suggestions_.server().requests().empty());
}

// Holding "手机膜" blocks the worker on its second request. The progress line naming that keyword
// shows the query is in flight when the second toggle stops it.
TEST_F(KeywordMiningTest, StoppingClickDropsTheQuery) {
  suggestions_.hold("手机膜");
  RecordingKeywordView view;
  test::PostedClosures window;
  KeywordQuery query(env_.env(), view, window.poster());
  query.toggle(G("手机"));
  ASSERT_TRUE(window.runUntil([&] { return view.progress == "查询:手机膜 相关下拉。。。"; }));
  query.toggle(G("手机"));  // 停止
  EXPECT_FALSE(query.running());
  EXPECT_EQ(view.captions, (std::vector<std::string>{"停止", "查询"}));
  EXPECT_EQ(view.results, "");
  // No longer "查询:手机膜 相关下拉。。。", as if the query were still going.
  EXPECT_EQ(view.progress, "已停止：本次查询的关键词未列出，也未保存");
  // The held answer is released before stop() waits for the worker. Running the window afterwards
  // delivers whatever the stopped worker posted, and those closures must neither list nor save
  // anything.
  suggestions_.release();
  query.stop();  // waits for the worker
  window.run();
  EXPECT_EQ(view.results, "");
  EXPECT_FALSE(fileExists(env_.file("手机.TXT")));
}

// The query is destroyed inside the block. stop() must return within 4 s even though the server
// would hold its answer for up to 5 s.
TEST_F(KeywordMiningTest, ClosingDuringAQueryStopsIt) {
  suggestions_.hold("手机壳");
  RecordingKeywordView view;
  test::PostedClosures window;
  {
    KeywordQuery query(env_.env(), view, window.poster());
    query.toggle(G("手机"));
    ASSERT_TRUE(window.runUntil([&] { return view.progress == "查询:手机壳 相关下拉。。。"; }));
    const auto start = std::chrono::steady_clock::now();
    query.stop();  // the held request is abandoned rather than waited for
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  // The closures posted by the destroyed query run only now, and they must leave the view and the
  // disk untouched.
  suggestions_.release();
  window.run();
  EXPECT_EQ(view.results, "");
  EXPECT_FALSE(fileExists(env_.file("手机.TXT")));
}

TEST_F(KeywordMiningTest, FailedSaveIsReported) {
  // The environment's file system is made to fail writes. The error message then carries the
  // target path and the write failure's reason, the progress line gives the count without a path,
  // and savedFile stays empty.
  env_.files().failWrites = true;
  RecordingKeywordView view;
  test::PostedClosures window;
  KeywordQuery query(env_.env(), view, window.poster());
  query.toggle(G("手机"));
  ASSERT_TRUE(window.runUntil([&] { return !query.running(); }));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], "错误提示: 关键词列表保存失败：无法保存文件 " + env_.file("手机.TXT") + "：磁盘已满");
  EXPECT_FALSE(fileExists(env_.file("手机.TXT")));
  EXPECT_EQ(view.progress, "完成：共 5 个关键词，未能保存");
  EXPECT_EQ(view.savedFile, "");
}

// A suggestion service that cannot be read is a failed query, whatever went wrong, and the
// keyword's earlier list stays as it was, in the window and on the command line.
TEST_F(KeywordMiningTest, AFailedQueryIsReportedAndKeepsTheEarlierFile) {
  // Each path prefix produces a different failure. /reset answers with a header and a 1000-byte
  // body and sets resetAfter to 0. /loop redirects to itself. /endless starts a list and adds 64
  // KiB of filler through more. /busy answers 503. Any other path, such as /captcha, gets a 200
  // HTML page with no list.
  const test::LocalHttpServer misbehaving([](const test::RecordedRequest& r) {
    test::Reply reply;
    const std::string t = r.target();
    // rfind(prefix, 0) == 0 is a starts-with test, so anything after the prefix in the target
    // still matches.
    if (t.rfind("/reset", 0) == 0) {
      reply.bytes = test::httpResponse(200, "OK", "", std::string(1000, 'a'));
      reply.resetAfter = 0;
    } else if (t.rfind("/loop", 0) == 0) {
      reply.bytes = test::httpResponse(302, "Found", "Location: " + t, "");
    } else if (t.rfind("/endless", 0) == 0) {
      reply.bytes = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nwindow.baidu.sug({q:\"k\",p:false,s:[\"";
      reply.more = std::string(64 * 1024, 'x');
    } else if (t.rfind("/busy", 0) == 0) {
      reply.bytes = test::httpResponse(503, "Service Unavailable", "", "");
    } else {
      return test::ok("<html>请输入验证码</html>");  // a captcha page instead of the list
    }
    return reply;
  });
  const std::string base = misbehaving.url("");
  const struct Case {
    std::string endpoint;
    std::string reason;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()),
       "无法连接服务器（连接被拒绝或找不到服务器）"},
      {base + "/reset", "连接被服务器中断"},
      {base + "/loop", "服务器跳转次数过多（可能陷入了循环）"},
      {base + "/endless", "服务器返回的内容过大，已停止读取"},
      {base + "/busy", "服务器返回错误 503（服务暂时不可用）"},
      {base + "/captcha", "联想服务的应答中没有联想词列表（服务可能已改变，或要求验证）"},
  };
  // Writes an earlier list, so each case can check that a failed query leaves it as it was.
  ASSERT_TRUE(writeFileAtomic(env_.file("手机.TXT"), G("旧的关键词\r\n")).ok());
  for (const Case& c : cases) {
    // The endpoint is rewritten for each case, so none of these cases reaches the fixture's
    // suggestion server.
    env_.setSetting("endpoints", "baidu_suggestion", c.endpoint);
    // Mining directly must give the failure's reason and an empty listing. The window query then
    // has to show exactly one message that carries the same reason.
    KeywordMining m = mineKeywords(env_.env(), G("手机"), {});
    EXPECT_EQ(m.failure, c.reason) << c.endpoint;
    EXPECT_EQ(m.listing, "") << c.endpoint;

    RecordingKeywordView view;
    test::PostedClosures window;
    KeywordQuery query(env_.env(), view, window.poster());
    query.toggle(G("手机"));
    ASSERT_TRUE(window.runUntil([&] { return !query.running(); }));
    ASSERT_EQ(view.messages.size(), 1u) << c.endpoint;
    EXPECT_EQ(view.messages[0], "错误提示: 关键词查询失败：" + c.reason +
                                    "。原有的关键词文件保持不变。请检查网络连接和联想服务地址（mofa.ini 的 "
                                    "[endpoints] baidu_suggestion）后重试。");
    EXPECT_EQ(readFileBytes(env_.file("手机.TXT")).value_or(""), G("旧的关键词\r\n")) << c.endpoint;
  }
}

// An empty suggestion list is not a failure. It gives a single notice titled "提示", not "错误提示", and
// the earlier file stays.
TEST_F(KeywordMiningTest, NoSuggestionsIsSaidAndKeepsTheEarlierFile) {
  suggestions_.set("冷门词", {});
  ASSERT_TRUE(writeFileAtomic(env_.file("冷门词.TXT"), G("旧\r\n")).ok());
  RecordingKeywordView view;
  test::PostedClosures window;
  KeywordQuery query(env_.env(), view, window.poster());
  query.toggle(G("冷门词"));
  ASSERT_TRUE(window.runUntil([&] { return !query.running(); }));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0], "提示: 没有找到“冷门词”的下拉联想词，原有的关键词文件保持不变。可以换一个关键词再试。");
  EXPECT_EQ(readFileBytes(env_.file("冷门词.TXT")).value_or(""), G("旧\r\n"));
}

// The list is what a server sent: a link placed at its name is replaced, not written through.
TEST_F(KeywordMiningTest, ALinkAtTheListsNameIsReplacedNotFollowed) {
  // A link at the list's name points into another temporary folder. After the save, the link
  // target must still hold "keep me", and the name must be a regular file holding the new list.
  test::TempDir elsewhere;
  const std::string target = elsewhere.file("victim.txt");
  ASSERT_TRUE(writeFileAtomic(target, "keep me").ok());
  ASSERT_EQ(::symlink(target.c_str(), env_.file("手机.TXT").c_str()), 0);
  ASSERT_TRUE(saveKeywordList(env_.env(), G("手机"), G("手机壳\r\n")).ok());
  EXPECT_EQ(readFileBytes(target).value_or(""), "keep me");
  // lstat, unlike stat, does not follow a link, so S_ISREG checks the entry at the name itself.
  struct stat st {};
  ASSERT_EQ(::lstat(env_.file("手机.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(readFileBytes(env_.file("手机.TXT")).value_or(""), G("手机壳\r\n"));
}

}  // namespace
}  // namespace mofa
