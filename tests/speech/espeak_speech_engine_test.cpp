// The espeak-ng engine, synthesising for real: audio that is there and of a plausible length,
// each rate and voice, the parameters it takes and refuses, sentences inside the audio.
#include "platform/espeak_speech_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "speech/speech_options.h"
#include "speech/speech_session.h"
#include "speech/wav_writer.h"
#include "test_support.h"

namespace mofa {
namespace {

using test::G;

// The login that init accepts. CallsOutOfOrder shows that init refuses a login with no appid or an
// empty one.
constexpr const char* kLogin =
    "server_url=offline,appid=9b2d61a3,timeout=10000,coding_libs=speex.dll,max_text_size=2048";
// Editing goes through with(), which finds keys by a leading comma. The first entry, ssm,
// therefore can't be edited this way, and no test edits it.
const std::string kDefaults =
    "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=16000";

// Replaces the value of one key in a comma-separated list. For example, with(kDefaults, "spd",
// "0") finds ",spd=6", ends at the next comma and writes ",spd=0" in its place. For auf the rest
// of the string is replaced, which relies on auf being the last entry. The key must be present and
// must not be first.
std::string with(std::string parameters, const std::string& key, const std::string& value) {
  const std::size_t at = parameters.find("," + key + "=");
  std::size_t end = parameters.find(',', at + 1);
  if (key == "auf") end = std::string::npos;
  parameters.replace(at, (end == std::string::npos ? parameters.size() : end) - at, "," + key + "=" + value);
  return parameters;
}

// Reads 16-bit little-endian signed samples: low byte, then high byte shifted up by 8, cast to
// int16 to get the sign back. For example, 18 FC becomes 0xFC18, which is -1000. An odd trailing
// byte is dropped.
std::vector<std::int16_t> samplesOf(const std::string& pcm) {
  std::vector<std::int16_t> s(pcm.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) | static_cast<unsigned char>(pcm[2 * i + 1])
                                                                                  << 8);
  return s;
}

// Root mean square amplitude over all samples. Empty audio gives 0, so missing audio fails every
// "louder than" threshold below.
double rms(const std::string& pcm) {
  double sum = 0;
  auto s = samplesOf(pcm);
  for (auto v : s) sum += double(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / s.size());
}

class EspeakEngineTest : public ::testing::Test {
 protected:
  // Each test gets a fresh engine. The ASSERT stops the test before any synthesis if init fails.
  void SetUp() override { ASSERT_EQ(engine.init(kLogin), kSpeechOk); }

  // Runs one whole session: begin, put the bytes, collect until done, end. Failures are recorded
  // with EXPECT, not ASSERT, so the audio still comes back and the caller's own checks run against
  // it.
  SynthesizedAudio speak(const std::string& parameters, const std::string& bytes) {
    SpeechSession session(engine);
    EXPECT_TRUE(session.begin(parameters)) << parameters;
    EXPECT_EQ(engine.textPut(session.id(), bytes, ""), kSpeechOk);
    SynthesizedAudio audio = session.collect();
    session.end();
    EXPECT_TRUE(audio.complete()) << audio.errorCode;
    return audio;
  }

