// The speech window's logic against a fake engine and a fake window: what the lists show,
// what the engine is asked in which order, what the status bar says, what is played and saved.
#include "speech/speech_window_logic.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "platform/espeak_speech_engine.h"
#include "platform/fake_speech_engine.h"
#include "platform/file_system.h"
#include "speech/wav_writer.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::U;

// A window in memory. The synthesis thread reports to it, so everything is guarded.
class FakeSpeechView : public SpeechView {
 public:
  // Stores the items and selection a list was last shown with, replacing what it showed before.
  void showList(SpeechList list, const TextList& items, int selected) override {
    std::lock_guard lock(mutex_);
    lists[list] = {items, selected};
  }
  Text text() const override {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void setText(const Text& t) override {
    std::lock_guard lock(mutex_);
    text_ = t;
  }
  void setStatus(const Text& t) override {
    std::lock_guard lock(mutex_);
    statuses.push_back(U(t));
  }
  void setSaveCaption(const Text& t) override {
    std::lock_guard lock(mutex_);
    captions.push_back(U(t));
  }
  // Keeps the file's bytes as they are when playback is asked for.
  void play(const std::string& wavPath) override {
    std::lock_guard lock(mutex_);
    played.push_back(readFileBytes(wavPath).value_or("(missing)"));
  }
  void setStartEnabled(bool enabled) override {
    std::lock_guard lock(mutex_);
    startEnabled.push_back(enabled);
  }
  void setVoiceNote(const Text& t) override { voiceNote = U(t); }

  // The newest status, or "" before any status was set.
  std::string status() const {
    std::lock_guard lock(mutex_);
    return statuses.empty() ? "" : statuses.back();
  }

  struct Shown {
    TextList items;
    int selected = -1;
  };
  std::map<SpeechList, Shown> lists;
  std::vector<std::string> statuses, captions;
  std::vector<Bytes> played;
  std::vector<bool> startEnabled;
  // The starting value lets a test tell a note set to "" apart from no call at all.
  std::string voiceNote = "(untouched)";

 private:
  mutable std::mutex mutex_;
  Text text_;
};

// Audio of n samples whose values are not all zero.
std::string pcm(int samples) {
  std::string out;
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<std::int16_t>((i % 40) * 500 - 10000);
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return out;
}

class SpeechWindowLogicTest : public ::testing::Test {
 protected:
  // The default script gives one second of audio in 5000-byte chunks, so 32000 bytes arrive as six
  // full chunks and one of 2000. It marks sentences at text position 0, sample 0 and at position
  // 3, sample 8000, which is the 500 ms cut in the saved subtitles.
  void SetUp() override {
    FakeSpeechEngine::Script s;
    s.audio = pcm(16000);
    s.chunkBytes = 5000;
    s.sentences = {{0, 0}, {3, 8000}};
    engine.setScript(s);
  }

  // connectSpeechService calls init, so every call log below starts with the login.
  std::unique_ptr<SpeechWindowLogic> open() {
    auto logic = std::make_unique<SpeechWindowLogic>(environment.env(), session, view);
    logic->connectSpeechService();
    return logic;
  }
  // Runs one synthesis of text to its end.
  void synthesize(SpeechWindowLogic& logic, const std::string& utf8) {
    view.setText(G(utf8));
    logic.startSynthesis();
    logic.wait();
  }

