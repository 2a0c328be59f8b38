// The originality check: its text filters and passage cutting, how it reads a search page
// and scores, and the whole check against a search service on 127.0.0.1.
#include "rewrite/originality_check.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>

#include "originality_search_server.h"
#include "platform/file_system.h"
#include "test_environment.h"
#include "test_support.h"
#include "text/encoding.h"

namespace mofa {
namespace {

using test::G;
using test::H;
using test::U;

// Twenty Han characters of GB2312.
const char* const kTwenty = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";

// ---- text filters ---------------------------------------------------------------------

TEST(KeepNonAscii, KeepsEveryCharacterOutsidePrintableAscii) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"markup and letters go", G("<p class=\"a\">你好，world</p>"), G("你好，")},
      {"control characters stay", G("第一行\r\n\t第二行 end"), G("第一行\r\n\t第二行")},
      {"full-width forms stay", G("ＡＢ１２"), G("ＡＢ１２")},
      {"delete character goes",
       "a\x7f"
       "b",
       ""},
      {"four-byte character stays whole", G("x😀y"), G("😀")},
      {"ASCII only", "plain text, 123.", ""},
      {"empty", "", ""},
  };
  // Together the cases show that exactly the bytes from space through DEL (0x20–0x7F) are dropped:
  // CR, LF and tab below that range stay, multi-byte characters stay whole, and ASCII-only or
  // empty input gives an empty result.
  for (const auto& c : cases) EXPECT_EQ(U(keepNonAscii(c.in)), U(c.out)) << c.name;
}

TEST(KeepGb2312Han, KeepsOnlyTheHanCharactersOfGb2312) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"punctuation goes", G("你好，世界！"), G("你好世界")},
      {"full-width letters go", G("ＡＢ中"), G("中")},
      {"after ASCII the scan stays aligned", G("a中b文\r\n字"), G("中文字")},
      {"GBK-only Han goes", G("丂中"), G("中")},
      {"four-byte character goes", G("😀中"), G("中")},
      {"last lone byte is not examined", G("中") + "\xB0", G("中")},
      {"empty", "", ""},
  };
  // A single-byte character moves the scan on by one byte, so "a中b文" still pairs the right bytes.
  // A final byte with no partner is dropped rather than read past the end. Han that exists only in
  // GBK, full-width letters, punctuation and four-byte characters all go.
  for (const auto& c : cases) EXPECT_EQ(U(keepGb2312Han(c.in)), U(c.out)) << c.name;
}

// ---- passages -------------------------------------------------------------------------

std::vector<size_t> sizesOf(const std::vector<Text>& passages) {
  // Byte sizes, not character counts: in the expected vectors a Han character counts 2 and a
  // four-byte character counts 4.
  std::vector<size_t> out;
  for (const auto& p : passages) out.push_back(p.size());
  return out;
}

TEST(CutPassages, CutsByCharactersOfTheGivenLength) {
  struct Case {
    const char* name;
    std::string document;
    int length;
    std::vector<size_t> sizes;
  } cases[] = {
      {"20 Han at 16 give 16 and 4", G(kTwenty), 16, {32, 8}},
      {"exactly one passage", G("一二三四"), 4, {8}},
      {"ASCII only gives none", "Only ASCII here, 1 2 3.", 16, {}},
      {"empty gives none", "", 16, {}},
      {"length 1", G("一二三"), 1, {2, 2, 2}},
      {"markup does not count", G("<b>一二</b>三四 五"), 2, {4, 4, 2}},
      {"a last single byte is left out", G("一二三四") + "\n", 4, {8}},
  };
  // The length is in double-byte characters, so a passage holds at most 2 × length bytes. For
  // example, 20 Han at 16 give 32 + 8 bytes. In the markup case the filter leaves 一二三四五, which at
  // 2 gives 4, 4 and 2 bytes. A trailing LF on its own would be a one-byte passage and is not
  // returned.
  for (const auto& c : cases) EXPECT_EQ(sizesOf(cutPassages(keepNonAscii(c.document), c.length)), c.sizes) << c.name;
}

