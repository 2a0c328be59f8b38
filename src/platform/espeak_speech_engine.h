// The speech engine realised with espeak-ng, offline and without an account: every voice of
// the speech window maps to an espeak-ng voice and variant, and espeak-ng's 22050 Hz speech is
// resampled with libsoxr to the 8000 or 16000 samples per second a session asks for.
//
// espeak-ng keeps its state in process-wide variables, so all engines of a process share one
// synthesiser: each engine synthesises on a thread of its own, and those threads take turns.
// The synthesis of a text starts when textPut accepts it and runs ahead of audioGet, which
// hands out what has been synthesised so far; it waits when a few megabytes of audio are not
// yet taken, so memory stays flat however long the text.
//
// espeak-ng and libsoxr are loaded (dlopen) by the first init, not linked: a process that
// never speaks never maps espeak-ng's audio stack.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/speech_engine.h"

namespace mofa {

// The espeak-ng voice for an engine code and a voice code of the session parameters.
struct EspeakVoice {
  std::string name;  // voice and variant, e.g. "cmn-latn-pinyin+f3"
  int pitch = 50;    // espeak-ng's base pitch, 0..100 (50 is the variant's own)
};
// The voice for vcn; an empty vcn means the engine's default voice. nullopt when either
// code is unknown.
std::optional<EspeakVoice> espeakVoiceFor(std::string_view engineCode, std::string_view voiceCode);
// Every voice code the table knows, in the speech window's order.
const std::vector<std::string>& espeakVoiceCodes();

// A session parameter text taken apart. Missing keys take the speech window's defaults
// (speed 6, volume 8, plain text, AUTO encoding, 16000 samples per second).
struct SpeechParameters {
  std::string engine;                 // ent
  std::string voice;                  // vcn
  int speed = 6;                      // spd, 0..10
  int volume = 8;                     // vol, 0..10
  bool ssml = false;                  // ttp=ssml
  std::string textEncoding = "AUTO";  // tte, upper case
  int sampleRate = 16000;             // from auf
};
// nullopt (and *errorCode = kSpeechBadParameter) when a known key has a value outside its
// range; unknown keys, aue and bgs are accepted as they are.
std::optional<SpeechParameters> parseSpeechParameters(std::string_view text, int* errorCode = nullptr);

// espeak-ng's rate in words per minute for a speed of 0..10 (6 gives espeak-ng's default 175),
// and its amplitude for a volume of 0..10 (8 gives the default 100; 0 is silence).
int espeakRate(int speed);
int espeakVolume(int volume);

// Text bytes in the named encoding (tte) as UTF-8; invalid bytes become "?", and the text
// ends at a zero character. nullopt for an unknown encoding name.
std::optional<std::string> decodeSpeechText(std::string_view bytes, std::string_view encoding);

// The libraries the engine loads when it is first initialised (never at start-up): espeak-ng
// and the resampler, by their run-time names.
inline constexpr const char* kEspeakLibrary = "libespeak-ng.so.1";
inline constexpr const char* kSoxrLibrary = "libsoxr.so.0";
// The functions of the loaded libraries (defined where they are loaded).
struct SpeechLibraries;

class EspeakSpeechEngine : public SpeechEngine {
 public:
  // Nothing is loaded until init. Other library names are for tests of a machine without them.
  explicit EspeakSpeechEngine(std::string espeakLibrary = kEspeakLibrary, std::string soxrLibrary = kSoxrLibrary);
  // Ends every session, stops a running synthesis and joins the synthesis thread.
  ~EspeakSpeechEngine() override;
  EspeakSpeechEngine(const EspeakSpeechEngine&) = delete;
  EspeakSpeechEngine& operator=(const EspeakSpeechEngine&) = delete;

  // Needs an appid in the login text (kSpeechBadLogin); loads espeak-ng, the resampler and
  // espeak-ng's voice data the first time: kSpeechEngineUnavailable when any is missing.
  int init(const std::string& loginText) override;
  std::string sessionBegin(const std::string& parameters, int* errorCode = nullptr) override;
  int textPut(const std::string& sessionId, std::string_view text, const std::string& parameters) override;
  SpeechAudioChunk audioGet(const std::string& sessionId) override;
  int sessionEnd(const std::string& sessionId, std::string_view hint) override;

 private:
  struct Session;
  void synthesisLoop();
  void synthesize(Session& session);

  const std::string espeakLibrary_;
  const std::string soxrLibrary_;
  std::mutex mutex_;
  const SpeechLibraries* libraries_ = nullptr;  // set by a successful init
  std::condition_variable work_;                // a text was put, or the engine stops
  std::condition_variable audio_;               // audio arrived, or a synthesis finished
  std::condition_variable room_;                // audio was taken, or a session ended
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  std::vector<std::shared_ptr<Session>> queue_;
  bool initialised_ = false;
  bool stopping_ = false;
  unsigned nextSession_ = 0;
  std::thread thread_;  // started with the first text
};

}  // namespace mofa
