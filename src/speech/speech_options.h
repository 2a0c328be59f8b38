// The option lists of the speech window: what each drop-down list holds, what it starts with,
// how the voice list follows the engine and the compression levels follow the audio coding,
// and the session parameter text the selections make. A plain model: the window shows it, the
// command line fills it from its options, and both hand its parameter text to the engine.
//
// Texts are GBK. Not thread-safe; the window uses it on its own thread.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "text/text.h"

namespace mofa {

// The drop-down lists, in the order the window fills them.
enum class SpeechList {
  Engine,            // 组合框_引擎类型
  Speed,             // 组合框_语速
  Volume,            // 组合框_音量
  TextType,          // 组合框_文本类型
  TextEncoding,      // 组合框_文本编码
  Background,        // 组合框_背景音
  AudioCoding,       // 组合框_音频编码
  AudioFormat,       // 组合框_音频格式
  Voice,             // 组合框_发音人
  CompressionLevel,  // 组合框_压缩等级
};
inline constexpr int kSpeechListCount = 10;
inline constexpr std::array<SpeechList, kSpeechListCount> kSpeechLists = {
    SpeechList::Engine,       SpeechList::Speed,           SpeechList::Volume,      SpeechList::TextType,
    SpeechList::TextEncoding, SpeechList::Background,      SpeechList::AudioCoding, SpeechList::AudioFormat,
    SpeechList::Voice,        SpeechList::CompressionLevel};

// One voice of the voice table.
struct SpeechVoice {
  Text display;      // what the list shows (GBK)
  std::string code;  // vcn
};
// The voices of an engine (by its index in the engine list), in list order; empty for any
// other index. defaultSpeechVoice gives the index of the engine's default voice (-1 for none).
const std::vector<SpeechVoice>& speechVoices(int engineIndex);
int defaultSpeechVoice(int engineIndex);
// The engine code (ent) of an engine index; empty for any other index.
std::string speechEngineCode(int engineIndex);

class SpeechOptions {
 public:
  // An empty model; fill() gives it its lists and defaults.
  SpeechOptions() = default;

  // fillSpeechOptions: the fixed lists get their items, then applyDefaults().
  void fill();
  // applySpeechDefaults: every fixed list's default selected by its text, then the voices and
  // compression levels refilled (each selecting its default).
  void applyDefaults();
  // refillVoices: the voices of the selected engine, its default selected; empty when no
  // engine is selected.
  void refillVoices();
  // refillCompressionLevels: the levels for the first three characters of the selected
  // coding, its default selected; empty when no coding matches.
  void refillCompressionLevels();

  // The user's choice in a list (-1: nothing selected; an index outside the list counts as -1).
  // Choosing an engine refills the voices and choosing a coding refills the levels; the
  // result names the lists whose items changed that way.
  std::vector<SpeechList> select(SpeechList list, int index);
  // Selects the item with this text; false (and nothing changed) when there is none.
  bool selectText(SpeechList list, const Text& text);

  const TextList& items(SpeechList list) const { return at(list).items; }
  int selected(SpeechList list) const { return at(list).selected; }
  // The selected item's text, empty when nothing is selected.
  Text selectedText(SpeechList list) const;

  // settingsComplete: both the voice and the compression level have a selection.
  bool settingsComplete() const;
  // The session parameter text of the selections, e.g. with the defaults
  // "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,
  // auf=audio/L16;rate=16000".
  std::string sessionParameters() const;
  // 8000 when the first audio format is selected, otherwise 16000.
  int sampleRate() const;
  // The selected speed, 0..10 (6 when none is selected).
  int speed() const;
  // The selected text encoding's name (tte) and whether the text is SSML (ttp).
  std::string textEncoding() const;
  bool ssml() const;

 private:
  struct OptionList {
    TextList items;
    int selected = -1;
  };
  OptionList& at(SpeechList list) { return lists_[static_cast<int>(list)]; }
  const OptionList& at(SpeechList list) const { return lists_[static_cast<int>(list)]; }

  std::array<OptionList, kSpeechListCount> lists_;
};

// The login text the engine is initialised with: "server_url=" the [speech] server_url
// setting, ",appid=" the [speech] app_id setting, then ",timeout=10000,coding_libs=speex.dll,
// max_text_size=2048".
std::string speechLoginText(const Settings& settings);

// The usage text 编辑框1 starts with (GBK, CR LF).
const Text& speechUsageText();

}  // namespace mofa