  test::TestEnvironment environment;
  FakeSpeechEngine engine;
  // The session holds the engine declared before it. Every SpeechWindowLogic a test opens shares
  // this one session, so an id that one window leaves open is seen by the next.
  SpeechSession session{engine};
  FakeSpeechView view;
};

// Opening shows every list with its defaults: compression level 7 and engine index 2.
TEST_F(SpeechWindowLogicTest, OpeningFillsTheListsAndConnects) {
  auto logic = open();
  EXPECT_EQ(engine.calls(),
            std::vector<std::string>{
                "init server_url=offline,appid=9b2d61a3,timeout=10000,coding_libs=speex.dll,max_text_size=2048"});
  EXPECT_EQ(view.status(), "已成功连接服务器");
  ASSERT_EQ(view.lists.size(), static_cast<size_t>(kSpeechListCount));
  EXPECT_EQ(U(view.lists[SpeechList::Voice].items[view.lists[SpeechList::Voice].selected]), "艳萍（带语气）");
  EXPECT_EQ(view.lists[SpeechList::CompressionLevel].selected, 7);
  EXPECT_EQ(view.lists[SpeechList::Engine].selected, 2);
}

// The offline engine has no dialect voices: choosing one of the dialect speakers says that it
// is read in Mandarin, while the list keeps its texts; Cantonese it does speak.
TEST_F(SpeechWindowLogicTest, DialectVoicesSayTheyAreReadInMandarin) {
  auto logic = open();
  EXPECT_EQ(view.voiceNote, "");  // 艳萍（带语气）
  const struct {
    SpeechList list;
    int index;
    const char* voice;
    const char* note;
  } steps[] = {
      {SpeechList::Voice, 2, "小蓉（四川话）", "离线引擎以普通话朗读此发音人"},
      {SpeechList::Voice, 0, "小梅（粤语）", ""},
      {SpeechList::Voice, 4, "小坤（河南话）", "离线引擎以普通话朗读此发音人"},
      {SpeechList::Voice, 1, "小莉（台湾普通话）", ""},
      {SpeechList::Voice, 6, "小莹（陕西话）", "离线引擎以普通话朗读此发音人"},
      // Another engine refills the voices with its default, which is no dialect.
      {SpeechList::Engine, 0, "小妍(青年女声)", ""},
  };
  for (const auto& step : steps) {
    logic->select(step.list, step.index);
    EXPECT_EQ(U(logic->options().selectedText(SpeechList::Voice)), step.voice);
    EXPECT_EQ(view.voiceNote, step.note) << step.voice;
  }
}

// The "speech" section's app_id and server_url keys replace the default appid and server in the
// login.
TEST_F(SpeechWindowLogicTest, TheLoginComesFromTheSettings) {
  environment.setSetting("speech", "app_id", "0123abcd");
  environment.setSetting("speech", "server_url", "speech.example");
  auto logic = open();
  EXPECT_EQ(engine.calls().at(0),
            "init server_url=speech.example,appid=0123abcd,timeout=10000,coding_libs=speex.dll,max_text_size=2048");
}

// A failed init doesn't lock the window. Start still runs, the session begin fails with its own
// status, and Start is disabled and then enabled again.
TEST_F(SpeechWindowLogicTest, AFailedInitSaysSoAndTheWindowStaysUsable) {
  FakeSpeechEngine::Script s;
  s.initResult = kSpeechBadLogin;
  s.beginFails = true;
  engine.setScript(s);
  auto logic = open();
  EXPECT_EQ(view.status(), "初始化失败");
  synthesize(*logic, "你好");
  EXPECT_EQ(view.status(), "启动会话失败，请检查appid是否可用");
  EXPECT_EQ(view.startEnabled, (std::vector<bool>{false, true}));
}

// Raw gives the single "no compression" level, and amr-wb gives 8 levels with index 5.
// applyDefaults must then restore the engine's voices as well. Its default voice is the last of
// the 15, at index 14.
TEST_F(SpeechWindowLogicTest, SelectionsRefillTheDependentLists) {
  auto logic = open();
  logic->select(SpeechList::Engine, 1);
  ASSERT_EQ(view.lists[SpeechList::Voice].items.size(), 2u);
  EXPECT_EQ(U(view.lists[SpeechList::Voice].items[0]), "Catherine（英文女声）");
  EXPECT_EQ(view.lists[SpeechList::Voice].selected, 0);
  logic->select(SpeechList::AudioCoding, 0);
  EXPECT_EQ(view.lists[SpeechList::CompressionLevel].items, TextList{G("无压缩")});
  logic->select(SpeechList::AudioCoding, 3);
  EXPECT_EQ(view.lists[SpeechList::CompressionLevel].items.size(), 8u);
  EXPECT_EQ(view.lists[SpeechList::CompressionLevel].selected, 5);

  logic->select(SpeechList::Speed, 2);
  logic->applySpeechDefaults();
  EXPECT_EQ(view.lists[SpeechList::Speed].selected, 6);
  EXPECT_EQ(view.lists[SpeechList::Voice].items.size(), 15u);
  EXPECT_EQ(view.lists[SpeechList::Voice].selected, 14);
  EXPECT_EQ(view.lists[SpeechList::CompressionLevel].selected, 7);
}

// Four calls would mean an end. The played WAV equals the whole one-second PCM, so the seven
// chunks are joined in order. With saving off, nothing is written to the home folder.
TEST_F(SpeechWindowLogicTest, ASynthesisPlaysTheWavAndLeavesTheSessionOpen) {
  auto logic = open();
  synthesize(*logic, "你好。世界");
  EXPECT_EQ(engine.calls().at(1),
            "begin ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/"
            "L16;rate=16000");
  EXPECT_EQ(engine.calls().at(2), "put sid1 " + G("你好。世界"));
  EXPECT_EQ(engine.calls().size(), 3u);  // no end: the session stays open
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"已成功连接服务器", "成功发送转换文本，等待返回结果中......",
                                                     "正在合成语音，请稍候...", "语音已合成"}));
  ASSERT_EQ(view.played.size(), 1u);
  EXPECT_EQ(view.played[0], buildWav(pcm(16000), 16000));
  EXPECT_TRUE(view.captions.empty());
  EXPECT_EQ(view.startEnabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(environment.env().files.list(environment.home()), std::vector<std::string>{});
}

