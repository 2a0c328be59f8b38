// A speech engine for tests: it records every call, hands out audio it is given in pieces
// of a chosen size, and can be told to fail at any step or to hold the audio back until the
// test releases it. Thread-safe: the speech window polls it from its synthesis thread.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/speech_engine.h"

namespace mofa {

class FakeSpeechEngine : public SpeechEngine {
 public:
  // What the fake answers. Set before the calls they affect.
  struct Script {
    int initResult = kSpeechOk;
    bool beginFails = false;
    int textPutResult = kSpeechOk;
    std::string audio;                      // the audio of every session
    std::vector<SpeechSentence> sentences;  // where its sentences begin
    std::size_t chunkBytes = 4096;          // the size of each piece handed out
    // After this many pieces, every audioGet answers with failErrorCode; -1 never.
    int failAfterChunks = -1;
    int failErrorCode = kSpeechSynthesisFailed;
  };

  void setScript(Script s) {
    std::lock_guard lock(mutex_);
    script_ = std::move(s);
  }

  // While held, audioGet blocks until release() (to see what a window does mid-synthesis).
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

  // Every call so far, one line each: "init LOGIN", "begin PARAMETERS", "put SID TEXT",
  // "end SID HINT". audioGet is not recorded (it is polled).
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int audioGets() const {
    std::lock_guard lock(mutex_);
    return audioGets_;
  }

  int init(const std::string& loginText) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("init " + loginText);
    return script_.initResult;
  }

  std::string sessionBegin(const std::string& parameters, int* errorCode) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("begin " + parameters);
    if (script_.beginFails) {
      if (errorCode) *errorCode = kSpeechBadParameter;
      return {};
    }
    if (errorCode) *errorCode = kSpeechOk;
    current_ = "sid" + std::to_string(++sessions_);
    offset_ = 0;
    chunks_ = 0;
    textPut_ = false;
    return current_;
  }

  int textPut(const std::string& sessionId, std::string_view text, const std::string&) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("put " + sessionId + " " + std::string(text));
    if (sessionId != current_) return kSpeechUnknownSession;
    if (script_.textPutResult == kSpeechOk) textPut_ = true;
    return script_.textPutResult;
  }

  SpeechAudioChunk audioGet(const std::string& sessionId) override {
    std::unique_lock lock(mutex_);
    ++audioGets_;
    released_.wait(lock, [&] { return !held_; });
    SpeechAudioChunk c;
    if (sessionId != current_) {
      c.errorCode = kSpeechUnknownSession;
      return c;
    }
    if (!textPut_) {
      c.errorCode = kSpeechNoText;
      return c;
    }
    if (script_.failAfterChunks >= 0 && chunks_ >= script_.failAfterChunks) {
      c.errorCode = script_.failErrorCode;
      return c;
    }
    const std::size_t n = std::min(script_.chunkBytes, script_.audio.size() - offset_);
    c.audio = script_.audio.substr(offset_, n);
    const bool last = offset_ + n >= script_.audio.size();
    for (const auto& s : script_.sentences) {
      const auto byte = static_cast<std::size_t>(s.sample) * 2;
      if (byte >= offset_ && (byte < offset_ + n || last)) c.sentences.push_back(s);
    }
    offset_ += n;
    ++chunks_;
    c.status = offset_ >= script_.audio.size() ? kSpeechAudioDone : kSpeechAudioMore;
    return c;
  }

  int sessionEnd(const std::string& sessionId, std::string_view hint) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("end " + sessionId + " " + std::string(hint));
    if (sessionId.empty() || sessionId != current_) return kSpeechUnknownSession;
    current_.clear();
    return kSpeechOk;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  Script script_;
  bool held_ = false;
  std::vector<std::string> calls_;
  int audioGets_ = 0;
  int sessions_ = 0;
  std::string current_;
  std::size_t offset_ = 0;
  int chunks_ = 0;
  bool textPut_ = false;
};

}  // namespace mofa
