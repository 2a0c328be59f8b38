/*
 * Checks the WAV and subtitle helpers the tts command uses: the 44-byte header that buildWav and
 * wavHeader produce, the names of speech and subtitle files, subtitle cues timed from sentence
 * marks, and WavFileWriter. The writer is used in order: open, any number of append calls, then
 * either commit, or close and discard. Until commit it writes to a hidden temporary beside the
 * target, which the tests find in the directory listing. The subtitle tests give buildSubtitles
 * GBK text, marks of character offset and sample, the total sample count, the sample rate and
 * whether the text is SSML.
 */
#include "speech/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_system.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;
using test::H;

// The RIFF size at byte 4 is 36 plus the audio length: 4 bytes give 0x28 (40), and empty audio
// gives 0x24 (36). The byte rate is the sample rate times 2 for one 16-bit channel: 0x7D00 (32000)
// at 16000 and 0x3E80 at 8000. The last field is the audio length.
TEST(BuildWav, HeaderForEachRateAndLength) {
  struct Case {
    const char* name;
    std::string audio;
    int rate;
    std::string header;
  } cases[] = {
      {"16000, 4 bytes", H("01 02 03 04"), 16000,
       H("52494646 28000000 57415645 666D7420 10000000 0100 0100 803E0000 007D0000 0200 1000 64617461 04000000")},
      {"8000, 6 bytes", H("01 02 03 04 05 06"), 8000,
       H("52494646 2A000000 57415645 666D7420 10000000 0100 0100 401F0000 803E0000 0200 1000 64617461 06000000")},
      {"empty audio", "", 16000,
       H("52494646 24000000 57415645 666D7420 10000000 0100 0100 803E0000 007D0000 0200 1000 64617461 00000000")},
  };
  for (const auto& c : cases) {
    Bytes wav = buildWav(c.audio, c.rate);
    ASSERT_EQ(wav.size(), kWavHeaderBytes + c.audio.size()) << c.name;
    EXPECT_EQ(wav.substr(0, 44), c.header) << c.name;
    EXPECT_EQ(wav.substr(44), c.audio) << c.name;
  }
}

// 70000 does not fit in 16 bits, so the third byte of each little-endian length must be set.
TEST(BuildWav, LengthsAboveSixteenBits) {
  Bytes wav = buildWav(std::string(70000, '\x01'), 16000);
  EXPECT_EQ(wav.substr(4, 4), H("94 11 01 00"));   // 70036
  EXPECT_EQ(wav.substr(40, 4), H("70 11 01 00"));  // 70000
}

TEST(SpeechFiles, NameAndSubtitlePath) {
  // Month, day, hour, minute and second are each zero-padded to two digits.
  EXPECT_EQ(speechFileName({2019, 1, 25, 9, 5, 30}), "语音2019年01月25日09时05分30秒.wav");
  EXPECT_EQ(speechFileName({2024, 12, 31, 23, 59, 59}), "语音2024年12月31日23时59分59秒.wav");
  struct Case {
    std::string wav, srt;
  } cases[] = {
      {"/a/语音.wav", "/a/语音.srt"}, {"out.WAV", "out.srt"}, {"out", "out.srt"}, {"a.wav.mp3", "a.wav.mp3.srt"}};
  // Only a final .wav, in any letter case, is replaced by .srt; any other name, with or without an
  // extension, gets .srt appended.
  for (const auto& c : cases) EXPECT_EQ(subtitlePathFor(c.wav), c.srt) << c.wav;
}

TEST(Subtitles, OneCuePerSentenceTimedFromTheMarks) {
  // 第一句。 = 4 characters, \r\n = 2, 第二句！ = 4, then "End."
  const std::string text = G("第一句。\r\n第二句！End.");
  // Offsets count characters, not GBK bytes: 第一句。 and the CR LF take offsets 0 to 5, so the second
  // sentence starts at 6 and End. at 10. Samples 16000 and 40000 at 16000 a second give 1.000 and
  // 2.500 seconds, and the last cue ends with the audio, at 48000 samples or 3.000. The CR LF is
  // left out of the cue text.
  std::vector<SpeechSentence> marks = {{0, 0}, {6, 16000}, {10, 40000}};
  EXPECT_EQ(buildSubtitles(text, marks, 48000, 16000, false),
            "1\r\n00:00:00,000 --> 00:00:01,000\r\n第一句。\r\n\r\n"
            "2\r\n00:00:01,000 --> 00:00:02,500\r\n第二句！\r\n\r\n"
            "3\r\n00:00:02,500 --> 00:00:03,000\r\nEnd.\r\n\r\n");
}

