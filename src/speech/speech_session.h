// The speech engine's session as the whole run shares it, and the steps of one synthesis:
// end the previous session, begin a new one, put the text, collect the audio.
//
// The session a synthesis leaves open stays open (its identifier kept here) until the next
// synthesis ends it with the hint "正常关闭"; closing the speech window does not end it. One
// SpeechSession serves every speech window of a run. Its calls may come from any thread, one
// synthesis at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/speech_engine.h"
#include "text/text.h"

namespace mofa {

// The audio a synthesis collected.
struct SynthesizedAudio {
  Bytes pcm;                     // 16-bit mono PCM (empty when the audio was streamed to the caller)
  std::uint64_t audioBytes = 0;  // how many bytes of audio the engine delivered
  std::vector<SpeechSentence> sentences;
  int errorCode = kSpeechOk;  // the engine's error that ended the polling
  bool cancelled = false;     // the caller stopped the polling
  bool complete() const { return errorCode == kSpeechOk && !cancelled; }
};

// How many characters of Chinese text fit in one WAV file (kMaxWavAudioBytes) at a sample
// rate (8000 or 16000) and a speed (0..10), reckoned from the pace the engine reads an article
// at: about 530,000 at 16000 and speed 6.
std::int64_t speechCharactersThatFit(int sampleRate, int speed);
// Whether the speech of text (GBK) would surely reach kMaxWavAudioBytes: its Chinese
// characters alone, read at the engine's quickest pace for the speed, would pass it. A text
// this says no to may still be too long; the writer stops at the limit then.
bool speechSurelyTooLong(const Text& text, int sampleRate, int speed);

// Text (GBK) as the bytes of the encoding a session names (tte): GB2312, GBK and GB18030 as
// they are, UTF8 and AUTO as UTF-8, UNICODE as UTF-16LE, BIG5 as BIG5 (characters BIG5 lacks
// become "?"). Any other name leaves the text as it is.
Bytes speechTextBytes(const Text& text, const std::string& encoding);

class SpeechSession {
 public:
  // engine must outlive the session.
  explicit SpeechSession(SpeechEngine& engine) : engine_(engine) {}
  SpeechSession(const SpeechSession&) = delete;
  SpeechSession& operator=(const SpeechSession&) = delete;

  SpeechEngine& engine() { return engine_; }

  // endSpeechSession: ends the session of id() with the hint "正常关闭" when there is one.
  // The identifier is kept; the next begin() replaces it.
  void end();
  // beginSpeechSession: starts a session with the parameter text and keeps its identifier
  // (empty when the engine refused). True when a session started.
  bool begin(const std::string& parameters);
  // SpeechSessionId: the identifier of the last session started, empty before the first.
  std::string id() const;
  // Hands the text (GBK) to the session in the encoding it names. 0 when accepted.
  int putText(const Text& text, const std::string& encoding);
  // collectSynthesizedAudio's polling: asks the engine for audio until it says all has been
  // delivered, reports an error, or cancel is set. onAudio runs (on the calling thread) after
  // each piece of audio that is not empty.
  SynthesizedAudio collect(const std::function<void()>& onAudio = {}, const std::atomic<bool>* cancel = nullptr);
  // The same polling, handing each piece of audio to onAudio instead of keeping it (the
  // result's pcm stays empty), so memory does not grow with the speech. onAudio returns false
  // to stop: the result is then cancelled, and the caller ends the session.
  SynthesizedAudio stream(const std::function<bool(std::string_view pcm)>& onAudio,
                          const std::atomic<bool>* cancel = nullptr);

 private:
  SpeechEngine& engine_;
  mutable std::mutex mutex_;
  std::string id_;
};

}  // namespace mofa
