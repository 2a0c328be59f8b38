// mofa tts: the speech window's synthesis for batch work. The text of FILE (or standard
// input) is spoken with the window's options and written as a WAV file, with its subtitles
// beside it (the same name ending in ".srt").
#include <charconv>

#include "cli/cli.h"
#include "platform/speech_engine.h"
#include "speech/speech_options.h"
#include "speech/speech_session.h"
#include "speech/wav_writer.h"

namespace mofa::cli {
namespace {

// True only when the whole string is an int in decimal; for "12x" it returns false even though out
// already holds 12, so callers must not use out on false.
bool parseNumber(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

int runTts(Context& ctx, const std::vector<std::string>& args) {
  // A voice of -1 means the engine's default, resolved after parsing, so --voice and --engine may
  // come in either order.
  int engine = 2, voice = -1, speed = 6, volume = 8, rate = 16000;
  std::string file, output;
  bool haveFile = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Reads the next argument into out and consumes it; a missing or non-numeric value gives the
    // usage error's status. It checks only the number's form, so each option checks its own range
    // afterwards.
    auto value = [&](int& out, const char* what) {
      if (i + 1 >= args.size() || !parseNumber(args[i + 1], out)) return usageError(ctx, a + " needs " + what);
      ++i;
      return kExitOk;
    };
    int bad = kExitOk;
    if (a == "--engine") {
      bad = value(engine, "0, 1 or 2");
      if (!bad && (engine < 0 || engine > 2)) bad = usageError(ctx, "--engine needs 0, 1 or 2");
    } else if (a == "--voice") {
      bad = value(voice, "a voice number");
    } else if (a == "--speed") {
      bad = value(speed, "a number from 0 to 10");
      if (!bad && (speed < 0 || speed > 10)) bad = usageError(ctx, "--speed needs a number from 0 to 10");
    } else if (a == "--volume") {
      bad = value(volume, "a number from 0 to 10");
      if (!bad && (volume < 0 || volume > 10)) bad = usageError(ctx, "--volume needs a number from 0 to 10");
    } else if (a == "--rate") {
      bad = value(rate, "8000 or 16000");
      if (!bad && rate != 8000 && rate != 16000) bad = usageError(ctx, "--rate needs 8000 or 16000");
    } else if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size()) return usageError(ctx, "-o needs a file name");
      output = args[++i];
    } else if (a == "--") {
      // The "--" is dropped, but the arguments after it are still read as options.
      continue;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return usageError(ctx, "tts: unknown option '" + a + "'");
    } else if (!haveFile) {
      file = a;
      haveFile = true;
    } else {
      return usageError(ctx, "tts takes one FILE");
    }
    if (bad) return bad;
  }
  if (output.empty()) return usageError(ctx, "tts needs -o OUT.wav");
  const int voices = static_cast<int>(speechVoices(engine).size());
  // The voice range depends on the engine: with 5 voices, 0 to 4 pass and 5 is refused.
  if (voice == -1) voice = defaultSpeechVoice(engine);
  if (voice < 0 || voice >= voices)
    return usageError(ctx, "--voice needs a number from 0 to " + std::to_string(voices - 1) + " for this engine");

  std::optional<Input> input = readInput(ctx, file);
  if (!input) return kExitError;

  SpeechOptions options;
  options.fill();
  options.select(SpeechList::Engine, engine);
  options.select(SpeechList::Voice, voice);
  options.select(SpeechList::Speed, speed);
  options.select(SpeechList::Volume, volume);
  // The rate becomes the AudioFormat list index: 8000 selects entry 0 and 16000 selects entry 1.
  options.select(SpeechList::AudioFormat, rate == 8000 ? 0 : 1);

  // The rate is taken from the options, so the header, the size limit and the subtitles all use
  // the same value.
  const int sampleRate = options.sampleRate();
  // The WAV header counts the audio in 32 bits: a text whose speech would pass 4 GiB is
  // refused before anything is synthesised or written.
  auto tooLong = [&] {
    return fail(ctx, "the speech would be 4 GiB or more, more than a WAV file holds; at " + std::to_string(sampleRate) +
                         " samples per second and speed " + std::to_string(speed) + " about " +
                         std::to_string(speechCharactersThatFit(sampleRate, speed)) +
                         " characters fit: split the text");
  };
  // This estimate runs before the engine starts, so an oversized text fails without starting
  // synthesis or creating a file.
  if (speechSurelyTooLong(input->text, sampleRate, speed)) return tooLong();

  const auto unavailable = [&] { return fail(ctx, "no speech engine is available"); };
  if (ctx.env.speech == nullptr) return unavailable();
  SpeechEngine& speech = *ctx.env.speech;
  SpeechSession session(speech);
  if (int code = speech.init(speechLoginText(ctx.env.settings())); code != kSpeechOk) {
    // espeak-ng (or its resampler) is not installed: the same as having no engine at all.
    if (code == kSpeechEngineUnavailable) return unavailable();
    return fail(ctx, "the speech engine could not start (error " + std::to_string(code) + ")");
  }
  if (!session.begin(options.sessionParameters())) return fail(ctx, "the speech session could not start");
  if (int code = session.putText(input->text, options.textEncoding()); code != kSpeechOk)
    return fail(ctx, "the speech engine refused the text (error " + std::to_string(code) + ")");

  // The audio goes to the file as it comes, so memory stays flat however long the text.
  WavFileWriter wav(output, sampleRate);
  // If the file cannot be opened, the session is ended before the error is returned.
  Status written = wav.open();
  if (!written.ok()) {
    session.end();
    return fail(ctx, written.message());
  }
  // When an append fails, the callback returns false to stop the stream, and written keeps that
  // failure for the check below.
  SynthesizedAudio audio = session.stream([&](std::string_view pcm) {
    written = wav.append(pcm);
    return written.ok();
  });
  // The session is ended before any result is judged, so every later return leaves it closed.
  session.end();
  // The writer can pass the 32-bit limit during streaming even when the estimate passed, so this
  // gives the same message as the early check.
  if (wav.tooLong()) return tooLong();
  if (!written.ok()) return fail(ctx, written.message());
  if (!audio.complete()) return fail(ctx, "speech synthesis failed (error " + std::to_string(audio.errorCode) + ")");
  // The WAV is committed only after the size, the writes and the synthesis have all succeeded.
  if (Status s = wav.commit(); !s.ok()) return fail(ctx, s.message());
  const std::string subtitles =
      buildSubtitles(input->text, audio.sentences, static_cast<std::int64_t>(audio.audioBytes / 2), sampleRate, false);
  // The subtitles are written only after the WAV is committed, so a failure here leaves the audio
  // in place without its .srt.
  if (Status s = ctx.env.files.writeAtomic(subtitlePathFor(output), subtitles); !s.ok()) return fail(ctx, s.message());
  return kExitOk;
}

}  // namespace mofa::cli
