// The speech window 语音生成: the text to speak, the engine, voice and audio options, the
// start button, the save check box and the status bar. It only adapts widgets to
// SpeechWindowLogic, which decides everything; the synthesis runs on the logic's own thread
// and its reports are handed to this window's thread. Playback goes through Qt Multimedia
// from memory and is skipped quietly where there is no audio device.
#pragma once

#include <QDialog>
#include <QFile>
#include <array>
#include <memory>
#include <string>

#include "editor/editor_context.h"
#include "platform/environment.h"
#include "speech/speech_session.h"
#include "speech/speech_window_logic.h"

class QAudioSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace mofa {

class SpeechWindow : public QDialog, public SpeechView {
  Q_OBJECT

 public:
  // The window connects to the engine of session as it opens. editor gives 同步编辑 the
  // document. env, session and editor must outlive the window.
  SpeechWindow(const Environment& env, SpeechSession& session, EditorContext& editor, QWidget* parent = nullptr);
  // Stops a running synthesis (and waits for it) before any control goes away.
  ~SpeechWindow() override;

  SpeechWindowLogic& logic() { return *logic_; }
  QComboBox* list(SpeechList list) const { return lists_[static_cast<int>(list)]; }
  // The text of the status bar's first part, and the last WAV file handed to playback
  // (whether or not a device played it; read again at each call, for tests) with the number
  // of playbacks asked for.
  QString statusText() const;
  QByteArray lastSound() const;
  int soundsPlayed() const { return soundsPlayed_; }

  // SpeechView
  void showList(SpeechList list, const TextList& items, int selected) override;
  Text text() const override;
  void setText(const Text& text) override;
  void setStatus(const Text& text) override;
  void setSaveCaption(const Text& text) override;
  void play(const std::string& wavPath) override;
  void setStartEnabled(bool enabled) override;
  void setVoiceNote(const Text& text) override;
  QLabel* voiceNote() const { return voiceNote_; }
  QPushButton* openFolderButton() const { return openFolder_; }
  // Esc and the close button: asks first while a synthesis runs.
  void reject() override;

 private:
  void buildControls();
  void startPlayback(const QString& wavPath);
  // Runs f on the window's thread: now when called there, otherwise queued (and dropped if
  // the window is gone by then).
  template <typename F>
  void onWindowThread(F f);

  EditorContext& editor_;
  std::string programDirectory_;    // where saved speech goes
  QPlainTextEdit* text_ = nullptr;  // 编辑框1
  std::array<QComboBox*, kSpeechListCount> lists_{};
  QPushButton* defaults_ = nullptr;    // 按钮_恢复默认
  QPushButton* import_ = nullptr;      // 按钮1 (同步编辑)
  QPushButton* start_ = nullptr;       // 按钮_开始合成
  QCheckBox* save_ = nullptr;          // 选择框1
  QLabel* saveCaption_ = nullptr;      // 标签EX1
  QLabel* voiceNote_ = nullptr;        // beside 组合框_发音人: how the offline engine reads the voice
  QPushButton* openFolder_ = nullptr;  // the folder the speech files are saved in
  QLabel* status_ = nullptr;           // the first part of 状态条1

  QString lastSound_;
  int soundsPlayed_ = 0;
  QFile playing_;  // read as it plays: the speech may be hours long
  std::unique_ptr<QAudioSink> sink_;

  // Created last and stopped first: its thread reports to the controls above.
  std::unique_ptr<SpeechWindowLogic> logic_;
};

// 语音生成 (menu 自媒体): opens the speech window, modal, over parent, synthesising through
// session (the run keeps one); editor's document is what 同步编辑 imports.
void openSpeechWindow(const Environment& env, SpeechSession& session, EditorContext& editor, QWidget* parent);

}  // namespace mofa
