// The WAV file image of synthesised speech, the name a saved voice-over gets, and the
// subtitle file written beside it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/speech_engine.h"
#include "platform/status.h"
#include "text/text.h"

namespace mofa {

inline constexpr std::size_t kWavHeaderBytes = 44;
// The most audio a WAV file can hold: its header counts the audio, and the audio plus 36, in
// 32 bits, so audio of 4 GiB (less 36 bytes) or more cannot be written.
inline constexpr std::uint64_t kMaxWavAudioBytes = 0xFFFFFFFFull - 36;

// buildWav: the 44-byte header of 16-bit mono PCM at sampleRate ("RIFF", audio length + 36,
// "WAVEfmt ", 16, 1, 1, the rate, twice the rate, 2, 16, "data", the audio length; numbers
// little-endian) followed by the audio bytes. An empty audio gives a valid 44-byte file.
Bytes buildWav(std::string_view audio, int sampleRate);
// The 44-byte header alone, for audio of audioBytes bytes (at most kMaxWavAudioBytes).
Bytes wavHeader(std::uint64_t audioBytes, int sampleRate);

// A WAV file written as its audio arrives, so the audio never has to be held in memory: the
// header goes first with sizes of zero, the audio is appended piece by piece, and close()
// fills in the sizes. The file is a hidden temporary beside the target path until commit()
// puts it under a name in one rename, so no half-written WAV ever stands under a final name;
// the temporary is removed when the writer is discarded or destroyed. The target's directory
// must exist. Not thread-safe; one thread writes.
class WavFileWriter {
 public:
  // maxAudioBytes lower than a WAV file's own limit is for tests.
  WavFileWriter(std::string path, int sampleRate, std::uint64_t maxAudioBytes = kMaxWavAudioBytes)
      : path_(std::move(path)), sampleRate_(sampleRate), maxAudioBytes_(std::min(maxAudioBytes, kMaxWavAudioBytes)) {}
  ~WavFileWriter() { discard(); }
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Creates the temporary file and writes the header; the file-write error on failure
  // ("无法保存文件 PATH：REASON", PATH being the target).
  Status open();
  // Appends PCM bytes. Fails (and writes nothing) when the audio would pass
  // kMaxWavAudioBytes (tooLong() then says so; the writer should then be discarded) or the
  // write fails.
  Status append(std::string_view pcm);
  // Fixes the sizes in the header and flushes the file to disk; the temporary is then a
  // complete WAV file (temporaryPath()). Nothing when already closed.
  Status close();
  // close(), then renames the file to path (the target given at construction when empty;
  // when that is a symbolic link, the file it names, so the link stays),
  // which must lie in the same directory, replacing any file there; an existing file's
  // permission bits are kept, a new file gets 0644. On failure the temporary stays.
  Status commit(const std::string& path = {});
  // Removes the temporary file (nothing when committed or never opened).
  void discard();

  std::uint64_t audioBytes() const { return audioBytes_; }
  bool tooLong() const { return tooLong_; }
  const std::string& temporaryPath() const { return temporary_; }

 private:
  std::string path_;
  int sampleRate_;
  std::uint64_t maxAudioBytes_;
  std::string temporary_;
  int fd_ = -1;
  std::uint64_t audioBytes_ = 0;
  bool tooLong_ = false;
};

// The name of a saved voice-over: "语音" + the local date and time to the second + ".wav",
// e.g. "语音2019年01月25日09时05分30秒.wav". UTF-8 (a file name); speechFileCaption gives
// the same name in GBK for the window.
std::string speechFileName(const LocalDateTime& time);
// The subtitle file beside a WAV file: its path with ".wav" (any case) replaced by ".srt", or
// ".srt" appended when it has no such ending.
std::string subtitlePathFor(const std::string& wavPath);

// A subtitle file (SubRip, UTF-8, CR LF) with one cue per sentence of text (GBK, as spoken).
// Each cue runs from its sentence's first sample to the next sentence's (the last one to the
// end of the audio); sentences are found by their character position in text. With ssml the
// markup is left out of the cue texts. Line breaks inside a sentence become spaces; empty
// sentences give no cue; a text without sentence marks is one cue for the whole audio.
std::string buildSubtitles(std::string_view text, const std::vector<SpeechSentence>& sentences,
                           std::int64_t sampleCount, int sampleRate, bool ssml);

}  // namespace mofa
