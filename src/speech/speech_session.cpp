#include "speech/speech_session.h"

#include "text/encoding.h"

namespace mofa {

Bytes speechTextBytes(const Text& text, const std::string& encoding) {
  if (encoding == "UTF8" || encoding == "AUTO") return gbkToUtf8(text);
  if (encoding == "UNICODE") {
    Bytes units = gbkToUtf16(text);
    if (units.size() >= 2) units.resize(units.size() - 2);  // the text's length is passed, not a terminator
    return units;
  }
  if (encoding == "BIG5") {
    std::string out;
    if (convertCharset(text, "GBK", "BIG5", out)) return out;
  }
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
    if (!chunk.audio.empty()) {
      if (result.pcm.empty()) {
        result.pcm = std::move(chunk.audio);
      } else {
        result.pcm += chunk.audio;
      }
      if (onAudio) onAudio();
    }
    result.sentences.insert(result.sentences.end(), chunk.sentences.begin(), chunk.sentences.end());
  }
  return result;
}

}  // namespace mofa