// The session left open is ended at the next Start, before the new begin. Ids come in order: sid1,
// then sid2. A window opened later, whose init is call 6, ends sid2 as its call 7.
TEST_F(SpeechWindowLogicTest, ASecondSynthesisEndsTheFirstSession) {
  auto logic = open();
  synthesize(*logic, "一");
  synthesize(*logic, "二");
  const auto calls = engine.calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[3], "end sid1 " + G("正常关闭"));
  EXPECT_EQ(calls[4].rfind("begin ssm=1,", 0), 0u);
  EXPECT_EQ(calls[5], "put sid2 " + G("二"));
  // A window opened later ends the session the first one left.
  auto again = open();
  synthesize(*again, "三");
  EXPECT_EQ(engine.calls().at(7), "end sid2 " + G("正常关闭"));
}

TEST_F(SpeechWindowLogicTest, SavingWritesTheWavAndItsSubtitles) {
  auto logic = open();
  logic->setSaveFile(true);
  synthesize(*logic, "你好。世界");
  // The name comes from the test environment's fixed clock.
  const std::string name = "语音2019年01月25日09时05分30秒";
  EXPECT_EQ(view.captions, (std::vector<std::string>{"保存语音文件中。。。", "已保存 " + name + ".wav"}));
  // The status names the folder in full, not just "the program directory".
  EXPECT_EQ(view.status(), "语音文件已合成并保存于 " + environment.home());
  EXPECT_EQ(readFileBytes(environment.file(name + ".wav")).value_or(""), buildWav(pcm(16000), 16000));
  // The cues are split at sample 8000, which is 500 ms at 16 kHz. The last cue ends at 16000
  // samples, or 1000 ms.
  EXPECT_EQ(readFileBytes(environment.file(name + ".srt")).value_or(""),
            "1\r\n00:00:00,000 --> 00:00:00,500\r\n你好。\r\n\r\n2\r\n00:00:00,500 --> 00:00:01,000\r\n世界\r\n\r\n");
}