TEST(Subtitles, EdgeCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<SpeechSentence> marks;
    std::int64_t samples;
    bool ssml;
    std::string expected;
  } cases[] = {
      {"no marks: one cue",
       G("你好\r\n世界"),
       {},
       8000,
       false,
       "1\r\n00:00:00,000 --> 00:00:01,000\r\n你好 世界\r\n\r\n"},
      {"empty text", "", {}, 0, false, ""},
      {"blank sentence left out",
       G("甲。  \r\n"),
       {{0, 0}, {2, 4000}},
       8000,
       false,
       "1\r\n00:00:00,000 --> 00:00:00,500\r\n甲。\r\n\r\n"},
      {"marks past the audio are clamped",
       G("甲。乙。"),
       {{0, 0}, {2, 99999}},
       8000,
       false,
       "1\r\n00:00:00,000 --> 00:00:01,000\r\n甲。 乙。\r\n\r\n"},
      {"ssml markup left out",
       G("<speak>甲。<break/>乙 &amp; 丙。</speak>"),
       {{7, 0}, {17, 4000}},
       8000,
       true,
       "1\r\n00:00:00,000 --> 00:00:00,500\r\n甲。\r\n\r\n2\r\n00:00:00,500 --> 00:00:01,000\r\n乙 & 丙。\r\n\r\n"},
      {"marks out of order are dropped",
       G("甲。乙。"),
       {{0, 0}, {2, 4000}, {1, 6000}},
       8000,
       false,
       "1\r\n00:00:00,000 --> 00:00:00,500\r\n甲。\r\n\r\n2\r\n00:00:00,500 --> 00:00:01,000\r\n乙。\r\n\r\n"},
      {"four-byte character counts once",
       G("😀。乙。"),
       {{0, 0}, {2, 4000}},
       8000,
       false,
       "1\r\n00:00:00,000 --> 00:00:00,500\r\n😀。\r\n\r\n2\r\n00:00:00,500 --> 00:00:01,000\r\n乙。\r\n\r\n"},
  };
  // With no marks there is one cue over the whole audio, and line breaks become a space. In the
  // SSML case the offsets count markup too: <speak> is 7 characters and 甲。<break/> is 10 more,
  // giving 7 and 17, and &amp; becomes &. A mark whose offset is before the previous one is
  // dropped. The four-byte emoji counts as one character, so 乙 is at offset 2. Sample 4000 at 8000
  // a second gives 0.500.
  for (const auto& c : cases) EXPECT_EQ(buildSubtitles(c.text, c.marks, c.samples, 8000, c.ssml), c.expected) << c.name;
}

// What a directory holds, hidden files included.
std::vector<std::string> entries(const test::TempDir& dir) { return realFileSystem().list(dir.path()); }

TEST(WavFileWriter, StreamsTheAudioAndPutsTheFileInPlaceWhole) {
  test::TempDir dir;
  const std::string path = dir.file("配音.wav");
  // An old file at the target lets the test check that the writer leaves it untouched until
  // commit.
  ASSERT_TRUE(writeFileAtomic(path, "the old take").ok());
  WavFileWriter wav(path, 8000);
  ASSERT_TRUE(wav.open().ok());
  std::string audio;
  // One hundred pieces of different lengths and byte values, so the committed file must hold them
  // all, in order.
  for (int i = 0; i < 100; ++i) {
    const std::string piece(1000 + i, static_cast<char>(i));
    ASSERT_TRUE(wav.append(piece).ok());
    audio += piece;
  }
  // Until the commit the old file stands whole, and the new one is a hidden temporary.
  EXPECT_EQ(readFileBytes(path).value_or(""), "the old take");
  // The two entries are the old file and the writer's temporary, whose name starts with
  // .配音.wav.part.
  ASSERT_EQ(entries(dir).size(), 2u);
  EXPECT_EQ(entries(dir)[0].rfind(".配音.wav.part", 0), 0u) << entries(dir)[0];
  ASSERT_TRUE(wav.commit().ok());
  // audioBytes counts only the appended audio, not the 44 header bytes.
  EXPECT_EQ(wav.audioBytes(), audio.size());
  EXPECT_EQ(readFileBytes(path).value_or(""), buildWav(audio, 8000));
  // Commit moved the temporary onto the path, so only one entry is left.
  EXPECT_EQ(entries(dir), std::vector<std::string>{"配音.wav"});
}

