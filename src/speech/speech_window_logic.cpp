#include "speech/speech_window_logic.h"

#include <filesystem>

#include "platform/file_system.h"
#include "text/encoding.h"

namespace mofa {
namespace {

Text gbk(const char* utf8) { return utf8ToGbk(utf8); }

std::string temporaryDirectory() {
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(error);
  return error ? std::string("/tmp") : dir.string();
}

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
  // A machine without espeak-ng says so rather than leaving the writer to guess at the appid.
  engineMissing_ = result == kSpeechEngineUnavailable;
  view_.setStatus(gbk(result == kSpeechOk ? "已成功连接服务器"
                      : engineMissing_    ? "没有可用的语音引擎。"
                                          : "初始化失败"));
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
  Request request{options_.sessionParameters(), std::move(text),  options_.textEncoding(),
                  options_.sampleRate(),        options_.speed(), options_.ssml()};
  if (speechSurelyTooLong(request.text, request.sampleRate, request.speed)) {
    view_.setStatus(tooLongStatus(request.sampleRate, request.speed));
    return;
  }
  if (thread_.joinable()) thread_.join();
  stop_ = false;
  running_ = true;
  view_.setStartEnabled(false);
  thread_ = std::thread([this, request = std::move(request)] {
    synthesize(request);
    if (!stop_) view_.setStartEnabled(true);
    running_ = false;
  });
}

Text SpeechWindowLogic::tooLongStatus(int sampleRate, int speed) const {
  // Short enough for the status bar: what is wrong, and how much text fits at these settings.
  return gbk("语音超过 WAV 的 4 GiB 上限：采样率 ") + std::to_string(sampleRate) + gbk("、语速 ") +
         std::to_string(speed) + gbk(" 时最多约 ") + std::to_string(speechCharactersThatFit(sampleRate, speed)) +
         gbk(" 字");
}

void SpeechWindowLogic::synthesize(const Request& request) {
  if (unsaved_) unsaved_.reset();  // the last unsaved result is no longer played
  session_.end();
  if (!session_.begin(request.parameters)) {
    view_.setStatus(gbk(engineMissing_ ? "没有可用的语音引擎。" : "启动会话失败，请检查appid是否可用"));
    return;
  }
  if (session_.putText(request.text, request.encoding) != kSpeechOk) {
    view_.setStatus(gbk("发送转换文本失败"));
    return;
  }
  view_.setStatus(gbk("成功发送转换文本，等待返回结果中......"));
  // The audio goes to a temporary file as it comes: beside the program when it is to be saved
  // (finish() gives it its name there), otherwise in the system's temporary directory, where
  // it is played from and removed by the next synthesis.
  const bool save = saveFile_;
  const std::string directory = save ? env_.programDirectory : temporaryDirectory();
  auto wav = std::make_unique<WavFileWriter>(joinPath(directory, "mofa-语音.wav"), request.sampleRate);
  Status written = wav->open();
  if (!written.ok()) {
    session_.end();
    view_.setStatus(utf8ToGbk(written.message()));
    return;
  }
  bool told = false;
  SynthesizedAudio audio = session_.stream(
      [&](std::string_view pcm) {
        if (!told) {
          view_.setStatus(gbk("正在合成语音，请稍候..."));
          told = true;
        }
        written = wav->append(pcm);
        return written.ok();
      },
      &stop_);
  if (stop_) {
    // Nobody will collect the rest: let the engine stop synthesising it.
    session_.end();
    return;
  }
  if (wav->tooLong() || !written.ok()) {
    session_.end();
    view_.setStatus(wav->tooLong() ? tooLongStatus(request.sampleRate, request.speed) : utf8ToGbk(written.message()));
    return;
  }
  if (!audio.complete()) {
    view_.setStatus(gbk("语音合成失败"));
    return;
  }
  if (Status closed = wav->close(); !closed.ok()) {
    view_.setStatus(utf8ToGbk(closed.message()));
    return;
  }
  unsaved_ = std::move(wav);
  finish(audio, request, save);
}

void SpeechWindowLogic::finish(const SynthesizedAudio& audio, const Request& request, bool save) {
  if (!save) {
    view_.play(unsaved_->temporaryPath());
    view_.setStatus(gbk("语音已合成"));
    return;
  }
  const std::string name = speechFileName(env_.clock.now());
  const std::string path = env_.programFile(name);
  view_.setStatus(gbk("语音已合成"));
  view_.setSaveCaption(gbk("保存语音文件中。。。"));
  Status written = unsaved_->commit(path);
  if (!written.ok()) {
    // Still heard: the unsaved file stays until the next synthesis.
    view_.play(unsaved_->temporaryPath());
    view_.setStatus(utf8ToGbk(written.message()));
    return;
  }
  unsaved_.reset();
  view_.play(path);
  view_.setSaveCaption(gbk("已保存 ") + utf8ToGbk(name));
  view_.setStatus(speechSavedText(env_.programDirectory));
  const std::string subtitles = buildSubtitles(
      request.text, audio.sentences, static_cast<std::int64_t>(audio.audioBytes / 2), request.sampleRate, request.ssml);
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
