// What the speech window does: its lists and their defaults, the connection to the speech
// engine when it opens, the synthesis the start button runs (off the window's thread), the
// playback of the result, and saving it beside the program with its subtitles.
//
// The window realises SpeechView and forwards its controls' events here; it holds no
// decisions of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/environment.h"
#include "speech/speech_options.h"
#include "speech/speech_session.h"
#include "speech/wav_writer.h"
#include "text/text.h"

namespace mofa {

class SpeechView {
 public:
  virtual ~SpeechView() = default;

  // Called on the window's thread only:
  // Shows a list's items (GBK) with the item at selected chosen (-1: none).
  virtual void showList(SpeechList list, const TextList& items, int selected) = 0;
  // The text of 编辑框1 (GBK, CR LF), and replacing it.
  virtual Text text() const = 0;
  virtual void setText(const Text& text) = 0;

  // The reports of a synthesis, called on the window's thread or on the synthesis thread;
  // a window hands the latter to its own thread, keeping their order.
  // The first part of the status bar 状态条1.
  virtual void setStatus(const Text& text) = 0;
  // The caption of 标签EX1, the file-saving line.
  virtual void setSaveCaption(const Text& text) = 0;
  // Plays the WAV file at wavPath once, reading it as it plays; a machine without an audio
  // device plays nothing. The file stays there until the next synthesis starts or the logic
  // goes away.
  virtual void play(const std::string& wavPath) = 0;
  // Enables or disables 按钮_开始合成.
  virtual void setStartEnabled(bool enabled) = 0;
  // The note beside the voice list (empty: none). Called on the window's thread.
  virtual void setVoiceNote(const Text& /*text*/) {}
};

// The note beside the voice list for the voice it shows as text (GBK): the offline engine
// has no dialect voices and reads the dialect speakers (四川话, 东北话, 河南话, 湖南话, 陕西话) in
// Mandarin, which "离线引擎以普通话朗读此发音人" says; empty for every other voice.
Text speechVoiceNote(const Text& voice);

// The status once the audio is saved: "语音文件已合成并保存于 " and the program directory's
// full path (UTF-8, shown in GBK).
Text speechSavedText(const std::string& directory);

class SpeechWindowLogic {
 public:
  // env (its clock, files and program directory) and session must outlive the logic, and
  // view until stop() has returned.
  SpeechWindowLogic(const Environment& env, SpeechSession& session, SpeechView& view);
  // Stops a running synthesis and waits for its thread.
  ~SpeechWindowLogic();
  SpeechWindowLogic(const SpeechWindowLogic&) = delete;
  SpeechWindowLogic& operator=(const SpeechWindowLogic&) = delete;

  // connectSpeechService, when the window opens: the lists filled with their defaults, the
  // engine initialised with the login text of the [speech] settings, and the status
  // "已成功连接服务器", "初始化失败", or "没有可用的语音引擎。" when the engine's libraries are
  // missing (a synthesis then says the same).
  void connectSpeechService();
  // applySpeechDefaults (按钮_恢复默认): every list back to its default.
  void applySpeechDefaults();
  // A selection of the user in a list; the engine and the audio coding refill the lists that
  // depend on them (refillVoices, refillCompressionLevels).
  void select(SpeechList list, int index);
  // 选择框1: whether the next synthesis result is saved (read when the synthesis starts: its
  // audio is written where it will be kept).
  void setSaveFile(bool save) { saveFile_ = save; }
  // 同步编辑: the editor's document (GBK, CR LF) becomes the text to speak.
  void importDocument(const Text& document);

  // startSynthesis (按钮_开始合成): checks the text and the settings on the calling thread,
  // then ends the previous session, begins one, puts the text and collects the audio on a
  // thread of its own, writing it to a WAV file as it comes (memory stays flat however long
  // the text); the start button is disabled until it is done. A text whose speech would pass
  // 4 GiB (more than a WAV file holds) is refused before the engine is asked, saying how much
  // text fits; one the check lets through stops when its audio reaches the limit. Does
  // nothing while a synthesis runs.
  void startSynthesis();
  // Whether a synthesis runs.
  bool running() const { return running_; }
  // Waits until the running synthesis (if any) is done; for tests and for closing.
  void wait();
  // Asks a running synthesis to stop without waiting: it ends its session (nobody will
  // collect its audio) and reports nothing more.
  void requestStop() { stop_ = true; }
  // requestStop, then waits for the synthesis thread. Safe to call more than once.
  void stop();

  const SpeechOptions& options() const { return options_; }

 private:
  void showAll();
  struct Request {
    std::string parameters;
    Text text;
    std::string encoding;
    int sampleRate = 16000;
    int speed = 6;
    bool ssml = false;
  };
  void synthesize(const Request& request);
  void finish(const SynthesizedAudio& audio, const Request& request, bool save);
  // The status of a text whose speech a WAV file cannot hold (GBK).
  Text tooLongStatus(int sampleRate, int speed) const;

  Environment env_;
  SpeechSession& session_;
  SpeechView& view_;
  SpeechOptions options_;
  std::atomic<bool> saveFile_{false};
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> engineMissing_{false};
  std::thread thread_;
  // The WAV file of the last synthesis that was not saved, played from the system's temporary
  // directory; removed when the next synthesis starts or the logic goes away.
  std::unique_ptr<WavFileWriter> unsaved_;
};

}  // namespace mofa
