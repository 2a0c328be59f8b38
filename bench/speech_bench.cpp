// `mofa tts` as a writer runs it (the text read, the engine's session, the audio resampled to
// 16000 samples per second and written to the WAV file, the subtitles), and the engine's
// synthesis alone (the audio dropped), against espeak-ng synthesising the same text with the
// same voice directly at its own 22050 Hz, in the same run. All are timed in processor time of
// the whole process (the engine synthesises on a thread of its own); the ratios are printed at
// the end. The resampling to 16000 (libsoxr, high quality) alone costs about a sixth of
// espeak-ng's own time, a floor under the synthesis ratio.
//
// Before the timings, the peak memory of `mofa tts` is measured for articles of 1,000 and
// 100,000 characters, each in a process of its own (peak memory never goes down in a process):
// the audio of 100,000 characters is some seven hours and 800 MB of WAV, so a peak that grows
// with the text shows at once.
//
// The articles have a real page's mess: an emoji now and then, a byte that is no character,
// and one very long line.
#include <benchmark/benchmark.h>
#include <espeak-ng/espeak_ng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/clock.h"
#include "platform/curl_http_transport.h"
#include "platform/espeak_speech_engine.h"
#include "platform/file_system.h"
#include "speech/speech_session.h"
#include "text/encoding.h"

namespace {

// An article of about `characters` characters (GBK): sentences of a travel piece, in turn,
// with an emoji every few sentences, a stray byte once, and the first fifth as one line.
std::string article(std::size_t characters) {
  const char* sentences[] = {
      "清晨的山路还笼罩在薄雾之中，远处传来几声清脆的鸟鸣。",
      "我们沿着石阶慢慢向上走，路边的野花在微风里轻轻摇晃🌸。",
      "走到半山腰的时候，太阳终于从云层后面露出了笑脸，整个山谷一下子明亮起来。",
      "一位挑着担子的老人从我们身边经过，他说这条路他已经走了四十多年。",
      "山顶的小庙不大，却收拾得干干净净，院子里有一棵据说已经三百岁的银杏树😀。",
      "站在树下往远处看，层层叠叠的山峦像水墨画一样铺展开来。",
      "我们在庙前的茶摊坐下，要了一壶本地的绿茶，茶香清淡而悠长。",
      "下山的时候天色已晚，村子里的炊烟袅袅升起，空气里飘着饭菜的香味。",
  };
  std::string utf8;
  std::size_t count = 0;
  for (int i = 0; count < characters; ++i) {
    utf8 += sentences[i % 8];
    count = mofa::utf8ToU16(utf8).size();
    if (count > characters / 5 && i % 8 == 7) utf8 += "\r\n";
  }
  std::string gbk = mofa::utf8ToGbk(utf8);
  gbk.insert(gbk.size() / 2, "\xFF");
  return gbk;
}

struct Workspace {
  std::string dir;
  Workspace() {
    char name[] = "/tmp/mofa-speech-bench-XXXXXX";
    dir = ::mkdtemp(name) ? name : "/tmp";
  }
  ~Workspace() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string file(const std::string& name) const { return dir + "/" + name; }
};

// Runs `mofa tts --gbk FILE -o OUT.wav` in this process; its exit status.
int runTts(const std::string& program, const std::string& text, const std::string& wav) {
  static mofa::CurlHttpTransport http;
  static mofa::SystemClock clock;
  static mofa::RealFileSystem files;
  static mofa::EspeakSpeechEngine speech;
  const mofa::Environment env = mofa::makeEnvironment(http, clock, files, program, &speech);
  std::istringstream in;
  std::ostringstream out, err;
  const int status = mofa::cli::run(env, {"--gbk", "tts", text, "-o", wav}, in, out, err);
  if (status != 0) std::cerr << err.str();
  return status;
}

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The peak resident memory (MB) of a process that runs `mofa tts` over an article of that
// many characters, and the size of the WAV it wrote (MB).
std::pair<double, double> peakMemoryOfTts(std::size_t characters) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {-1, -1};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    Workspace w;
    const std::string text = w.file("稿件.txt");
    double result[2] = {-1, -1};
    if (mofa::writeFileAtomic(text, article(characters)).ok() && runTts(w.dir, text, w.file("配音.wav")) == 0) {
      rusage usage{};
      ::getrusage(RUSAGE_SELF, &usage);
      result[0] = double(usage.ru_maxrss) / 1024.0;
      result[1] = double(std::filesystem::file_size(w.file("配音.wav"))) / 1e6;
    }
    (void)::write(pipeFds[1], result, sizeof result);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  double result[2] = {-1, -1};
  if (::read(pipeFds[0], result, sizeof result) != sizeof result) result[0] = result[1] = -1;
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {result[0], result[1]};
}

// Processor seconds per run of each side, by article size, for the ratios printed at the end
// (with repetitions, the last repetition's).
std::map<std::pair<std::string, long>, double> cpuPerRun;

void report(benchmark::State& state, const char* side, double cpuSeconds, double audioSeconds) {
  const double perRun = cpuSeconds / double(state.iterations());
  cpuPerRun[{side, long(state.range(0))}] = perRun;
  state.counters["cpu_ms_per_run"] = perRun * 1000;
  state.counters["audio_s_per_cpu_s"] = cpuSeconds > 0 ? audioSeconds / cpuSeconds : 0;
}

