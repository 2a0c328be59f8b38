#include "speech/speech_window_logic.h"

#include "speech/wav_writer.h"
#include "text/encoding.h"

namespace mofa {
namespace {

Text gbk(const char* utf8) { return utf8ToGbk(utf8); }

}  // namespace

Text speechVoiceNote(const Text& voice) {
  static const char* const kDialects[] = {"（四川话）", "（东北话）", "（河南话）", "（湖南话）", "（陕西话）"};
  for (const char* dialect : kDialects)
    if (voice.find(gbk(dialect)) != Text::npos) return gbk("离线引擎以普通话朗读此发音人");
  return {};
}

Text speechSavedText(const std::string& directory) { return gbk("语音文件已合成并保存于 ") + utf8ToGbk(directory); }

SpeechWindowLogic::SpeechWindowLogic(const Environment& env, SpeechSession& session, SpeechView& view)
    : env_(env), session_(session), view_(view) {}

SpeechWindowLogic::~SpeechWindowLogic() { stop(); }

void SpeechWindowLogic::showAll() {
  for (SpeechList list : kSpeechLists) view_.showList(list, options_.items(list), options_.selected(list));
  view_.setVoiceNote(speechVoiceNote(options_.selectedText(SpeechList::Voice)));
}

void SpeechWindowLogic::connectSpeechService() {
  options_.fill();
  showAll();
  const int result = session_.engine().init(speechLoginText(env_.settings()));
  view_.setStatus(gbk(result == kSpeechOk ? "已成功连接服务器" : "初始化失败"));
}

void SpeechWindowLogic::applySpeechDefaults() {
  options_.applyDefaults();
  showAll();
}

void SpeechWindowLogic::select(SpeechList list, int index) {
  for (SpeechList changed : options_.select(list, index))
    view_.showList(changed, options_.items(changed), options_.selected(changed));
  view_.setVoiceNote(speechVoiceNote(options_.selectedText(SpeechList::Voice)));
}

void SpeechWindowLogic::importDocument(const Text& document) { view_.setText(document); }

void SpeechWindowLogic::startSynthesis() {
  if (running_) return;
  Text text = view_.text();
  // Only a hint: the synthesis goes on, and its own messages replace this one.
  if (removeSpaces(text).empty()) view_.setStatus(gbk("请输入要合成语音的文本"));
  if (!options_.settingsComplete()) {
    view_.setStatus(gbk("请将合成参数设置完整!"));
    return;
  }
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  running_ = true;
  view_.setStartEnabled(false);
  thread_ =
      std::thread([this, parameters = options_.sessionParameters(), text = std::move(text),
                   encoding = options_.textEncoding(), rate = options_.sampleRate(), ssml = options_.ssml()]() mutable {
        synthesize(std::move(parameters), std::move(text), std::move(encoding), rate, ssml);
        if (!stop_) view_.setStartEnabled(true);
        running_ = false;
      });
}

void SpeechWindowLogic::synthesize(std::string parameters, Text text, std::string encoding, int sampleRate, bool ssml) {
  session_.end();
  if (!session_.begin(parameters)) {
    view_.setStatus(gbk("启动会话失败，请检查appid是否可用"));
    return;
  }
  if (session_.putText(text, encoding) != kSpeechOk) {
    view_.setStatus(gbk("发送转换文本失败"));
    return;
  }
  view_.setStatus(gbk("成功发送转换文本，等待返回结果中......"));
  bool told = false;
  SynthesizedAudio audio = session_.collect(
      [&] {
        if (told) return;
        view_.setStatus(gbk("正在合成语音，请稍候..."));
        told = true;
      },
      &stop_);
  if (audio.cancelled) {
    // Nobody will collect the rest: let the engine stop synthesising it.
    session_.end();
    return;
  }
  if (!audio.complete()) {
    view_.setStatus(gbk("语音合成失败"));
    return;
  }
  finish(audio, text, sampleRate, ssml);
}

void SpeechWindowLogic::finish(const SynthesizedAudio& audio, const Text& text, int sampleRate, bool ssml) {
  const Bytes wav = buildWav(audio.pcm, sampleRate);
  view_.play(wav);
  view_.setStatus(gbk("语音已合成"));
  if (!saveFile_) return;

  const std::string name = speechFileName(env_.clock.now());
  view_.setSaveCaption(gbk("保存语音文件中。。。"));
  const std::string path = env_.programFile(name);
  Status written = env_.files.writeAtomic(path, wav);
  if (!written.ok()) {
    view_.setStatus(utf8ToGbk(written.message()));
    return;
  }
  view_.setSaveCaption(gbk("已保存 ") + utf8ToGbk(name));
  view_.setStatus(speechSavedText(env_.programDirectory));
  const std::string subtitles =
      buildSubtitles(text, audio.sentences, static_cast<std::int64_t>(audio.pcm.size() / 2), sampleRate, ssml);
  Status subtitled = env_.files.writeAtomic(subtitlePathFor(path), subtitles);
  if (!subtitled.ok()) view_.setStatus(utf8ToGbk(subtitled.message()));
}

void SpeechWindowLogic::wait() {
  if (thread_.joinable()) thread_.join();
}

void SpeechWindowLogic::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace mofa