// A lone LF before the text moves every later double-byte character to an odd offset; the
// cuts must move with it instead of halving a character.
TEST(CutPassages, LineBreaksNeverSplitACharacter) {
  // Each document mixes lone LF, CR LF, CR, tab and, in the last one, a four-byte character, so
  // later double-byte characters start at odd as well as even offsets.
  const std::vector<std::string> documents = {
      "\n" + G(kTwenty),
      G("第一段落的文字，") + "\r\n" + G("第二段\t落的文字。") + "\n" + G("第三段") + "\r" + G("落的文字结束了"),
      G("甲\n乙\r\n丙\t丁😀戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥"),
  };
  for (const auto& doc : documents) {
    const Text s = keepNonAscii(doc);
    // Odd and even lengths move the cut to many different offsets within the same text.
    for (int length : {1, 2, 3, 5, 16}) {
      Text joined;
      for (const Text& p : cutPassages(s, length)) {
        // A halved character would not survive the round trip through the character filter.
        EXPECT_EQ(U(keepNonAscii(p)), U(p)) << U(doc) << " at " << length;
        // A passage may reach four bytes even at length 1, because a four-byte character that is
        // wider than the budget goes whole.
        EXPECT_LE(p.size(), std::max<size_t>(2 * static_cast<size_t>(length), 4));
        joined += p;
      }
      // Keeping only the Han of the joined passages must give the Han of the whole text, so no
      // character is lost or doubled at a cut.
      EXPECT_EQ(U(keepGb2312Han(joined)), U(keepGb2312Han(s))) << U(doc) << " at " << length;
    }
  }
  // The passage that would end inside a character ends before it; the next one starts there.
  const auto passages = cutPassages(keepNonAscii("\n" + G(kTwenty)), 16);
  // Worked: the leading LF takes one byte of the 32-byte budget. The 16th Han would fill bytes
  // 31–32, past the cut, so the first passage is 31 bytes and the five Han left make 10.
  ASSERT_EQ(sizesOf(passages), (std::vector<size_t>{31, 10}));
  EXPECT_EQ(passages[0], "\n" + G("一二三四五六七八九十甲乙丙丁戊"));
  EXPECT_EQ(passages[1], G("己庚辛壬癸"));
}

TEST(CutPassages, AFourByteCharacterIsNeverCut) {
  // The emoji would straddle the cut at byte 4: the first passage stops before it.
  EXPECT_EQ(sizesOf(cutPassages(G("一😀二"), 2)), (std::vector<size_t>{2, 4, 2}));
  // Wider than a passage of one character: it goes whole.
  EXPECT_EQ(sizesOf(cutPassages(G("😀一"), 1)), (std::vector<size_t>{4, 2}));
}

TEST(PassageLength, AcceptsWholeNumbersFromOneToAThousand) {
  struct Good {
    const char* in;
    int value;
  } good[] = {{"16", 16}, {"1", 1}, {"1000", 1000}, {" 8 ", 8}, {"007", 7}};
  // Surrounding spaces and leading zeros are accepted.
  for (const auto& c : good) EXPECT_EQ(parsePassageLength(c.in), c.value) << c.in;
  // A sign, an inner space, a fraction or a trailing letter is rejected, as is anything outside
  // 1–1000. A number too big for an int is also rejected rather than wrapping into range.
  for (const char* bad : {"", " ", "0", "-1", "1001", "abc", "1.5", "16a", "+5", "99999999999", "1 6"})
    EXPECT_EQ(parsePassageLength(bad), std::nullopt) << bad;
}

// ---- search address -------------------------------------------------------------------

TEST(SearchUrl, EscapesTheQueryAsUtf8) {
  struct Case {
    const char* name;
    std::string query, escaped;
  } cases[] = {
      {"Han characters", G("中文"), "%E4%B8%AD%E6%96%87"},
      {"control characters", "\r\n\t", "%0D%0A%09"},
      {"characters that would change the address", "a b&c#d+e%f=g", "a%20b%26c%23d%2Be%25f%3Dg"},
      {"half-width punctuation of a passage", ",.?!", "%2C.%3F!"},
      {"unreserved characters pass", "Az09-_.!~*'()", "Az09-_.!~*'()"},
      {"four-byte character", G("😀"), "%F0%9F%98%80"},
  };
  // The query is escaped from its UTF-8 bytes with uppercase hex, and a space becomes %20, not
  // '+'. Only letters, digits and -_.!~*'() pass unescaped, the same set JavaScript's
  // encodeURIComponent leaves alone.
  for (const auto& c : cases) EXPECT_EQ(escapeSearchQuery(c.query), c.escaped) << c.name;
  // The address is the base, then "/s?wd=", then the escaped query.
  EXPECT_EQ(originalitySearchUrl("https://www.baidu.com", G("原创")), "https://www.baidu.com/s?wd=%E5%8E%9F%E5%88%9B");
}

// ---- reading a search page ------------------------------------------------------------