  EspeakSpeechEngine engine;
};

const std::string kSentence = "今天天气很好，我们一起去公园散步吧。";  // 17 characters

TEST_F(EspeakEngineTest, AChineseSentenceAtEachRate) {
  // Duration is bytes / 2 / rate. For example, 64000 bytes at 16000 Hz is 32000 samples, or 2 s.
  double seconds[2] = {};
  int k = 0;
  for (const char* rate : {"audio/L16;rate=8000", "audio/L16;rate=16000"}) {
    // k counts the iterations, so sampleRate follows the order of the rate list above.
    const int sampleRate = k == 0 ? 8000 : 16000;
    SynthesizedAudio a = speak(with(kDefaults, "auf", rate), G(kSentence));
    ASSERT_EQ(a.pcm.size() % 2, 0u);
    seconds[k] = a.pcm.size() / 2.0 / sampleRate;
    // Seventeen syllables and a pause: between about two and eight seconds.
    EXPECT_GT(seconds[k], 2.0) << rate;
    EXPECT_LT(seconds[k], 8.0) << rate;
    EXPECT_GT(rms(a.pcm), 300) << rate;  // speech, not silence
    ++k;
  }
  // espeak-ng varies its timing a little from one synthesis to the next.
  EXPECT_NEAR(seconds[0], seconds[1], seconds[1] * 0.03);
}

// The three sentences have 8, 9 and 4 characters, so the text positions 0, 8 and 17 count
// characters, not encoded bytes. In GB2312 the second sentence would start at byte 16.
TEST_F(EspeakEngineTest, SentencesLieInsideTheAudio) {
  const std::string text = G("第一句话说完了。第二句话也说完了！最后一句");
  SynthesizedAudio a = speak(kDefaults, text);
  const std::int64_t samples = static_cast<std::int64_t>(a.pcm.size() / 2);
  ASSERT_EQ(a.sentences.size(), 3u);
  EXPECT_EQ(a.sentences[0].textPosition, 0);
  EXPECT_EQ(a.sentences[1].textPosition, 8);
  EXPECT_EQ(a.sentences[2].textPosition, 17);
  // Each sentence starts after the one before it and inside the audio. The first sentence's sample
  // isn't checked.
  for (std::size_t i = 1; i < a.sentences.size(); ++i) {
    EXPECT_GT(a.sentences[i].sample, a.sentences[i - 1].sample);
    EXPECT_LT(a.sentences[i].sample, samples);
  }
  const std::string srt = buildSubtitles(text, a.sentences, samples, 16000, false);
  EXPECT_NE(srt.find("\r\n第一句话说完了。\r\n"), std::string::npos);
  EXPECT_NE(srt.find("\r\n最后一句\r\n"), std::string::npos);
  // The last cue ends with the audio.
  const int ms = static_cast<int>(samples * 1000 / 16000);
  char end[64];
  std::snprintf(end, sizeof end, "--> 00:00:%02d,%03d\r\n最后一句", ms / 1000, ms % 1000);
  EXPECT_NE(srt.find(end), std::string::npos) << srt;
}

// Engine indices 0 to 2 cover the three engines of the window's list. Each voice is paired with
// its own engine's code. 8000 bytes is 4000 samples, a quarter second at 16 kHz.
TEST_F(EspeakEngineTest, EveryVoiceOfTheWindowSpeaks) {
  for (int engineIndex = 0; engineIndex < 3; ++engineIndex) {
    for (const auto& voice : speechVoices(engineIndex)) {
      const std::string p = with(with(kDefaults, "ent", speechEngineCode(engineIndex)), "vcn", voice.code);
      SynthesizedAudio a = speak(p, G("你好 hello"));
      EXPECT_GT(a.pcm.size(), 8000u) << voice.code;
      EXPECT_GT(rms(a.pcm), 100) << voice.code;
    }
  }
}

// Two syntheses of the same text sound alike: about as long and as loud. (espeak-ng does
// not give the same samples twice: its voice varies a little from one synthesis to the next.)
void expectAlike(const std::string& a, const std::string& b, const char* name) {
  // Lengths may differ by 5% and loudness by 20%, which leaves room for espeak-ng's variation from
  // one synthesis to the next.
  EXPECT_NEAR(double(a.size()), double(b.size()), b.size() * 0.05) << name;
  EXPECT_NEAR(rms(a), rms(b), rms(b) * 0.2) << name;
}

// The reference uses the defaults, aue=speex;7 and bgs=0. Changing the coding, the level or bgs
// must still yield PCM of the same kind.
TEST_F(EspeakEngineTest, CodingCompressionAndBackgroundLeaveThePcmAlone) {
  const std::string plain = speak(kDefaults, G(kSentence)).pcm;
  expectAlike(speak(with(with(kDefaults, "aue", "raw"), "bgs", "1"), G(kSentence)).pcm, plain, "raw, bgs=1");
  expectAlike(speak(with(kDefaults, "aue", "amr-wb;5"), G(kSentence)).pcm, plain, "amr-wb;5");
}

TEST_F(EspeakEngineTest, SpeedAndVolumeChangeTheAudio) {
  // spd runs 0 to 10; a higher speed means shorter audio.
  const auto slow = speak(with(kDefaults, "spd", "0"), G(kSentence)).pcm.size();
  const auto normal = speak(kDefaults, G(kSentence)).pcm.size();
  const auto fast = speak(with(kDefaults, "spd", "10"), G(kSentence)).pcm.size();
  EXPECT_GT(slow, normal);
  EXPECT_GT(normal, fast);
  const double loud = rms(speak(with(kDefaults, "vol", "10"), G(kSentence)).pcm);
  const double quiet = rms(speak(with(kDefaults, "vol", "2"), G(kSentence)).pcm);
  EXPECT_GT(loud, quiet * 2);
  // vol=0 maps to espeak volume 0 (see espeakVolume below), so the RMS is effectively zero.
  EXPECT_LT(rms(speak(with(kDefaults, "vol", "0"), G(kSentence)).pcm), 1.0);
}

TEST_F(EspeakEngineTest, SsmlMarkupIsNotSpoken) {
  const std::string marked = G("<speak>你好</speak>");
  const auto plain = speak(kDefaults, G("你好")).pcm.size();
  // The same marked bytes are spoken once with ttp=ssml and once as plain text.
  const auto ssml = speak(with(kDefaults, "ttp", "ssml"), marked).pcm.size();
  const auto spokenMarkup = speak(kDefaults, marked).pcm.size();
  // The markup read out as text more than triples the length; as SSML it adds only a pause.
  EXPECT_GT(spokenMarkup, plain * 2.5);
  EXPECT_GT(ssml, plain * 0.8);
  EXPECT_LT(ssml, plain * 1.8);
}

TEST_F(EspeakEngineTest, TheTextIsDecodedFromTheNamedEncoding) {
  // The default tte is GB2312, so this synthesis is the reference. speechTextBytes gives the bytes
  // of each named encoding, as the SpeechTextBytes tests show.
  const std::string gbk = speak(kDefaults, G(kSentence)).pcm;
  for (const char* encoding : {"UNICODE", "UTF8", "AUTO", "GB18030"})
    expectAlike(speak(with(kDefaults, "tte", encoding), speechTextBytes(G(kSentence), encoding)).pcm, gbk, encoding);
  // BIG5 lacks simplified characters such as 气: a sentence that BIG5 has.
  const std::string both = G("你好，今天很好。");
  expectAlike(speak(with(kDefaults, "tte", "BIG5"), speechTextBytes(both, "BIG5")).pcm, speak(kDefaults, both).pcm,
              "BIG5");
}

// The text of each cue of a subtitle file, in order.
std::vector<std::string> cueTexts(const std::string& srt) {
  std::vector<std::string> cues;
  for (std::size_t at = 0; at < srt.size();) {
    std::size_t end = srt.find("\r\n\r\n", at);
    if (end == std::string::npos) end = srt.size();
    const std::string block = srt.substr(at, end - at);
    std::size_t text = block.find("\r\n", block.find("\r\n") + 2);
    cues.push_back(text == std::string::npos ? "" : block.substr(text + 2));
    at = end + 4;
  }
  return cues;
}

TEST_F(EspeakEngineTest, CuesStayOnTheirSentencesInEveryEncoding) {
  // 这 and 说 are missing from BIG5, the emoji from every double-byte set but GB18030: each
  // is spoken as one character, so every sentence mark still falls on its own sentence.
  const std::string text = G("這是繁體。这是简体字😀。最後一句说完。");
  const std::vector<std::string> expected{"這是繁體。", "这是简体字😀。", "最後一句说完。"};
  // The subtitles are always built from the same text, whatever the encoding. Only the sentence
  // marks the engine reports vary, and all seven must cut the text in the same places.
  for (const char* encoding : {"GB2312", "GBK", "GB18030", "UTF8", "AUTO", "UNICODE", "BIG5"}) {
    SynthesizedAudio a = speak(with(kDefaults, "tte", encoding), speechTextBytes(text, encoding));
    const std::string srt =
        buildSubtitles(text, a.sentences, static_cast<std::int64_t>(a.pcm.size() / 2), 16000, false);
    EXPECT_EQ(cueTexts(srt), expected) << encoding << "\n" << srt;
  }
}

TEST(EspeakEngine, MissingLibrariesMakeTheEngineUnavailable) {
  // The constructor takes the library names to load. A missing espeak-ng or resampler library
  // makes init report the engine unavailable. A session begun after that gets an empty id and the
  // not-initialised code.
  EspeakSpeechEngine noEspeak("libespeak-ng-not-installed.so.1");
  EXPECT_EQ(noEspeak.init(kLogin), kSpeechEngineUnavailable);
  EspeakSpeechEngine noResampler(kEspeakLibrary, "libsoxr-not-installed.so.0");
  EXPECT_EQ(noResampler.init(kLogin), kSpeechEngineUnavailable);
  int code = 0;
  EXPECT_EQ(noEspeak.sessionBegin(kDefaults, &code), "");
  EXPECT_EQ(code, kSpeechNotInitialised);
}

TEST(SpeechParameters, AcceptedAndRefused) {
  struct Good {
    std::string text;
    SpeechParameters expected;
  };
  // Keys that are missing take defaults: speed 6, volume 8, plain text, encoding AUTO and 16000
  // Hz. The encoding name is uppercased ("utf8" becomes "UTF8"), and an empty vcn is allowed. ssm,
  // aue, bgs and unknown keys are not checked at all.
  const Good good[] = {
      {kDefaults, {"vivi21", "viyping", 6, 8, false, "GB2312", 16000}},
      {"ent=intp65,vcn=,spd=0,vol=10,ttp=ssml,tte=utf8,auf=audio/L16;rate=8000",
       {"intp65", "", 0, 10, true, "UTF8", 8000}},
      {"", {"", "", 6, 8, false, "AUTO", 16000}},
      {"ssm=1,unknown=x,aue=whatever,bgs=7", {"", "", 6, 8, false, "AUTO", 16000}},
  };
  for (const auto& g : good) {
    auto p = parseSpeechParameters(g.text);
    ASSERT_TRUE(p) << g.text;
    EXPECT_EQ(p->engine, g.expected.engine) << g.text;
    EXPECT_EQ(p->voice, g.expected.voice) << g.text;
    EXPECT_EQ(p->speed, g.expected.speed) << g.text;
    EXPECT_EQ(p->volume, g.expected.volume) << g.text;
    EXPECT_EQ(p->ssml, g.expected.ssml) << g.text;
    EXPECT_EQ(p->textEncoding, g.expected.textEncoding) << g.text;
    EXPECT_EQ(p->sampleRate, g.expected.sampleRate) << g.text;
  }
  // Values are refused when out of range (spd runs 0 to 10, vol cannot be negative), empty,
  // followed by junk, or outside the known ttp and tte sets. Only audio/L16 at 8000 or 16000 Hz is
  // accepted. Each refusal sets kSpeechBadParameter.
  for (const char* bad :
       {"spd=11", "spd=", "vol=-1", "vol=8x", "ttp=html", "tte=EBCDIC", "auf=audio/L16;rate=44100", "auf=audio/mp3"}) {
    int code = 0;
    EXPECT_FALSE(parseSpeechParameters(bad, &code)) << bad;
    EXPECT_EQ(code, kSpeechBadParameter) << bad;
  }
}

TEST(SpeechParameters, VoiceTableAndLevels) {
  // An empty voice takes the engine's default, and a voice code alone is enough. A voice from a
  // different engine, or an unknown code, gives nothing.
  EXPECT_EQ(espeakVoiceFor("vivi21", "")->name, "cmn-latn-pinyin+f3");
  EXPECT_EQ(espeakVoiceFor("intp65_en", "")->name, "en+f2");
  EXPECT_EQ(espeakVoiceFor("vivi21", "vixm")->name, "yue+f2");
  EXPECT_FALSE(espeakVoiceFor("", ""));
  EXPECT_FALSE(espeakVoiceFor("vivi21", "nobody"));
  EXPECT_FALSE(espeakVoiceFor("intp65", "vixm"));  // a voice of another engine
  for (const auto& code : espeakVoiceCodes()) {
    auto v = espeakVoiceFor("", code);
    ASSERT_TRUE(v) << code;
    EXPECT_EQ(v->name.find("cmn+"), std::string::npos) << code;  // never the broken plain cmn voice
  }
  // Speed 6 maps to 175 and 0 to 80, and the rate still rises at the top of the range. Volume 8
  // maps to espeak's 100, so 9 and 10 go above it.
  EXPECT_EQ(espeakRate(6), 175);
  EXPECT_EQ(espeakRate(0), 80);
  EXPECT_GT(espeakRate(10), espeakRate(9));
  EXPECT_EQ(espeakVolume(8), 100);
  EXPECT_EQ(espeakVolume(0), 0);
  EXPECT_GT(espeakVolume(10), 100);
}

// Encoding names are matched regardless of case ("big5"). AUTO accepts both UTF-8 bytes and GB
// bytes. UNICODE is UTF-16LE with its FF FE mark dropped, and decoding stops at a NUL unit, so "61
// 00 00 00 62 00" gives "a". An invalid UTF-8 byte becomes "?". An unknown encoding gives no
// value, which value_or turns into a visible "(none)".
TEST(SpeechParameters, DecodingTheText) {
  struct Case {
    std::string bytes, encoding, utf8;
  } cases[] = {
      {G("你好"), "GB2312", "你好"},
      {G("😀"), "GB18030", "😀"},
      {"你好", "AUTO", "你好"},
      {G("你好"), "AUTO", "你好"},
      {test::H("FF FE 60 4F 7D 59"), "UNICODE", "你好"},
      {test::H("A7 41 A6 6E"), "big5", "你好"},
      {"a\xFF"
       "b",
       "UTF8", "a?b"},
      {test::H("61 00 00 00 62 00"), "UNICODE", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeSpeechText(c.bytes, c.encoding).value_or("(none)"), c.utf8) << c.encoding;
  EXPECT_FALSE(decodeSpeechText("x", "LATIN9"));
}

TEST(EspeakEngine, CallsOutOfOrder) {
  EspeakSpeechEngine engine;
  int code = 0;
  EXPECT_EQ(engine.sessionBegin(kDefaults, &code), "");
  EXPECT_EQ(code, kSpeechNotInitialised);
  EXPECT_EQ(engine.init("server_url=offline,timeout=10000"), kSpeechBadLogin);
  EXPECT_EQ(engine.init("server_url=offline,appid=,timeout=10000"), kSpeechBadLogin);
  ASSERT_EQ(engine.init(kLogin), kSpeechOk);
  // A second init on an engine that is already initialised still returns OK and doesn't disturb
  // it.
  EXPECT_EQ(engine.init(kLogin), kSpeechOk);  // again: harmless

  EXPECT_EQ(engine.sessionBegin(with(kDefaults, "vcn", "nobody"), &code), "");
  EXPECT_EQ(code, kSpeechUnknownVoice);
  EXPECT_EQ(engine.sessionBegin("spd=99", &code), "");
  EXPECT_EQ(code, kSpeechBadParameter);

  const std::string id = engine.sessionBegin(kDefaults, &code);
  ASSERT_FALSE(id.empty());
  // Audio is asked for before any text, which reports kSpeechNoText. Each session takes its text
  // once only.
  EXPECT_EQ(engine.audioGet(id).errorCode, kSpeechNoText);
  EXPECT_EQ(engine.textPut(id, G("你好"), ""), kSpeechOk);
  EXPECT_EQ(engine.textPut(id, G("你好"), ""), kSpeechTextAlreadyPut);
  EXPECT_EQ(engine.audioGet("nobody").errorCode, kSpeechUnknownSession);
  EXPECT_EQ(engine.textPut("nobody", "x", ""), kSpeechUnknownSession);
  EXPECT_EQ(engine.sessionEnd(id, G("正常关闭")), kSpeechOk);
  // Ending a session removes its id, so a second end, or a later audioGet, finds no such session.
  EXPECT_EQ(engine.sessionEnd(id, G("正常关闭")), kSpeechUnknownSession);
  EXPECT_EQ(engine.audioGet(id).errorCode, kSpeechUnknownSession);
}

TEST(EspeakEngine, EndingASessionStopsItsSynthesis) {
  EspeakSpeechEngine engine;
  ASSERT_EQ(engine.init(kLogin), kSpeechOk);
  std::string longText;
  // 200 copies of the sentence keep the first synthesis running well past its first chunk.
  for (int i = 0; i < 200; ++i) longText += G(kSentence);
  const std::string first = engine.sessionBegin(kDefaults);
  ASSERT_EQ(engine.textPut(first, longText, ""), kSpeechOk);
  EXPECT_EQ(engine.audioGet(first).errorCode, kSpeechOk);
  EXPECT_EQ(engine.sessionEnd(first, G("正常关闭")), kSpeechOk);
  // The next session is served at once, not after the abandoned one.
  const std::string second = engine.sessionBegin(kDefaults);
  ASSERT_EQ(engine.textPut(second, G("你好"), ""), kSpeechOk);
  SpeechAudioChunk c;
  std::string audio;
  // Reads chunks until the status is no longer "more" or an error comes back. The loop must stop
  // on "done" with at least 2000 samples of audio.
  do {
    c = engine.audioGet(second);
    audio += c.audio;
  } while (c.status == kSpeechAudioMore && c.errorCode == kSpeechOk);
  EXPECT_EQ(c.status, kSpeechAudioDone);
  EXPECT_GT(audio.size(), 4000u);
}

TEST(EspeakEngine, EmptyTextGivesNoAudio) {
  EspeakSpeechEngine engine;
  ASSERT_EQ(engine.init(kLogin), kSpeechOk);
  SpeechSession session(engine);
  ASSERT_TRUE(session.begin(kDefaults));
  // Empty text is accepted. Collecting then completes with no PCM at all.
  ASSERT_EQ(session.putText("", "GB2312"), kSpeechOk);
  SynthesizedAudio a = session.collect();
  EXPECT_TRUE(a.complete());
  EXPECT_TRUE(a.pcm.empty());
}

// Two engines are initialised together, then both are collected at the same time on two threads.
// Different voices make their PCM differ, so neither can be a copy of the other's result.
TEST(EspeakEngine, TwoEnginesTakeTurns) {
  EspeakSpeechEngine a, b;
  ASSERT_EQ(a.init(kLogin), kSpeechOk);
  ASSERT_EQ(b.init(kLogin), kSpeechOk);
  SpeechSession sa(a), sb(b);
  ASSERT_TRUE(sa.begin(kDefaults));
  ASSERT_TRUE(sb.begin(with(kDefaults, "vcn", "vixm")));
  ASSERT_EQ(sa.putText(G(kSentence), "GB2312"), kSpeechOk);
  ASSERT_EQ(sb.putText(G(kSentence), "GB2312"), kSpeechOk);
  SynthesizedAudio ra, rb;
  std::thread t([&] { ra = sa.collect(); });
  rb = sb.collect();
  t.join();
  EXPECT_TRUE(ra.complete());
  EXPECT_TRUE(rb.complete());
  EXPECT_GT(rms(ra.pcm), 300);
  EXPECT_GT(rms(rb.pcm), 300);
  EXPECT_NE(ra.pcm, rb.pcm);
}

}  // namespace
}  // namespace mofa