TEST_F(SpeechWindowLogicTest, AFailedSaveSaysWhy) {
  auto logic = open();
  logic->setSaveFile(true);
  const std::string name = "语音2019年01月25日09时05分30秒.wav";
  // A directory where the file should go: the write cannot replace it.
  ASSERT_TRUE(makeDirectories(environment.file(name)));
  synthesize(*logic, "你好");
  EXPECT_EQ(view.captions, std::vector<std::string>{"保存语音文件中。。。"});
  EXPECT_EQ(view.status().rfind("无法保存文件 ", 0), 0u) << view.status();
  EXPECT_FALSE(fileExists(environment.file("语音2019年01月25日09时05分30秒.srt")));
}

// Each case gets its own engine, session, view and logic, so call logs and statuses don't carry
// over; only the environment is shared. On every failure nothing is played, no save caption
// appears and Start comes back enabled.
TEST_F(SpeechWindowLogicTest, FailuresOfEachStep) {
  struct Case {
    const char* name;
    FakeSpeechEngine::Script script;
    std::string status;
  };
  FakeSpeechEngine::Script begin, put, midway;
  begin.beginFails = true;
  put.textPutResult = kSpeechBadParameter;
  midway.audio = pcm(16000);
  midway.chunkBytes = 1000;
  // 1000-byte chunks with a failure after three of them put the error partway through polling.
  midway.failAfterChunks = 3;
  const Case cases[] = {
      {"session refused", begin, "启动会话失败，请检查appid是否可用"},
      {"text refused", put, "发送转换文本失败"},
      {"engine error while polling", midway, "语音合成失败"},
  };
  for (const auto& c : cases) {
    FakeSpeechEngine engine;
    engine.setScript(c.script);
    SpeechSession session(engine);
    FakeSpeechView view;
    SpeechWindowLogic logic(environment.env(), session, view);
    logic.connectSpeechService();
    logic.setSaveFile(true);
    view.setText(G("你好"));
    logic.startSynthesis();
    logic.wait();
    EXPECT_EQ(view.status(), c.status) << c.name;
    EXPECT_TRUE(view.played.empty()) << c.name;
    EXPECT_TRUE(view.captions.empty()) << c.name;
    EXPECT_EQ(view.startEnabled, (std::vector<bool>{false, true})) << c.name;
  }
}

// Whitespace-only text sets a hint but still runs. With no audio scripted, the played WAV holds
// only its header.
TEST_F(SpeechWindowLogicTest, EmptyTextIsOnlyAHint) {
  FakeSpeechEngine::Script s;  // no audio at all
  engine.setScript(s);
  auto logic = open();
  synthesize(*logic, "   ");
  EXPECT_EQ(view.statuses.at(1), "请输入要合成语音的文本");
  EXPECT_EQ(view.status(), "语音已合成");
  ASSERT_EQ(view.played.size(), 1u);
  EXPECT_EQ(view.played[0].size(), kWavHeaderBytes);
}

TEST_F(SpeechWindowLogicTest, IncompleteSettingsStopBeforeTheEngine) {
  auto logic = open();
  // With engine -1 the settings are incomplete. The check happens before the engine is asked
  // anything, so Start is never disabled.
  logic->select(SpeechList::Engine, -1);
  synthesize(*logic, "你好");
  EXPECT_EQ(view.status(), "请将合成参数设置完整!");
  EXPECT_EQ(engine.calls().size(), 1u);
  EXPECT_TRUE(view.startEnabled.empty());
}

TEST_F(SpeechWindowLogicTest, StartIsRefusedWhileASynthesisRuns) {
  auto logic = open();
  // hold keeps the engine from finishing, so the synthesis is still running when the second Start
  // comes.
  engine.hold();
  view.setText(G("你好"));
  logic->startSynthesis();
  EXPECT_TRUE(logic->running());
  logic->startSynthesis();  // ignored
  engine.release();
  logic->wait();
  EXPECT_FALSE(logic->running());
  // Init, begin and put: the ignored Start added no calls.
  EXPECT_EQ(engine.calls().size(), 3u);
  EXPECT_EQ(view.startEnabled, (std::vector<bool>{false, true}));
}