TEST(JudgeSearchPage, CountsThePassageInTheResultsSectionLessTheMoreLinks) {
  struct Case {
    const char* name;
    std::string page;  // UTF-8
    const char* passage;
    bool checked;
    int count;
  } cases[] = {
      {"twice with one more-link is a hit", test::searchPage("<em>原创</em>度高<p>原创</p>", 1), "原创", true, 1},
      {"equal counts are not a hit", test::searchPage("原创 原创", 2), "原创", true, 0},
      {"markup between the characters is ignored", test::searchPage("<em>天下</em>文章<b>一</b>大抄", 0),
       "天下文章一大抄", true, 1},
      {"only the results section counts", "原创原创" + test::searchPage("无关", 0) + "原创", "原创", true, 0},
      {"the count can be negative", test::searchPage("别的内容", 3), "原创", true, -3},
      {"an empty passage occurs no time", test::searchPage("原创", 1), "", true, -1},
      {"full-width forms are read half-width", test::searchPage("原ＡＢ创，原创", 0), "原创", true, 2},
      {"no results section: a captcha page", "<html><body>请输入验证码 更多关于</body></html>", "原创", false, 0},
      {"the end marker missing", "<div id=\"content_left\">原创原创</div>", "原创", false, 0},
      {"the end marker only before the start", "<div id=\"rs\"><div class=\"tt\"><div id=\"content_left\">原创", "原创",
       false, 0},
      {"markers heed case", "<DIV id=\"content_left\">原创<div id=\"rs\"><div class=\"tt\">", "原创", false, 0},
      {"an empty page", "", "原创", false, 0},
  };
  // The results section runs from <div id="content_left"> to a later <div id="rs"><div
  // class="tt">, matched case-sensitively. Without both markers in that order, checked is false
  // and count is 0. The count is the passage's occurrences in that section, with markup and ASCII
  // ignored, minus the number of "更多关于" links.
  for (const auto& c : cases) {
    // Worked, first case: the tags drop out and 原创 occurs twice. 2 − 1 more-link = 1, a hit. In
    // the full-width case, ＡＢ and ， read as ASCII and drop out, leaving 原创原创, which counts 2.
    SearchVerdict v = judgeSearchPage(G(c.page), G(c.passage));
    EXPECT_EQ(v.checked, c.checked) << c.name;
    EXPECT_EQ(v.count, c.count) << c.name;
    // A page that could not be read is never a hit, whatever its count.
    EXPECT_EQ(v.hit(), c.checked && c.count > 0) << c.name;
  }
}

TEST(ScoreLabel, IsTheShareOfCheckedPassagesNotFound) {
  struct Case {
    OriginalityTally tally;
    const char* label;
  } cases[] = {
      {{3, 3, 1}, "百度：66%"},      {{4, 4, 1}, "百度：75%"},
      {{25, 25, 7}, "百度：72%"},  // 100 − 7 ÷ 25 × 100 lands just under 72 in floating point
      {{5, 5, 0}, "百度：100%"},     {{2, 2, 2}, "百度：0%"},
      {{4, 3, 1}, "百度：66%"},  // the failed passage is left out
      {{3, 0, 0}, "百度：检测失败"}, {{0, 0, 0}, "百度：无可检测内容"},
  };
  // Tally fields are passages, checked, hits, and the share uses checked: 1 of 3 checked found
  // leaves 66%, so the fraction is cut off rather than rounded up. With nothing checked the label
  // says 检测失败; with no passage at all it says 无可检测内容.
  for (const auto& c : cases) EXPECT_EQ(U(originalityScoreLabel(c.tally)), c.label) << c.label;
}

// ---- the whole check against a local search service -----------------------------------

struct RecordingProgress : OriginalityProgress {
  // Called for each passage once it is cut, before its search, so the row's url is still empty.
  void passageFound(const OriginalityRow& row) override { found.push_back(row); }
  // Called after the search, with the row's url and its result: the count, or 失败 when the page
  // could not be read.
  void passageSearched(const OriginalityRow& row) override { searched.push_back(row); }
  std::vector<OriginalityRow> found, searched;
};

// On the web: "天下文章" twice, "天下" three times; every page has one "更多关于".
const char* const kWeb = "<h3><em>天下文章</em>一大抄</h3><p>天下文章，天下</p>";

struct CheckFixture : ::testing::Test {
  test::TestEnvironment environment;
  // Read from the environment on each call, so a setSetting made earlier in the test is seen.
  OriginalityOptions options() {
    OriginalityOptions o = OriginalityOptions::from(environment.env());
    return o;
  }
};

