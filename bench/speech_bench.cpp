// Synthesising a 1,000-character article, as the speech window and `mofa tts` do (session,
// text put, audio collected in pieces, resampled to 16000 or 8000 samples per second), against
// espeak-ng synthesising the same text directly at its own 22050 Hz. The counter
// audio_s_per_s is seconds of speech per second of wall time; the ratio of the two shows what
// the engine's session, threading and resampling cost on top of espeak-ng itself.
// audio_s_per_cpu_s divides by the processor time of the whole process instead.
#include <benchmark/benchmark.h>
#include <espeak-ng/espeak_ng.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "platform/espeak_speech_engine.h"
#include "speech/speech_session.h"
#include "text/encoding.h"

namespace {

// About 1,000 characters of article text: sentences of a travel piece, in turn.
const std::string& article() {
  static const std::string text = [] {
    const char* sentences[] = {
        "清晨的山路还笼罩在薄雾之中，远处传来几声清脆的鸟鸣。",
        "我们沿着石阶慢慢向上走，路边的野花在微风里轻轻摇晃。",
        "走到半山腰的时候，太阳终于从云层后面露出了笑脸，整个山谷一下子明亮起来。",
        "一位挑着担子的老人从我们身边经过，他说这条路他已经走了四十多年。",
        "山顶的小庙不大，却收拾得干干净净，院子里有一棵据说已经三百岁的银杏树。",
        "站在树下往远处看，层层叠叠的山峦像水墨画一样铺展开来。",
        "我们在庙前的茶摊坐下，要了一壶本地的绿茶，茶香清淡而悠长。",
        "下山的时候天色已晚，村子里的炊烟袅袅升起，空气里飘着饭菜的香味。",
    };
    std::string out;
    for (int i = 0; mofa::utf8ToU16(out).size() < 1000; ++i) out += sentences[i % 8];
    return out;
  }();
  return text;
}

const std::string kLogin = "server_url=offline,appid=9b2d61a3";

std::string parameters(int rate) {
  return "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=" +
         std::to_string(rate);
}

void BM_Synthesis_Mofa(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  mofa::EspeakSpeechEngine engine;
  if (engine.init(kLogin) != mofa::kSpeechOk) {
    state.SkipWithError("the speech engine did not start");
    return;
  }
  mofa::SpeechSession session(engine);
  const mofa::Text text = mofa::utf8ToGbk(article());
  double audioSeconds = 0;
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state) {
    session.begin(parameters(rate));
    session.putText(text, "GB2312");
    mofa::SynthesizedAudio audio = session.collect();
    session.end();
    audioSeconds += audio.pcm.size() / 2.0 / rate;
    benchmark::DoNotOptimize(audio.pcm.data());
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  // The same per second of processor time of the whole process (every thread), which a busy
  // machine disturbs less than the wall time.
  const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  state.counters["audio_s_per_cpu_s"] = cpuSeconds > 0 ? audioSeconds / cpuSeconds : 0;
}

std::vector<short>* collected = nullptr;

int collect(short* samples, int count, espeak_EVENT*) {
  if (samples && count > 0) collected->insert(collected->end(), samples, samples + count);
  return 0;
}

// The peer: espeak-ng's own synchronous synthesis of the same UTF-8 text with the same voice.
void BM_Synthesis_EspeakAlone(benchmark::State& state) {
  mofa::EspeakSpeechEngine engine;  // loads espeak-ng's data the way the product does
  if (engine.init(kLogin) != mofa::kSpeechOk) {
    state.SkipWithError("espeak-ng did not start");
    return;
  }
  const std::string& text = article();
  std::vector<short> pcm;
  collected = &pcm;
  double audioSeconds = 0;
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state) {
    pcm.clear();
    espeak_SetSynthCallback(collect);
    espeak_ng_SetVoiceByName("cmn-latn-pinyin+f3");
    espeak_ng_SetParameter(espeakRATE, 175, 0);
    espeak_ng_SetParameter(espeakVOLUME, 100, 0);
    espeak_ng_SetParameter(espeakPITCH, 55, 0);
    espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_ng_Synchronize();
    audioSeconds += pcm.size() / 22050.0;
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  // The same per second of processor time of the whole process (every thread), which a busy
  // machine disturbs less than the wall time.
  const double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  state.counters["audio_s_per_cpu_s"] = cpuSeconds > 0 ? audioSeconds / cpuSeconds : 0;
}

}  // namespace

BENCHMARK(BM_Synthesis_Mofa)->Arg(16000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Synthesis_EspeakAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
