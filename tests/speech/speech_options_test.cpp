/*
 * Tests SpeechOptions, the state behind the speech window's drop-down lists. After fill, every
 * list holds its items and a default selection. sessionParameters and sampleRate are derived from
 * those selections, and speechLoginText is built from Settings. select returns the lists it
 * refilled: choosing an engine refills the voices, and choosing a coding refills the compression
 * levels. An index of -1 clears a choice and leaves the settings incomplete. applyDefaults puts
 * every selection back.
 */
#include "speech/speech_options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::U;

std::string selected(const SpeechOptions& o, SpeechList l) { return U(o.selectedText(l)); }

// Collects the items of a list, each passed through U, so they can be compared with plain string
// literals.
std::vector<std::string> items(const SpeechOptions& o, SpeechList l) {
  std::vector<std::string> out;
  for (const auto& t : o.items(l)) out.push_back(U(t));
  return out;
}

// A fresh SpeechOptions has no items until fill runs. Each test starts from a filled copy.
SpeechOptions filled() {
  SpeechOptions o;
  o.fill();
  return o;
}

// These are the state that applyDefaults must rebuild. Every level list runs 0 to 10 as text, and
// the engine's default is the last of its three items.
TEST(SpeechOptions, FillGivesEveryListAndItsDefault) {
  SpeechOptions o = filled();
  struct Case {
    SpeechList list;
    std::vector<std::string> items;
    std::string selected;
  } cases[] = {
      {SpeechList::Engine, {"中文合成引擎", "英文合成引擎", "个性化语音引擎"}, "个性化语音引擎"},
      {SpeechList::Speed, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "6"},
      {SpeechList::Volume, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "8"},
      {SpeechList::TextType, {"普通格式文本", "ssml格式文本"}, "普通格式文本"},
      {SpeechList::TextEncoding, {"AUTO", "GB2312", "GBK", "BIG5", "UNICODE", "GB18030", "UTF8"}, "GB2312"},
      {SpeechList::Background, {"0", "1"}, "0"},
      {SpeechList::AudioCoding, {"raw", "amr", "amr-fx", "amr-wb", "amr-wb-fx", "speex", "speex-wb"}, "speex"},
      {SpeechList::AudioFormat, {"audio/L16;rate=8000", "audio/L16;rate=16000"}, "audio/L16;rate=16000"},
      {SpeechList::CompressionLevel, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, "7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(items(o, c.list), c.items) << static_cast<int>(c.list);
    EXPECT_EQ(selected(o, c.list), c.selected) << static_cast<int>(c.list);
  }
  // With the default engine the voice list has 15 entries. The default voice isn't the first one.
  EXPECT_EQ(o.items(SpeechList::Voice).size(), 15u);
  EXPECT_EQ(selected(o, SpeechList::Voice), "艳萍（带语气）");
  EXPECT_EQ(items(o, SpeechList::Voice)[0], "小梅（粤语）");
  EXPECT_TRUE(o.settingsComplete());
}

// Each case checks that choosing an engine refills only the voice list and selects its first
// voice. Engine -1 leaves the voice list empty with nothing selected, and the last case leaves the
// settings incomplete.
TEST(SpeechOptions, VoicesFollowTheEngine) {
  SpeechOptions o = filled();
  struct Case {
    int engine;
    std::vector<std::string> voices;
    std::string selected;
  } cases[] = {
      {0, {"小妍(青年女声)", "小宇(青年男声)"}, "小妍(青年女声)"},
      {1, {"Catherine（英文女声）", "henry（英文男声）"}, "Catherine（英文女声）"},
      {-1, {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(o.select(SpeechList::Engine, c.engine), std::vector<SpeechList>{SpeechList::Voice});
    EXPECT_EQ(items(o, SpeechList::Voice), c.voices) << c.engine;
    EXPECT_EQ(selected(o, SpeechList::Voice), c.selected) << c.engine;
  }
  EXPECT_FALSE(o.settingsComplete());
}

// Raw has a single "no compression" level. The four amr codings have 8 levels with 5 selected, and
// the speex codings have 11 with 7 selected. Each coding is selected by its position in the coding
// list.
TEST(SpeechOptions, CompressionLevelsFollowTheCoding) {
  SpeechOptions o = filled();
  struct Case {
    const char* coding;
    int levels;
    std::string selected;
  } cases[] = {
      {"raw", 1, "无压缩"},  {"amr", 8, "5"},    {"amr-fx", 8, "5"},    {"amr-wb", 8, "5"},
      {"amr-wb-fx", 8, "5"}, {"speex", 11, "7"}, {"speex-wb", 11, "7"},
  };
  for (const auto& c : cases) {
    const auto& codings = o.items(SpeechList::AudioCoding);
    const int index = static_cast<int>(std::find(codings.begin(), codings.end(), c.coding) - codings.begin());
    EXPECT_EQ(o.select(SpeechList::AudioCoding, index), std::vector<SpeechList>{SpeechList::CompressionLevel});
    EXPECT_EQ(static_cast<int>(o.items(SpeechList::CompressionLevel).size()), c.levels) << c.coding;
    EXPECT_EQ(selected(o, SpeechList::CompressionLevel), c.selected) << c.coding;
  }
  // Clearing the coding empties the level list, so the settings are incomplete.
  o.select(SpeechList::AudioCoding, -1);
  EXPECT_TRUE(o.items(SpeechList::CompressionLevel).empty());
  EXPECT_FALSE(o.settingsComplete());
}

TEST(SpeechOptions, DefaultsComeBackAfterAnyChange) {
  SpeechOptions o = filled();
  const std::string before = o.sessionParameters();
  // Index 1 is chosen in every list, then a voice and a level. Voice and level come last, because
  // choosing the engine or the coding refills those two lists.
  for (SpeechList l : kSpeechLists) o.select(l, 1);
  o.select(SpeechList::Voice, 1);
  o.select(SpeechList::CompressionLevel, 0);
  ASSERT_NE(o.sessionParameters(), before);
  o.applyDefaults();
  EXPECT_EQ(o.sessionParameters(), before);
  EXPECT_EQ(selected(o, SpeechList::Voice), "艳萍（带语气）");
  EXPECT_EQ(selected(o, SpeechList::CompressionLevel), "7");
}

// Keys are always written in the order ssm, ent, vcn, spd, vol, ttp, tte, bgs, aue, auf. aue
// carries ";level" except for raw.
TEST(SpeechOptions, SessionParameterText) {
  struct Case {
    const char* name;
    std::vector<std::pair<SpeechList, int>> choices;
    std::string expected;
  } cases[] = {
      {"defaults",
       {},
       "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
      {"raw has no level",
       {{SpeechList::AudioCoding, 0}},
       "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=raw,auf=audio/L16;rate=16000"},
      {"amr-wb with its default level",
       {{SpeechList::AudioCoding, 3}},
       "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=amr-wb;5,auf=audio/L16;rate=16000"},
      {"every list changed",
       {{SpeechList::Engine, 0},
        {SpeechList::Voice, 1},
        {SpeechList::Speed, 10},
        {SpeechList::Volume, 0},
        {SpeechList::TextType, 1},
        {SpeechList::TextEncoding, 6},
        {SpeechList::Background, 1},
        {SpeechList::AudioCoding, 6},
        {SpeechList::CompressionLevel, 10},
        {SpeechList::AudioFormat, 0}},
       "ssm=1,ent=intp65,vcn=xiaoyu,spd=10,vol=0,ttp=ssml,tte=UTF8,bgs=1,aue=speex-wb;10,auf=audio/L16;rate=8000"},
      {"no engine",
       {{SpeechList::Engine, -1}},
       "ssm=1,ent=,vcn=,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000"},
  };
  for (const auto& c : cases) {
    SpeechOptions o = filled();
    for (auto [list, index] : c.choices) o.select(list, index);
    EXPECT_EQ(o.sessionParameters(), c.expected) << c.name;
  }
}

TEST(SpeechOptions, SampleRateByFormatIndex) {
  SpeechOptions o = filled();
  // The rate follows the format index: 0 gives 8000 Hz, and the default, 1, gives 16000 Hz.
  EXPECT_EQ(o.sampleRate(), 16000);
  o.select(SpeechList::AudioFormat, 0);
  EXPECT_EQ(o.sampleRate(), 8000);
}

TEST(SpeechOptions, LoginTextFromTheSettings) {
  Settings defaults;
  // Default Settings yield the same login the engine tests pass to init.
  EXPECT_EQ(speechLoginText(defaults),
            "server_url=offline,appid=9b2d61a3,timeout=10000,coding_libs=speex.dll,max_text_size=2048");
}

TEST(SpeechOptions, UsageTextNamesTheImportButton) {
  const std::string usage = U(speechUsageText());
  // rfind(…, 0) == 0 checks that the usage text begins with this paragraph.
  EXPECT_EQ(
      usage.rfind("声音生成多用于自媒体视频配音，抖音等短视频配音\r\n\r\n一般的视频编辑软件都包含音频轨道。 \r\n", 0),
      0u);
  EXPECT_NE(usage.find("导入编辑器中的文章-----同步编辑 按钮\r\n\r\n也可以自行输入文字内容！"), std::string::npos);
}

}  // namespace
}  // namespace mofa