TEST_F(CheckFixture, SearchesEachPassageAndScoresTheHits) {
  test::OriginalitySearchServer server(kWeb, 1);
  environment.setSetting("endpoints", "baidu_search", server.base());
  RecordingProgress progress;
  // Passages of 4: "天下文章" (2 − 1: hit), "原创内容" (0 − 1), "天下" (3 − 1: hit). The web's
  // full-width comma becomes half-width and drops out, so "天下" also counts across it.
  OriginalityTally t =
      checkOriginality(environment.env(), options(), G("天下文章 original 原创内容\r\n天下"), 4, progress);
  // Worked: the filter leaves 天下文章原创内容\r\n天下. At 8 bytes a passage, this gives 天下文章, 原创内容 and
  // \r\n天下 (6 bytes). Two of the three are found, so 33%.
  EXPECT_EQ(t.passages, 3);
  EXPECT_EQ(t.checked, 3);
  EXPECT_EQ(t.hits, 2);
  EXPECT_EQ(U(originalityScoreLabel(t)), "百度：33%");

  ASSERT_EQ(progress.found.size(), 3u);
  ASSERT_EQ(progress.searched.size(), 3u);
  const char* passages[] = {"天下文章", "原创内容", "天下"};
  // The third passage starts with the CR LF: the query sends it, while the row's passage shows
  // only the Han.
  const char* queries[] = {"天下文章", "原创内容", "\r\n天下"};
  const char* results[] = {"1", "-1", "2"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(progress.found[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(U(progress.found[i].passage), passages[i]);
    EXPECT_TRUE(progress.found[i].url.empty());
    EXPECT_EQ(progress.searched[i].number, static_cast<int>(i + 1));
    EXPECT_EQ(progress.searched[i].url, server.base() + "/s?wd=" + escapeSearchQuery(G(queries[i])));
    EXPECT_EQ(U(progress.searched[i].result), results[i]);
  }
  EXPECT_EQ(server.queries(), (std::vector<std::string>{"天下文章", "原创内容", "\r\n天下"}));
  // Every byte of every request target is printable ASCII other than space, so the line breaks and
  // Han reach the server only as percent escapes.
  for (const auto& target : server.targets())
    for (unsigned char c : target) EXPECT_TRUE(c > 0x20 && c < 0x7f) << target;
}

// A passage of nothing but line breaks (between paragraphs, after the last character) is
// neither searched nor counted.
TEST_F(CheckFixture, PassagesWithoutACharacterAreNotCounted) {
  test::OriginalitySearchServer server(kWeb, 1);
  environment.setSetting("endpoints", "baidu_search", server.base());
  const struct Case {
    const char* name;
    std::string document;
    int passages;
    const char* label;
  } cases[] = {
      {"ASCII and a line break", "ASCII only,\n", 0, "百度：无可检测内容"},
      {"a trailing line break", "天下文章原创内容天下文章\r\n", 3, "百度：33%"},
      {"blank lines between paragraphs", "天下文章\r\n\r\n\r\n\r\n原创内容", 2, "百度：50%"},
      {"a full-width space alone", "天下文章\r\n　", 1, "百度：0%"},
  };
  for (const Case& c : cases) {
    RecordingProgress progress;
    OriginalityTally t = checkOriginality(environment.env(), options(), G(c.document), 4, progress);
    EXPECT_EQ(t.passages, c.passages) << c.name;
    EXPECT_EQ(static_cast<int>(progress.searched.size()), c.passages) << c.name;
    EXPECT_EQ(U(originalityScoreLabel(t)), c.label) << c.name;
  }
}

// One damaged byte does not stop the check: the rest of the article is searched.
TEST_F(CheckFixture, AStrayByteDoesNotStopTheCheck) {
  test::OriginalitySearchServer server(kWeb, 1);
  environment.setSetting("endpoints", "baidu_search", server.base());
  RecordingProgress progress;
  const Text stray = u16ToGbkKeepingSurrogates(u"\xDCFF");
  OriginalityTally t =
      checkOriginality(environment.env(), options(), G("天下文章") + stray + G("原创内容"), 4, progress);
  // How many passages the damaged byte forms is left open; what matters is that every passage
  // found is also checked.
  EXPECT_GE(t.passages, 2);
  EXPECT_EQ(t.checked, t.passages);
  ASSERT_FALSE(progress.found.empty());
  EXPECT_EQ(U(progress.found[0].passage), "天下文章");
}

TEST_F(CheckFixture, TheQueryCarriesThePunctuationHalfWidthAndTheRowOnlyTheHan) {
  test::OriginalitySearchServer server("你好世界", 0);
  environment.setSetting("endpoints", "baidu_search", server.base());
  RecordingProgress progress;
  // The text at 16 is a single passage. 你好世界 occurs once on a page with no more-links, so the
  // result is 1.
  checkOriginality(environment.env(), options(), G("你好，世界＆＃１"), 16, progress);
  ASSERT_EQ(progress.searched.size(), 1u);
  EXPECT_EQ(U(progress.searched[0].passage), "你好世界");
  EXPECT_EQ(U(progress.searched[0].result), "1");
  // The full-width comma, ampersand, number sign and digit travel half-width. The & and # arrive
  // as part of the query value, so the escaping kept them from splitting or cutting the address.
  EXPECT_EQ(server.queries(), (std::vector<std::string>{"你好,世界&#1"}));
}

TEST_F(CheckFixture, FailedSearchesSayFailedAndAreLeftOutOfTheScore) {
  test::OriginalitySearchServer server(kWeb, 1);
  server.answerWith("原创内容", test::Reply{test::httpResponse(503, "Service Unavailable", "", "服务暂不可用")});
  server.answerWith("一些文字", test::ok("<html>请输入验证码</html>", "Content-Type: text/html; charset=utf-8"));
  server.answerWith("别的文字", test::Reply{"", 0});  // the connection breaks at once
  environment.setSetting("endpoints", "baidu_search", server.base());
  RecordingProgress progress;
  OriginalityTally t =
      checkOriginality(environment.env(), options(), G("天下文章原创内容一些文字别的文字天下"), 4, progress);
  // Five passages of 4. The 503 answer, the captcha page with no results section and the broken
  // connection all end as 失败 and drop out of checked. That leaves 天下文章 and 天下, both hits, so 0%.
  EXPECT_EQ(t.passages, 5);
  EXPECT_EQ(t.checked, 2);
  EXPECT_EQ(t.hits, 2);
  std::vector<std::string> results;
  for (const auto& r : progress.searched) results.push_back(U(r.result));
  EXPECT_EQ(results, (std::vector<std::string>{"1", "失败", "失败", "失败", "2"}));
  EXPECT_EQ(U(originalityScoreLabel(t)), "百度：0%");
}

TEST_F(CheckFixture, NoPassageCheckedWhenTheServiceCannotBeReached) {
  environment.setSetting("endpoints", "baidu_search",
                         "http://127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()));
  RecordingProgress progress;
  OriginalityTally t = checkOriginality(environment.env(), options(), G(kTwenty), 16, progress);
  // 20 Han at 16 give two passages, and both still report 失败 as their result.
  EXPECT_EQ(t.passages, 2);
  EXPECT_EQ(t.checked, 0);
  EXPECT_EQ(U(originalityScoreLabel(t)), "百度：检测失败");
  ASSERT_EQ(progress.searched.size(), 2u);
  EXPECT_EQ(U(progress.searched[1].result), "失败");
}

TEST_F(CheckFixture, RequestsAreSpacedByTheIntervalSetting) {
  test::OriginalitySearchServer server(kWeb, 1);
  environment.setSetting("endpoints", "baidu_search", server.base());
  environment.setSetting("originality", "interval_ms", "80");
  EXPECT_EQ(options().intervalMs, 80);
  RecordingProgress progress;
  // Six Han at 2 give three passages, hence three requests. Each gap is measured at the server's
  // arrivals, so it covers the whole pause.
  checkOriginality(environment.env(), options(), G("一二三四五六"), 2, progress);
  auto arrivals = server.arrivals();
  ASSERT_EQ(arrivals.size(), 3u);
  for (size_t i = 1; i < arrivals.size(); ++i) EXPECT_GE(arrivals[i] - arrivals[i - 1], std::chrono::milliseconds(80));
}

TEST(OriginalityOptions, TheIntervalDefaultsToNone) {
  test::TestEnvironment environment;
  EXPECT_EQ(OriginalityOptions::from(environment.env()).intervalMs, 0);
  EXPECT_EQ(OriginalityOptions::from(environment.env()).searchBase, "https://www.baidu.com");
  environment.setSetting("originality", "interval_ms", "-5");
  // A negative interval is read as no pause; it is not rejected.
  EXPECT_EQ(OriginalityOptions::from(environment.env()).intervalMs, 0);
}

TEST_F(CheckFixture, AStopEndsTheCheckDuringThePause) {
  test::OriginalitySearchServer server(kWeb, 1);
  environment.setSetting("endpoints", "baidu_search", server.base());
  environment.setSetting("originality", "interval_ms", "60000");
  OriginalityStop stop;
  // The stop comes while the check waits before its second request.
  struct StopDuringPause : RecordingProgress {
    OriginalityStop* stop = nullptr;
    std::thread stopper;
    void passageSearched(const OriginalityRow& row) override {
      RecordingProgress::passageSearched(row);
      // The stop comes from another thread, 50 ms after the first result is reported, while the
      // check sleeps through its 60-second pause. The test ends quickly only if that pause is cut
      // short.
      stopper = std::thread([s = stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s->request();
      });
    }
  } progress;
  progress.stop = &stop;
  OriginalityTally t = checkOriginality(environment.env(), options(), G(kTwenty), 2, progress, &stop);
  // Joined only after the check returns, since the thread is started from inside the callback.
  progress.stopper.join();
  // Only the passage reached before the stop is tallied, not the ten that 20 Han at 2 would give.
  EXPECT_EQ(t.passages, 1);
  EXPECT_EQ(server.queries().size(), 1u);
}

// ---- the window's logic, through a fake view -------------------------------------------

// A view whose user-interface thread is the test's: posted tasks wait until pump().
class FakeView : public OriginalityView {
 public:
  void clearRows() override {
    ++clears;
    rows.clear();
  }
  void addRow(const OriginalityRow& row) override { rows.push_back(row); }
  // Rows are numbered from 1. at() throws if a result comes for a row that was never added.
  void setRowResult(const OriginalityRow& row) override { rows.at(static_cast<size_t>(row.number) - 1) = row; }
  void setScore(const Text& label) override { score = U(label); }
  void setExportEnabled(bool enabled) override { exportEnabled = enabled; }
  void showMessage(const Text& message) override { messages.push_back(U(message)); }
  void openUrl(const std::string& url) override { opened.push_back(url); }
  void setProgress(const Text& text) override { progress.push_back(U(text)); }
  void setRunning(bool on) override { running.push_back(on); }
  // Called from the worker thread, hence the lock; the task runs only when the test pumps.
  void postToUiThread(std::function<void()> task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }

  // Runs the posted tasks until done() holds; false after the time-out.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Sleeps briefly only when the queue is empty, so done() is checked again after each task
      // and after each idle pause.
      if (!runOne()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void pumpAll() {
    // Runs until the queue is empty, including tasks posted by the tasks it runs.
    while (runOne()) {
    }
  }

  int clears = 0;
  std::vector<OriginalityRow> rows;
  std::string score;
  bool exportEnabled = false;
  std::vector<std::string> messages, opened, progress;
  std::vector<bool> running;

 private:
  // The task is taken out under the lock but run outside it, so a task may post another one
  // without deadlock.
  bool runOne() {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    return true;
  }
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

struct WindowLogicFixture : CheckFixture {
  test::OriginalitySearchServer server{kWeb, 1};
  FakeView view;
  // Every check in these tests searches the fixture's own server.
  WindowLogicFixture() { environment.setSetting("endpoints", "baidu_search", server.base()); }
};

TEST_F(WindowLogicFixture, ACheckFillsTheListAndTheScoreThroughTheUiThread) {
  OriginalityCheck check(environment.env(), view);
  // The length comes as text, as typed; "4" is parsed here.
  ASSERT_EQ(check.start(G("天下文章原创内容天下"), "4"), OriginalityCheck::Start::Started);
  EXPECT_TRUE(check.running());
  EXPECT_TRUE(view.rows.empty());  // nothing reaches the view but through the posted tasks
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_EQ(U(view.rows[1].passage), "原创内容");
  EXPECT_EQ(U(view.rows[1].result), "-1");
  EXPECT_EQ(view.score, "百度：33%");
  EXPECT_TRUE(view.exportEnabled);
  EXPECT_EQ(check.rows().size(), 3u);
  // The running count, then how it ended; the start button turned into 停止 and back.
  EXPECT_EQ(view.progress, (std::vector<std::string>{"", "已检测 0 / 3", "已检测 1 / 3", "已检测 2 / 3", "已检测 3 / 3",
                                                     "检测完成：已检测 3 / 3"}));
  EXPECT_EQ(view.running, (std::vector<bool>{true, false}));

  // The index is zero-based, so 1 opens the second row. -1 and 3 are out of range and open
  // nothing.
  check.openSearchPath(1);
  check.openSearchPath(-1);
  check.openSearchPath(3);
  EXPECT_EQ(view.opened, (std::vector<std::string>{check.rows()[1].url}));
  EXPECT_EQ(view.opened[0], server.base() + "/s?wd=" + escapeSearchQuery(G("原创内容")));
}

TEST_F(WindowLogicFixture, ASecondClickWhileRunningIsIgnored) {
  // The held request keeps the first check running while the second start is tried.
  server.hold();
  OriginalityCheck check(environment.env(), view);
  ASSERT_EQ(check.start(G("天下文章原创内容"), "4"), OriginalityCheck::Start::Started);
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(check.start(G("另一篇文章"), "4"), OriginalityCheck::Start::AlreadyRunning);
  // The refused start leaves the list as it was: only the first start cleared it.
  EXPECT_EQ(view.clears, 1);
  server.release();
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  EXPECT_EQ(server.queries(), (std::vector<std::string>{"天下文章", "原创内容"}));
  ASSERT_EQ(view.rows.size(), 2u);
  // 天下文章 is found and 原创内容 is not, so 50%.
  EXPECT_EQ(view.score, "百度：50%");

  // Once it has finished, the next click starts a new check on an emptied list.
  ASSERT_EQ(check.start(G("天下"), "4"), OriginalityCheck::Start::Started);
  EXPECT_EQ(view.clears, 2);
  // A new start clears the list and turns export off before any row arrives. 天下 alone counts 3 − 1
  // = 2, a hit, so 0%.
  EXPECT_FALSE(view.exportEnabled);
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.score, "百度：0%");
}

TEST_F(WindowLogicFixture, AnInvalidLengthStartsNothing) {
  OriginalityCheck check(environment.env(), view);
  // 20 Han at 4 give five passages. This check's rows and queries are the ones that must survive
  // the bad starts.
  ASSERT_EQ(check.start(G(kTwenty), "4"), OriginalityCheck::Start::Started);
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  for (const char* bad : {"0", "1001", "abc", ""}) {
    EXPECT_EQ(check.start(G(kTwenty), bad), OriginalityCheck::Start::InvalidLength) << bad;
    EXPECT_FALSE(check.running());
  }
  EXPECT_EQ(view.messages, std::vector<std::string>(4, "请输入1到1000之间的检测字数"));
  // An invalid length shows the message and changes nothing else: no clear, no request.
  EXPECT_EQ(view.clears, 1);
  EXPECT_EQ(view.rows.size(), 5u);  // the last check's rows stay
  EXPECT_EQ(server.queries().size(), 5u);
}

// "检测失败" alone does not tell the writer what to do: a box says what happened and what to try.
TEST_F(WindowLogicFixture, ACheckThatCouldCheckNothingSaysWhatToDo) {
  environment.setSetting("endpoints", "baidu_search",
                         "http://127.0.0.1:" + std::to_string(test::LocalHttpServer::refusedPort()));
  OriginalityCheck check(environment.env(), view);
  check.start(G("天下文章"), "16");
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  EXPECT_EQ(view.score, "百度：检测失败");
  ASSERT_EQ(view.messages.size(), 1u);
  // Exactly one box, holding the text that originalityFailureMessage returns.
  EXPECT_EQ(view.messages[0], U(originalityFailureMessage()));
  EXPECT_EQ(view.messages[0].rfind("原创度检测失败：", 0), 0u);
}

TEST_F(WindowLogicFixture, ADocumentWithoutPassagesSaysSo) {
  OriginalityCheck check(environment.env(), view);
  check.start("Only ASCII text.", "16");
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  EXPECT_EQ(view.score, "百度：无可检测内容");
  // Export stays off and no request is made when there is nothing to search.
  EXPECT_FALSE(view.exportEnabled);
  EXPECT_TRUE(server.queries().empty());
}

TEST_F(WindowLogicFixture, ClosingStopsTheWorkerAfterItsCurrentRequest) {
  server.hold();
  OriginalityCheck check(environment.env(), view);
  check.start(G(kTwenty), "2");  // ten passages
  ASSERT_TRUE(server.waitForRequests(1));
  bool stopped = false;
  // stopThen returns at once. Its callback runs through a posted task only after the worker has
  // finished.
  check.stopThen([&] { stopped = true; });
  EXPECT_FALSE(stopped);  // the request under way is not waited for
  server.release();
  ASSERT_TRUE(view.pumpUntil([&] { return stopped; }));
  EXPECT_FALSE(check.running());
  EXPECT_EQ(server.queries().size(), 1u);
  // Reports the worker posts after the stop are dropped when pumped, so the list and the score
  // stay empty.
  EXPECT_TRUE(view.rows.empty());  // reports still on their way reached nothing
  EXPECT_TRUE(view.score.empty());
}

// 停止 ends the check after the request under way: that passage's result is kept and counted,
// no further passage is searched, and the count says the check was stopped.
TEST_F(WindowLogicFixture, HaltingKeepsTheRequestUnderWayAndScoresWhatWasSearched) {
  server.hold();
  OriginalityCheck check(environment.env(), view);
  check.start(G(kTwenty), "2");  // ten passages
  ASSERT_TRUE(server.waitForRequests(1));
  // Waits until the count for the first search is shown, so the stopping text below replaces it.
  ASSERT_TRUE(view.pumpUntil([&] { return !view.progress.empty() && view.progress.back() == "已检测 0 / 10"; }));
  check.halt();
  EXPECT_TRUE(check.halting());
  // halt shows the stopping text at once, while the held request is still open.
  EXPECT_EQ(view.progress.back(), "正在停止：等这一段的搜索结束…");
  server.release();
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  EXPECT_EQ(server.queries().size(), 1u);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(U(view.rows[0].passage), "一二");
  EXPECT_FALSE(view.rows[0].result.empty());
  EXPECT_EQ(view.score, "百度：100%");  // "一二" is not on the page
  // The tally covers the one passage searched, out of the ten cut.
  EXPECT_EQ(view.progress.back(), "已停止：已检测 1 / 10");
  EXPECT_EQ(view.running.back(), false);
  EXPECT_TRUE(view.exportEnabled);

  // A halt after the check has ended leaves the last count as it is.
  check.halt();  // nothing left to stop
  EXPECT_EQ(view.progress.back(), "已停止：已检测 1 / 10");
}

// Halting while the check waits between two requests ends it there: every row listed has
// its result, and the score and the count cover exactly those rows.
TEST_F(WindowLogicFixture, HaltingBetweenRequestsKeepsEveryRowSearched) {
  environment.setSetting("originality", "interval_ms", "200");
  OriginalityCheck check(environment.env(), view);
  check.start(G(kTwenty), "2");
  // Halting after the second result falls inside the 200 ms pause before the third request.
  ASSERT_TRUE(view.pumpUntil([&] { return view.rows.size() >= 2 && !view.rows[1].result.empty(); }));
  check.halt();
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  const size_t n = view.rows.size();
  EXPECT_LT(n, 10u);
  for (const OriginalityRow& row : view.rows) EXPECT_FALSE(row.result.empty()) << row.number;
  EXPECT_EQ(server.queries().size(), n);
  EXPECT_EQ(view.progress.back(), "已停止：已检测 " + std::to_string(n) + " / 10");
  // kWeb shares no character with kTwenty, so every count is 0 − 1, and however many rows there
  // are, none is found.
  EXPECT_EQ(view.score, "百度：100%");
}

TEST_F(WindowLogicFixture, DestroyingTheCheckWhileItRunsLeavesTheViewAlone) {
  server.hold();
  std::thread releaser;
  {
    OriginalityCheck check(environment.env(), view);
    check.start(G(kTwenty), "2");
    ASSERT_TRUE(server.waitForRequests(1));
    // Released from another thread, because the destructor blocks this one until the held request
    // ends.
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      server.release();
    });
  }  // the destructor stops the worker and waits for the request it holds
  releaser.join();
  // Runs the reports the worker posted; with the check gone they must leave the view untouched.
  view.pumpAll();  // the reports the worker posted now find no check
  EXPECT_TRUE(view.rows.empty());
  EXPECT_EQ(server.queries().size(), 1u);
}

TEST_F(WindowLogicFixture, ExportWritesTheListAndTheScoreAsCsv) {
  server.answerWith("原创内容", test::Reply{test::httpResponse(500, "Error", "", "")});
  OriginalityCheck check(environment.env(), view);
  check.start(G("天下文章原创内容"), "4");
  ASSERT_TRUE(view.pumpUntil([&] { return !check.running(); }));
  test::TempDir dir;
  const std::string path = dir.file("结果.csv");
  ASSERT_TRUE(check.exportCsv(realFileSystem(), path).ok());
  const std::string base = server.base();
  // A UTF-8 byte order mark and a header come first. Rows are CR LF-terminated, a failed search
  // reads 失败, and the score line comes last. 天下文章 is found and the failed passage drops out, so
  // 0%.
  EXPECT_EQ(readFileBytes(path).value_or(""),
            "\xEF\xBB\xBF"
            "序号,文章选段,搜索路径,对比结果\r\n"
            "1,天下文章," +
                base + "/s?wd=" + escapeSearchQuery(G("天下文章")) +
                ",1\r\n"
                "2,原创内容," +
                base + "/s?wd=" + escapeSearchQuery(G("原创内容")) +
                ",失败\r\n"
                "百度：0%\r\n");
  // A folder that is not there: the failure is told, nothing is written.
  Status s = check.exportCsv(realFileSystem(), dir.file("无此目录/结果.csv"));
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(s.message().empty());
}

TEST(OriginalityCsv, QuotesFieldsThatNeedIt) {
  OriginalityRow row{1, G("甲"), "http://h/s?wd=a,b", "\"x\""};
  // A field holding a comma or a quote is wrapped in quotes, and inner quotes are doubled. The
  // row's fields are number, passage, url and result.
  EXPECT_EQ(originalityCsv({row}, G("百度：0%")),
            "\xEF\xBB\xBF序号,文章选段,搜索路径,对比结果\r\n1,甲,\"http://h/s?wd=a,b\",\"\"\"x\"\"\"\r\n百度：0%\r\n");
}

}  // namespace
}  // namespace mofa