TEST_F(SpeechWindowLogicTest, ClosingMidwayEndsTheAbandonedSession) {
  auto logic = open();
  engine.hold();
  view.setText(G("你好"));
  logic->startSynthesis();
  while (engine.audioGets() == 0) std::this_thread::yield();
  // The stop is requested before release, so the thread sees it as soon as it is unblocked. The
  // session is ended with the normal-close reason and nothing is played.
  logic->requestStop();
  engine.release();
  logic->stop();
  EXPECT_EQ(engine.calls().back(), "end sid1 " + G("正常关闭"));
  EXPECT_TRUE(view.played.empty());
}

TEST_F(SpeechWindowLogicTest, ImportTakesTheEditorsDocument) {
  auto logic = open();
  logic->importDocument(G("第一段\r\n第二段"));
  EXPECT_EQ(view.text(), G("第一段\r\n第二段"));
}

TEST_F(SpeechWindowLogicTest, SpeechPastFourGibibytesIsRefusedBeforeTheEngine) {
  auto logic = open();
  std::string text;
  // 450000 copies of a two-character word is 900000 characters, above the stated limit of 526344
  // at 16000 Hz and speed 6. The text is refused before begin.
  for (int i = 0; i < 450000; ++i) text += "你好";
  synthesize(*logic, text);
  EXPECT_EQ(view.status(), "语音超过 WAV 的 4 GiB 上限：采样率 16000、语速 6 时最多约 526344 字");
  EXPECT_EQ(engine.calls().size(), 1u);  // init only
  EXPECT_TRUE(view.played.empty());
  EXPECT_TRUE(view.startEnabled.empty());
}

TEST_F(SpeechWindowLogicTest, AMissingEngineLibrarySaysSo) {
  // The real espeak-ng engine, with a library name that can't be loaded. Both connecting and Start
  // report that no engine is available.
  EspeakSpeechEngine missing("libespeak-ng-not-installed.so.1");
  SpeechSession missingSession(missing);
  SpeechWindowLogic logic(environment.env(), missingSession, view);
  logic.connectSpeechService();
  EXPECT_EQ(view.status(), "没有可用的语音引擎。");
  synthesize(logic, "你好");
  EXPECT_EQ(view.status(), "没有可用的语音引擎。");
  EXPECT_TRUE(view.played.empty());
}

// The three GB encodings give the same two-byte codes for these characters. UTF8 and AUTO leave
// UTF-8 as it is. UNICODE is UTF-16LE with no FF FE mark, although decodeSpeechText accepts one.
TEST(SpeechTextBytes, EachEncodingOfTheList) {
  struct Case {
    const char* encoding;
    std::string expected;
  } cases[] = {
      {"GB2312", test::H("C4 E3 BA C3")},
      {"GBK", test::H("C4 E3 BA C3")},
      {"GB18030", test::H("C4 E3 BA C3")},
      {"UTF8", "你好"},
      {"AUTO", "你好"},
      {"UNICODE", test::H("60 4F 7D 59")},
      {"BIG5", test::H("A7 41 A6 6E")},
  };
  for (const auto& c : cases) EXPECT_EQ(speechTextBytes(G("你好"), c.encoding), c.expected) << c.encoding;
}

// Each character BIG5 lacks becomes exactly one "?", even an emoji that takes four bytes in
// GB18030. ASCII, CR and LF pass through unchanged.
TEST(SpeechTextBytes, ACharacterBig5LacksBecomesOneQuestionMark) {
  struct Case {
    const char* text;
    std::string big5;
  } cases[] = {
      {"这", "?"},                           // simplified only
      {"a这b", "a?b"},                       // ASCII around it stays
      {"😀。", "?" + test::H("A1 43")},       // an emoji (four bytes in GB18030)
      {"這说", test::H("B3 6F") + "?"},      // traditional kept, simplified replaced
      {"\r\n€", "\r\n" + test::H("A3 E1")},  // the euro sign is in BIG5
  };
  for (const auto& c : cases) EXPECT_EQ(speechTextBytes(G(c.text), "BIG5"), c.big5) << c.text;
}

}  // namespace
}  // namespace mofa