void BM_Tts_Mofa(benchmark::State& state) {
  Workspace w;
  const std::string text = w.file("稿件.txt");
  if (!mofa::writeFileAtomic(text, article(std::size_t(state.range(0)))).ok()) {
    state.SkipWithError("cannot write the article");
    return;
  }
  double audioSeconds = 0;
  const double cpuStart = processCpuSeconds();
  for (auto _ : state) {
    if (runTts(w.dir, text, w.file("配音.wav")) != 0) {
      state.SkipWithError("mofa tts failed");
      return;
    }
    audioSeconds += double(std::filesystem::file_size(w.file("配音.wav")) - 44) / 2 / 16000;
  }
  report(state, "mofa", processCpuSeconds() - cpuStart, audioSeconds);
}

// The engine alone, as the window and `mofa tts` drive it (session, text put, audio resampled
// to the rate and handed out in pieces), the pieces dropped: synthesis without the file.
void BM_Synthesis_Mofa(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(1));
  mofa::EspeakSpeechEngine engine;
  if (engine.init("server_url=offline,appid=9b2d61a3") != mofa::kSpeechOk) {
    state.SkipWithError("the speech engine did not start");
    return;
  }
  mofa::SpeechSession session(engine);
  const std::string text = article(std::size_t(state.range(0)));
  const std::string parameters =
      "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=" +
      std::to_string(rate);
  double audioSeconds = 0;
  const double cpuStart = processCpuSeconds();
  for (auto _ : state) {
    session.begin(parameters);
    session.putText(text, "GB2312");
    mofa::SynthesizedAudio audio = session.stream([](std::string_view) { return true; });
    session.end();
    audioSeconds += double(audio.audioBytes) / 2 / rate;
  }
  report(state, rate == 16000 ? "synthesis16000" : "synthesis8000", processCpuSeconds() - cpuStart, audioSeconds);
}

// What the peer keeps of the audio: its length and a sum, so nothing is optimised away and no
// memory traffic is added to espeak-ng's own work.
std::int64_t collectedSamples = 0;
std::int64_t collectedSum = 0;

int collect(short* samples, int count, espeak_EVENT*) {
  if (!samples || count <= 0) return 0;
  collectedSamples += count;
  for (int i = 0; i < count; ++i) collectedSum += samples[i];
  return 0;
}

// The peer: espeak-ng's own synchronous synthesis of the same text (as UTF-8) with the same
// voice, rate, volume and pitch, the audio counted and dropped.
void BM_Tts_EspeakAlone(benchmark::State& state) {
  mofa::EspeakSpeechEngine engine;  // loads espeak-ng's data the way the product does
  if (engine.init("server_url=offline,appid=9b2d61a3") != mofa::kSpeechOk) {
    state.SkipWithError("espeak-ng did not start");
    return;
  }
  const std::string text = mofa::gbkToUtf8(article(std::size_t(state.range(0))));
  double audioSeconds = 0;
  const double cpuStart = processCpuSeconds();
  for (auto _ : state) {
    collectedSamples = 0;
    espeak_SetSynthCallback(collect);
    espeak_ng_SetVoiceByName("cmn-latn-pinyin+f3");
    espeak_ng_SetParameter(espeakRATE, 175, 0);
    espeak_ng_SetParameter(espeakVOLUME, 100, 0);
    espeak_ng_SetParameter(espeakPITCH, 55, 0);
    espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_ng_Synchronize();
    audioSeconds += double(collectedSamples) / 22050.0;
    benchmark::DoNotOptimize(collectedSum);
  }
  report(state, "espeak", processCpuSeconds() - cpuStart, audioSeconds);
}

}  // namespace

BENCHMARK(BM_Synthesis_Mofa)
    ->Args({1000, 16000})
    ->Args({1000, 8000})
    ->Args({10000, 16000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Tts_Mofa)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tts_EspeakAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  // Memory first, in processes of their own, before this one has loaded anything.
  bool memory = true;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--no_memory") memory = false;
  if (memory) {
    for (std::size_t characters : {std::size_t(1000), std::size_t(100000)}) {
      auto [peak, wav] = peakMemoryOfTts(characters);
      std::printf("peak memory of mofa tts, %zu characters: %.1f MB (WAV %.1f MB)\n", characters, peak, wav);
    }
    std::fflush(stdout);
  }
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i)
    if (std::string(argv[i]) != "--no_memory") args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (long characters : {1000L, 10000L}) {
    const auto e = cpuPerRun.find({"espeak", characters});
    if (e == cpuPerRun.end() || e->second <= 0) continue;
    for (const char* side : {"synthesis16000", "synthesis8000", "mofa"}) {
      const auto m = cpuPerRun.find({side, characters});
      if (m == cpuPerRun.end()) continue;
      std::printf("%s / espeak-ng alone, %ld characters: %.2fx processor time\n",
                  std::string(side) == "mofa"            ? "mofa tts (16000, with the file)"
                  : std::string(side) == "synthesis8000" ? "synthesis at 8000"
                                                         : "synthesis at 16000",
                  characters, m->second / e->second);
    }
  }
  return 0;
}