TEST(WavFileWriter, WritesThroughASymbolicLink) {
  test::TempDir dir;
  ASSERT_TRUE(makeDirectories(dir.file("takes")));
  // The link target is relative and resolves against the link's own directory.
  ASSERT_EQ(::symlink("takes/配音.wav", dir.file("link.wav").c_str()), 0);
  WavFileWriter wav(dir.file("link.wav"), 16000);
  ASSERT_TRUE(wav.open().ok());
  ASSERT_TRUE(wav.append("abcd").ok());
  ASSERT_TRUE(wav.commit().ok());
  // The audio lands at the link's target, and the link itself stays a link instead of being
  // replaced by a regular file.
  EXPECT_EQ(readFileBytes(dir.file("takes/配音.wav")).value_or(""), buildWav("abcd", 16000));
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("link.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WavFileWriter, LeavesNothingWhenNotCommitted) {
  test::TempDir dir;
  {
    // Leaving scope without a commit must remove the temporary.
    WavFileWriter wav(dir.file("a.wav"), 16000);
    ASSERT_TRUE(wav.open().ok());
    ASSERT_TRUE(wav.append("abcd").ok());
  }
  EXPECT_TRUE(entries(dir).empty());
  // Closed but not committed: a whole WAV file to play, removed by discard().
  WavFileWriter wav(dir.file("b.wav"), 16000);
  ASSERT_TRUE(wav.open().ok());
  ASSERT_TRUE(wav.append("abcd").ok());
  ASSERT_TRUE(wav.close().ok());
  // close writes the header with the final length, so the temporary already equals buildWav of the
  // audio.
  EXPECT_EQ(readFileBytes(wav.temporaryPath()).value_or(""), buildWav("abcd", 16000));
  wav.discard();
  EXPECT_TRUE(entries(dir).empty());

  WavFileWriter nowhere(dir.file("no/such/dir/c.wav"), 16000);
  Status s = nowhere.open();
  // The failure shows up at open, and its message starts with the target path.
  EXPECT_EQ(s.message().rfind("无法保存文件 " + dir.file("no/such/dir/c.wav"), 0), 0u) << s.message();
}

TEST(WavFileWriter, RefusesAudioPastItsLimit) {
  test::TempDir dir;
  // The third argument caps the audio at 10 bytes.
  WavFileWriter wav(dir.file("a.wav"), 16000, 10);
  ASSERT_TRUE(wav.open().ok());
  ASSERT_TRUE(wav.append("123456").ok());
  EXPECT_FALSE(wav.tooLong());
  // A refused append adds nothing: the count stays 6 and tooLong records the refusal, yet a later
  // piece that fits exactly is still taken.
  EXPECT_FALSE(wav.append("789ab").ok());  // 11 bytes: one too many
  EXPECT_TRUE(wav.tooLong());
  EXPECT_EQ(wav.audioBytes(), 6u);
  ASSERT_TRUE(wav.append("789a").ok());  // exactly the limit
  wav.discard();
  EXPECT_TRUE(entries(dir).empty());
}

TEST(WavFileWriter, HeaderSizesAtTheLimitOfThirtyTwoBits) {
  // The largest audio a WAV holds: its RIFF size is exactly 0xFFFFFFFF.
  const Bytes h = wavHeader(kMaxWavAudioBytes, 16000);
  EXPECT_EQ(h.substr(4, 4), H("FF FF FF FF"));
  // 0xFFFFFFFF minus 36 is 0xFFFFFFDB, the data length written at byte 40.
  EXPECT_EQ(h.substr(40, 4), H("DB FF FF FF"));
}

}  // namespace
}  // namespace mofa
