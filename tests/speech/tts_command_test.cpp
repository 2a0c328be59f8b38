// `mofa tts`, run in-process with the real engine.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli.h"
#include "cli_runner.h"
#include "platform/espeak_speech_engine.h"
#include "platform/file_system.h"
#include "speech/wav_writer.h"
#include "test_environment.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;

using Result = test::CliResult;
using test::runCli;

// Only the text file is named on the command line; the subtitles are expected beside the WAV, with
// .srt in place of .wav.
TEST(TtsCommand, WritesTheWavAndItsSubtitles) {
  test::TempDir dir;
  const std::string text = dir.file("稿件.txt");
  ASSERT_TRUE(writeFileAtomic(text, "第一句话。第二句话！").ok());
  Result r = runCli({"tts", text, "-o", dir.file("配音.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  // A successful run prints nothing to standard output.
  EXPECT_EQ(r.out, "");
  const std::string wav = readFileBytes(dir.file("配音.wav")).value_or("");
  // The header describes 16-bit mono, so 16000 bytes past it is half a second at the default rate,
  // and two spoken sentences must be longer than that.
  ASSERT_GT(wav.size(), 16000u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Bytes 24 to 27 of the header hold the sample rate, little-endian: 0x3E80 is 16000, the rate
  // used when --rate is not given.
  EXPECT_EQ(wav.substr(24, 4), H("80 3E 00 00"));  // 16000
  const std::string srt = readFileBytes(dir.file("配音.srt")).value_or("");
  // rfind at position 0 checks a prefix: the first cue is numbered 1, starts at zero and uses CR
  // LF line ends. Each sentence gets its own cue, so the first sentence's text is followed by a
  // blank line and then cue 2.
  EXPECT_EQ(srt.rfind("1\r\n00:00:00,000 --> ", 0), 0u) << srt;
  EXPECT_NE(srt.find("\r\n第一句话。\r\n\r\n2\r\n"), std::string::npos) << srt;
  EXPECT_NE(srt.find("\r\n第二句话！\r\n"), std::string::npos) << srt;
}

TEST(TtsCommand, OptionsReachTheEngine) {
  test::TempDir dir;
  const std::string text = "你好，世界。";
  // With no FILE argument, the text comes from the input given to runCli, here as UTF-8.
  Result normal = runCli({"tts", "-o", dir.file("a.wav")}, text);
  Result options = runCli({"tts", "--engine", "0", "--voice", "1", "--speed", "10", "--volume", "5", "--rate", "8000",
                           "-o", dir.file("b.wav")},
                          text);
  ASSERT_EQ(normal.status, 0) << normal.err;
  ASSERT_EQ(options.status, 0) << options.err;
  const std::string a = readFileBytes(dir.file("a.wav")).value_or("");
  const std::string b = readFileBytes(dir.file("b.wav")).value_or("");
  // 0x1F40 is 8000, so the --rate value reached the header.
  EXPECT_EQ(b.substr(24, 4), H("40 1F 00 00"));  // 8000
  // Half the rate and a faster speed: well under half the bytes.
  EXPECT_LT(b.size() * 2, a.size());
  // GBK input with --gbk gives the same audio as the UTF-8 input.
  Result gbk = runCli({"--gbk", "tts", "-o", dir.file("c.wav")}, G(text));
  ASSERT_EQ(gbk.status, 0) << gbk.err;
  // (espeak-ng's voice varies a little from one synthesis to the next: about as long.)
  const double c = double(readFileBytes(dir.file("c.wav")).value_or("").size());
  // A size within five per cent of the UTF-8 run's size counts as the same audio.
  EXPECT_NEAR(c, double(a.size()), a.size() * 0.05);
}

TEST(TtsCommand, UsageAndFileErrors) {
  test::TempDir dir;
  const std::string out = dir.file("x.wav");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"tts"}, 2, "mofa: tts needs -o OUT.wav\n"},
      {{"tts", "-o"}, 2, "mofa: -o needs a file name\n"},
      {{"tts", "--engine", "3", "-o", out}, 2, "mofa: --engine needs 0, 1 or 2\n"},
      {{"tts", "--voice", "2", "--engine", "1", "-o", out},
       2,
       "mofa: --voice needs a number from 0 to 1 for this engine\n"},
      {{"tts", "--speed", "11", "-o", out}, 2, "mofa: --speed needs a number from 0 to 10\n"},
      {{"tts", "--volume", "x", "-o", out}, 2, "mofa: --volume needs a number from 0 to 10\n"},
      {{"tts", "--rate", "44100", "-o", out}, 2, "mofa: --rate needs 8000 or 16000\n"},
      {{"tts", "--pitch", "3", "-o", out}, 2, "mofa: tts: unknown option '--pitch'\n"},
      {{"tts", "a.txt", "b.txt", "-o", out}, 2, "mofa: tts takes one FILE\n"},
      {{"tts", dir.file("missing.txt"), "-o", out},
       1,
       "mofa: cannot read " + dir.file("missing.txt") + ": no such file\n"},
      {{"tts", "-o", dir.file("no/such/dir/x.wav")}, 1, "mofa: 无法保存文件 " + dir.file("no/such/dir/x.wav")},
  };
  // Usage errors exit with 2 and file errors with 1. Only the start of standard error is compared,
  // because the save error carries more text after the path.
  for (const auto& c : cases) {
    Result r = runCli(c.args, "你好");
    EXPECT_EQ(r.status, c.status) << c.args.size() << " " << r.err;
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
  }
  // None of the refused runs may leave the output behind, not even a partial file.
  EXPECT_FALSE(fileExists(out));
}

TEST(TtsCommand, SaysSoWithoutASpeechEngine) {
  test::TestEnvironment home;  // no speech engine in it
  const std::string out = home.file("x.wav");
  // runCli uses the given Environment in place of the default. This one has no speech engine, so
  // the command must fail before writing anything.
  Result r = runCli(home.env(), {"tts", "-o", out}, "你好");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: no speech engine is available\n");
  EXPECT_FALSE(fileExists(out));
}

TEST(TtsCommand, IsListedInTheHelp) {
  Result r = runCli({"--help"});
  EXPECT_NE(r.out.find(
                "  mofa tts [--engine N] [--voice N] [--speed N] [--volume N] [--rate 8000|16000] [FILE] -o OUT.wav\n"),
            std::string::npos);
}

TEST(TtsCommand, SpeechPastFourGibibytesIsRefusedBeforeSynthesis) {
  // 900,000 characters: some 64 hours of speech at 16000 samples a second, past what a WAV
  // header can count. The environment has no engine: the refusal comes before it is needed.
  test::TestEnvironment home;
  std::string text;
  for (int i = 0; i < 450000; ++i) text += "你好";
  struct Case {
    std::vector<std::string> options;
    std::string message;
  } cases[] = {
      {{}, "at 16000 samples per second and speed 6 about 526344 characters fit"},
      {{"--rate", "8000", "--speed", "0"}, "at 8000 samples per second and speed 0 about 481228 characters fit"},
  };
  // At 16000 samples a second, or 32000 bytes, about 526344 characters fit at the default speed 6.
  // At 8000 samples the byte rate halves, yet speed 0 makes each character take more than twice as
  // long, so only about 481228 fit. 900000 characters exceed both limits.
  for (const auto& c : cases) {
    std::vector<std::string> args{"tts", "-o", home.file("long.wav")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = runCli(home.env(), args, text);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, "mofa: the speech would be 4 GiB or more, more than a WAV file holds; " + c.message +
                         ": split the text\n");
    // The refusal must leave no temporary or output file in the program directory; mofa.ini may be
    // there from the environment.
    EXPECT_TRUE(realFileSystem().list(home.home()).size() <= 1u) << c.message;  // mofa.ini at most
    EXPECT_FALSE(fileExists(home.file("long.wav")));
  }
}

TEST(TtsCommand, SaysSoWhenEspeakIsNotInstalled) {
  // No library by this name exists, so loading fails, and the command must report this exactly as
  // it reports having no engine.
  EspeakSpeechEngine missing("libespeak-ng-not-installed.so.1");
  test::TestEnvironment home;
  Environment env = home.env();
  env.speech = &missing;
  Result r = runCli(env, {"tts", "-o", home.file("x.wav")}, "你好");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mofa: no speech engine is available\n");
  EXPECT_FALSE(fileExists(home.file("x.wav")));
}

}  // namespace
}  // namespace mofa
