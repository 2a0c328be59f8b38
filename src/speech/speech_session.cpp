#include "speech/speech_session.h"

#include <iconv.h>

#include "platform/espeak_speech_engine.h"
#include "speech/wav_writer.h"
#include "text/encoding.h"

namespace mofa {

namespace {

// Seconds of speech per Chinese character at speed 6 (espeak-ng's 175 words a minute),
// measured on articles: typical, and the quickest a run of plain characters is read.
constexpr double kSecondsPerCharacter = 0.255;
constexpr double kQuickestSecondsPerCharacter = 0.15;

// How much longer (or shorter) speech is at a speed than at speed 6.
double paceFactor(int speed) { return 175.0 / espeakRate(speed); }

// A Chinese character of the text: a double-byte GBK character outside the symbol rows.
bool isHanzi(std::string_view gbk, std::size_t i, std::size_t n) {
  if (n != 2) return false;
  const auto lead = static_cast<unsigned char>(gbk[i]);
  return lead >= 0x81 && !(lead >= 0xA1 && lead <= 0xA9);
}

// Text as BIG5: each character BIG5 lacks becomes one "?", so the engine's character
// positions still match the text's and every cue stays on its sentence.
Bytes big5Bytes(const Text& text) {
  Bytes out;
  out.reserve(text.size());
  iconv_t cd = iconv_open("BIG5", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  std::string utf8;
  char buf[16];
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = gbkCharLength(text, i);
    if (n == 1 && static_cast<unsigned char>(text[i]) < 0x80) {
      out.push_back(text[i]);
      i += n;
      continue;
    }
    utf8 = gbkToUtf8(std::string_view(text).substr(i, n));
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* o = buf;
    std::size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
      out.push_back('?');
    } else {
      out.append(buf, static_cast<std::size_t>(o - buf));
    }
    i += n;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::int64_t speechCharactersThatFit(int sampleRate, int speed) {
  const double bytesPerCharacter = kSecondsPerCharacter * paceFactor(speed) * sampleRate * 2;
  return static_cast<std::int64_t>(static_cast<double>(kMaxWavAudioBytes) / bytesPerCharacter);
}

bool speechSurelyTooLong(const Text& text, int sampleRate, int speed) {
  std::uint64_t hanzi = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = gbkCharLength(text, i);
    if (isHanzi(text, i, n)) ++hanzi;
    i += n;
  }
  const double bytes = static_cast<double>(hanzi) * kQuickestSecondsPerCharacter * paceFactor(speed) * sampleRate * 2;
  return bytes >= static_cast<double>(kMaxWavAudioBytes);
}

Bytes speechTextBytes(const Text& text, const std::string& encoding) {
  if (encoding == "UTF8" || encoding == "AUTO") return gbkToUtf8(text);
  if (encoding == "UNICODE") {
    Bytes units = gbkToUtf16(text);
    if (units.size() >= 2) units.resize(units.size() - 2);  // the text's length is passed, not a terminator
    return units;
  }
  if (encoding == "BIG5") return big5Bytes(text);
  return text;
}

void SpeechSession::end() {
  const std::string session = id();
  if (!session.empty()) engine_.sessionEnd(session, utf8ToGbk("正常关闭"));
}

bool SpeechSession::begin(const std::string& parameters) {
  std::string session = engine_.sessionBegin(parameters, nullptr);
  std::lock_guard lock(mutex_);
  id_ = std::move(session);
  return !id_.empty();
}

std::string SpeechSession::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}

int SpeechSession::putText(const Text& text, const std::string& encoding) {
  return engine_.textPut(id(), speechTextBytes(text, encoding), "");
}

SynthesizedAudio SpeechSession::collect(const std::function<void()>& onAudio, const std::atomic<bool>* cancel) {
  Bytes pcm;
  SynthesizedAudio result = stream(
      [&](std::string_view piece) {
        pcm.append(piece);
        if (onAudio) onAudio();
        return true;
      },
      cancel);
  result.pcm = std::move(pcm);
  return result;
}

SynthesizedAudio SpeechSession::stream(const std::function<bool(std::string_view pcm)>& onAudio,
                                       const std::atomic<bool>* cancel) {
  SynthesizedAudio result;
  const std::string session = id();
  int status = 0;
  while (status != kSpeechAudioDone) {
    if (cancel && cancel->load()) {
      result.cancelled = true;
      break;
    }
    SpeechAudioChunk chunk = engine_.audioGet(session);
    if (chunk.errorCode != kSpeechOk) {
      result.errorCode = chunk.errorCode;
      break;
    }
    status = chunk.status;
    result.sentences.insert(result.sentences.end(), chunk.sentences.begin(), chunk.sentences.end());
    if (!chunk.audio.empty()) {
      result.audioBytes += chunk.audio.size();
      if (!onAudio(chunk.audio)) {
        result.cancelled = true;
        break;
      }
    }
  }
  return result;
}

}  // namespace mofa
