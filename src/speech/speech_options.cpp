/*
 * Holds the speech window's drop-down lists: the fixed lists come from one static table of items
 * and default texts, while the voice and compression-level lists are rebuilt from the selected
 * engine and audio coding. fill() must run before anything else; it clears each fixed list to no
 * selection, then applyDefaults() selects defaults by text and rebuilds the two dependent lists.
 * The selections are then read back as the session parameter text and a few typed values.
 */
#include "speech/speech_options.h"

#include "text/encoding.h"

namespace mofa {
namespace {

// Each UTF-8 literal becomes GBK, so items compare equal to the GBK texts that selectText and
// refillVoices look for.
TextList gbkList(std::initializer_list<const char*> utf8) {
  TextList out;
  for (const char* s : utf8) out.push_back(utf8ToGbk(s));
  return out;
}

// Both ends are included: numbers(0, 10) gives the eleven items "0".."10", so an item's index
// equals its value, which speed() relies on.
TextList numbers(int from, int to) {
  TextList out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

struct FixedList {
  SpeechList list;
  TextList items;
  Text defaultText;
};

// The fixed lists in the order they are filled and their defaults selected.
const std::vector<FixedList>& fixedLists() {
  // Built once on first use. Engine must stay first, because refillVoices takes front().items as
  // the engine list and maps its index i to speechVoices(i). A default text that matches no item
  // leaves that list at -1.
  static const std::vector<FixedList> lists = {
      {SpeechList::Engine, gbkList({"中文合成引擎", "英文合成引擎", "个性化语音引擎"}), utf8ToGbk("个性化语音引擎")},
      {SpeechList::Speed, numbers(0, 10), "6"},
      {SpeechList::Volume, numbers(0, 10), "8"},
      {SpeechList::TextType, gbkList({"普通格式文本", "ssml格式文本"}), utf8ToGbk("普通格式文本")},
      {SpeechList::TextEncoding, gbkList({"AUTO", "GB2312", "GBK", "BIG5", "UNICODE", "GB18030", "UTF8"}), "GB2312"},
      {SpeechList::Background, gbkList({"0", "1"}), "0"},
      {SpeechList::AudioCoding, gbkList({"raw", "amr", "amr-fx", "amr-wb", "amr-wb-fx", "speex", "speex-wb"}), "speex"},
      {SpeechList::AudioFormat, gbkList({"audio/L16;rate=8000", "audio/L16;rate=16000"}), "audio/L16;rate=16000"},
  };
  return lists;
}

// Only the display text is converted to GBK; the code is kept as written.
std::vector<SpeechVoice> voices(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<SpeechVoice> out;
  for (const auto& [display, code] : rows) out.push_back({utf8ToGbk(display), code});
  return out;
}

}  // namespace

const std::vector<SpeechVoice>& speechVoices(int engineIndex) {
  // The Chinese engine's two voices are written with ASCII parentheses, all others with
  // full-width ones.
  static const std::vector<SpeechVoice> table[] = {
      voices({{"小妍(青年女声)", "xiaoyan"}, {"小宇(青年男声)", "xiaoyu"}}),
      voices({{"Catherine（英文女声）", "Catherine"}, {"henry（英文男声）", "henry"}}),
      voices({{"小梅（粤语）", "vixm"},
              {"小莉（台湾普通话）", "vixl"},
              {"小蓉（四川话）", "vixr"},
              {"小芸（东北话）", "vixyun"},
              {"小坤（河南话）", "vixk"},
              {"小强（湖南话）", "vixqiang"},
              {"小莹（陕西话）", "vixying"},
              {"小芹（青年女声）", "vixq"},
              {"小峰（青年男声）", "vixf"},
              {"楠楠（童年女声）", "vinn"},
              {"小佳（少年女声）", "vixjia"},
              {"天畅（青年女声）", "vitch"},
              {"老孙（老年男声）", "vils"},
              {"Terry（青年女英文）", "viterry"},
              {"艳萍（带语气）", "viyping"}}),
  };
  static const std::vector<SpeechVoice> none;
  // Any index outside 0..2, including -1 when no engine is selected, gives the shared empty list,
  // so callers may pass selected(Engine) directly.
  return engineIndex >= 0 && engineIndex < 3 ? table[engineIndex] : none;
}

int defaultSpeechVoice(int engineIndex) {
  // The third engine defaults to index 14, the last of its fifteen voices.
  static constexpr int kDefaults[] = {0, 0, 14};
  return engineIndex >= 0 && engineIndex < 3 ? kDefaults[engineIndex] : -1;
}

std::string speechEngineCode(int engineIndex) {
  static const char* const kCodes[] = {"intp65", "intp65_en", "vivi21"};
  return engineIndex >= 0 && engineIndex < 3 ? kCodes[engineIndex] : "";
}

void SpeechOptions::fill() {
  // Voice and CompressionLevel are not in the fixed table; applyDefaults rebuilds them.
  for (const auto& f : fixedLists()) at(f.list) = {f.items, -1};
  applyDefaults();
}

void SpeechOptions::applyDefaults() {
  for (const auto& f : fixedLists()) selectText(f.list, f.defaultText);
  // This must come after the fixed defaults, since both refills read the Engine and AudioCoding
  // selections just made.
  refillVoices();
  refillCompressionLevels();
}

void SpeechOptions::refillVoices() {
  OptionList& v = at(SpeechList::Voice);
  v = {};
  // By the engine's text, as the list shows it: only the three engines have voices.
  const Text engine = selectedText(SpeechList::Engine);
  // The engine is matched by its text, not its index. With no match, the voice list stays empty
  // with selection -1, so settingsComplete() fails.
  const TextList& engines = fixedLists().front().items;
  for (int i = 0; i < static_cast<int>(engines.size()); ++i) {
    if (engine != engines[i]) continue;
    for (const auto& voice : speechVoices(i)) v.items.push_back(voice.display);
    v.selected = defaultSpeechVoice(i);
  }
}

void SpeechOptions::refillCompressionLevels() {
  OptionList& c = at(SpeechList::CompressionLevel);
  c = {};
  // An empty selection gives an empty prefix and no levels. For example, "amr-wb" gives the prefix
  // "amr", so levels 0..7 with 5 selected; "speex-wb" gives "spe", so 0..10 with 7 selected.
  const std::string prefix = selectedText(SpeechList::AudioCoding).substr(0, 3);
  if (prefix == "raw") {
    c.items = gbkList({"无压缩"});
    c.selected = 0;
  } else if (prefix == "amr") {
    c.items = numbers(0, 7);
    c.selected = 5;
  } else if (prefix == "spe") {
    c.items = numbers(0, 10);
    c.selected = 7;
  }
}

std::vector<SpeechList> SpeechOptions::select(SpeechList list, int index) {
  OptionList& l = at(list);
  // The index is stored before refilling. An engine index of -1 therefore empties the voice list.
  l.selected = index >= 0 && index < static_cast<int>(l.items.size()) ? index : -1;
  if (list == SpeechList::Engine) {
    refillVoices();
    return {SpeechList::Voice};
  }
  if (list == SpeechList::AudioCoding) {
    refillCompressionLevels();
    return {SpeechList::CompressionLevel};
  }
  return {};
}

bool SpeechOptions::selectText(SpeechList list, const Text& text) {
  OptionList& l = at(list);
  for (int i = 0; i < static_cast<int>(l.items.size()); ++i) {
    if (l.items[i] == text) {
      l.selected = i;
      return true;
    }
  }
  return false;
}

Text SpeechOptions::selectedText(SpeechList list) const {
  const OptionList& l = at(list);
  // Safe only while selected stays within items, which select, selectText and the refills keep.
  return l.selected >= 0 ? l.items[l.selected] : Text();
}

bool SpeechOptions::settingsComplete() const {
  return selected(SpeechList::Voice) >= 0 && selected(SpeechList::CompressionLevel) >= 0;
}

std::string SpeechOptions::sessionParameters() const {
  const int engine = selected(SpeechList::Engine);
  const std::vector<SpeechVoice>& voices = speechVoices(engine);
  const int voice = selected(SpeechList::Voice);
  std::string p = "ssm=1";
  p += ",ent=" + speechEngineCode(engine);
  p += ",vcn=";
  // Guards against a voice index past the selected engine's voice count.
  if (voice >= 0 && voice < static_cast<int>(voices.size())) p += voices[voice].code;
  p += ",spd=" + selectedText(SpeechList::Speed);
  p += ",vol=" + selectedText(SpeechList::Volume);
  p += selected(SpeechList::TextType) == 1 ? ",ttp=ssml" : ",ttp=text";
  p += ",tte=" + selectedText(SpeechList::TextEncoding);
  p += ",bgs=" + selectedText(SpeechList::Background);
  p += ",aue=" + selectedText(SpeechList::AudioCoding);
  // Index 0 of the coding list is "raw", so only other codings get ";" and the level text. For
  // example, speex with level item "7" gives "aue=speex;7".
  if (selected(SpeechList::AudioCoding) != 0) p += ";" + selectedText(SpeechList::CompressionLevel);
  p += ",auf=" + selectedText(SpeechList::AudioFormat);
  return p;
}

// Any selection other than 0, including -1, gives 16000.
int SpeechOptions::sampleRate() const { return selected(SpeechList::AudioFormat) == 0 ? 8000 : 16000; }

int SpeechOptions::speed() const {
  const int index = selected(SpeechList::Speed);
  return index >= 0 ? index : 6;  // the list holds 0..10 in order
}

std::string SpeechOptions::textEncoding() const { return selectedText(SpeechList::TextEncoding); }

bool SpeechOptions::ssml() const { return selected(SpeechList::TextType) == 1; }

std::string speechLoginText(const Settings& settings) {
  return "server_url=" + settings.get("speech", "server_url") + ",appid=" + settings.get("speech", "app_id") +
         ",timeout=10000,coding_libs=speex.dll,max_text_size=2048";
}

const Text& speechUsageText() {
  static const Text text = utf8ToGbk(
      "声音生成多用于自媒体视频配音，抖音等短视频配音\r\n\r\n一般的视频编辑软件都包含音频轨道。 "
      "\r\n\r\n使用说明\r\n\r\n"
      "左下角连接服务器成功----可用\r\n\r\n！背景音 0 则 无背景音\r\n\r\n其他不懂默认即可，也无需多讲！\r\n\r\n"
      "导入编辑器中的文章-----同步编辑 按钮\r\n\r\n也可以自行输入文字内容！");
  return text;
}

}  // namespace mofa
