// The WAV file image of synthesised speech, the name a saved voice-over gets, and the
// subtitle file written beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/speech_engine.h"
#include "text/text.h"

namespace mofa {

inline constexpr std::size_t kWavHeaderBytes = 44;

// buildWav: the 44-byte header of 16-bit mono PCM at sampleRate ("RIFF", audio length + 36,
// "WAVEfmt ", 16, 1, 1, the rate, twice the rate, 2, 16, "data", the audio length; numbers
// little-endian) followed by the audio bytes. An empty audio gives a valid 44-byte file.
Bytes buildWav(std::string_view audio, int sampleRate);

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
