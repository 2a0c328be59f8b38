// The speech engine the speech window and `mofa tts` synthesise with: five calls, in the order
// a synthesis makes them.
//
//   init(login)                 once per run (repeating it is harmless); 0 for success
//   sessionBegin(parameters)    opens a session; its identifier, or "" on failure
//   textPut(session, text)      hands over the whole text to speak; 0 when accepted
//   audioGet(session)           the next piece of audio, with status 2 once all is delivered
//   sessionEnd(session, hint)   closes the session (a running synthesis stops)
//
// The login text is comma-separated key=value pairs ("server_url=...,appid=...,timeout=...,
// coding_libs=...,max_text_size=..."); the session parameter text likewise:
//
//   ssm  "1"                      ent  engine code: intp65, intp65_en, vivi21
//   vcn  voice code (empty: the engine's default voice)
//   spd  speed "0".."10"          vol  volume "0".."10"
//   ttp  "text" or "ssml"         tte  how the text bytes are encoded: AUTO, GB2312, GBK,
//                                      BIG5, UNICODE (UTF-16LE), GB18030, UTF8
//   bgs  background sound         aue  audio coding, optionally ";level"
//   auf  "audio/L16;rate=8000" or "audio/L16;rate=16000"
//
// Whatever the audio coding and background sound, the audio a caller receives is 16-bit
// signed little-endian mono PCM at the rate auf names. Texts other than the login and the
// parameters (the text to speak, the hint) are bytes in the encoding the session names.
//
// Threading: every call may be made from any thread, and the calls of different sessions may
// overlap; the calls of one session come from one thread at a time. audioGet may wait a short
// while (well under a second) for audio, so callers poll it off the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mofa {

// The status audioGet reports.
inline constexpr int kSpeechAudioMore = 1;  // audio may follow
inline constexpr int kSpeechAudioDone = 2;  // every piece of audio has been delivered

// Error codes of the calls (0 is success).
enum SpeechError : int {
  kSpeechOk = 0,
  kSpeechNotInitialised = 1,    // init has not succeeded
  kSpeechBadLogin = 2,          // the login text lacks an application id
  kSpeechBadParameter = 3,      // a session parameter has a value the engine does not know
  kSpeechUnknownVoice = 4,      // no voice for the engine and voice codes
  kSpeechUnknownSession = 5,    // no open session with that identifier
  kSpeechTextAlreadyPut = 6,    // the session already has its text
  kSpeechNoText = 7,            // audio asked for before any text was put
  kSpeechSynthesisFailed = 8,   // the synthesiser stopped with an error
  kSpeechEngineUnavailable = 9  // the synthesiser or its voice data could not be loaded
};

// Where a sentence begins: its first character and the first sample of its speech.
struct SpeechSentence {
  int textPosition = 0;     // characters from the start of the text put (markup counted), from 0
  std::int64_t sample = 0;  // samples from the start of the session's audio
  bool operator==(const SpeechSentence&) const = default;
};

// One answer of audioGet.
struct SpeechAudioChunk {
  std::string audio;  // PCM bytes; may be empty while the synthesis catches up
  int status = 0;     // kSpeechAudioMore or kSpeechAudioDone; 0 with an error
  int errorCode = kSpeechOk;
  // The sentences whose speech begins in this piece of audio, in order.
  std::vector<SpeechSentence> sentences;
};

class SpeechEngine {
 public:
  virtual ~SpeechEngine() = default;

  // Prepares the engine with the login text. 0 for success, otherwise an error code.
  virtual int init(const std::string& loginText) = 0;
  // Opens a session with the parameter text. Its identifier, or "" on failure (the reason in
  // *errorCode when given).
  virtual std::string sessionBegin(const std::string& parameters, int* errorCode = nullptr) = 0;
  // Hands the text to speak to a session; the synthesis starts at once, off the caller's
  // thread. parameters is reserved (pass ""). 0 when accepted.
  virtual int textPut(const std::string& sessionId, std::string_view text, const std::string& parameters) = 0;
  // The audio synthesised since the last call. Keep calling while the status is
  // kSpeechAudioMore and the error code is 0.
  virtual SpeechAudioChunk audioGet(const std::string& sessionId) = 0;
  // Closes a session; the hint says why (e.g. a normal close). 0, or kSpeechUnknownSession.
  virtual int sessionEnd(const std::string& sessionId, std::string_view hint) = 0;
};

}  // namespace mofa
