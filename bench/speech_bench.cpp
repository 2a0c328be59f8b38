// `mofa tts` as a writer runs it (the text read, the engine's session, the audio resampled to
// 16000 samples per second and written to the WAV file, the subtitles), and the engine's
// synthesis alone (the audio dropped), against espeak-ng synthesising the same text with the
// same voice directly at its own 22050 Hz, in the same run. All are timed in processor time of
// the whole process (the engine synthesises on a thread of its own), reported as counters
// with their ratio. Each iteration runs our side and the peer in turn, so both see the same load.
// The resampling to 16000 (libsoxr, high quality) alone costs about a sixth of espeak-ng's
// own time, a floor under the ratio at that rate.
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

// espeak-ng's own synchronous synthesis of a text (UTF-8) with the voice the product uses for
// the default voice (same rate, volume and pitch), the audio counted and dropped: the peer.
class EspeakAlone {
 public:
  EspeakAlone() {
    static mofa::EspeakSpeechEngine engine;  // loads espeak-ng's data the way the product does
    ok_ = engine.init("server_url=offline,appid=9b2d61a3") == mofa::kSpeechOk;
  }
  bool ok() const { return ok_; }
  // Seconds of audio synthesised.
  double speak(const std::string& utf8) {
    samples_ = 0;
    espeak_SetSynthCallback(collect);
    espeak_ng_SetVoiceByName("cmn-latn-pinyin+f3");
    espeak_ng_SetParameter(espeakRATE, 175, 0);
    espeak_ng_SetParameter(espeakVOLUME, 100, 0);
    espeak_ng_SetParameter(espeakPITCH, 55, 0);
    espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_ng_Synchronize();
    benchmark::DoNotOptimize(sum_);
    return double(samples_) / 22050.0;
  }

 private:
  static int collect(short* samples, int count, espeak_EVENT*) {
    if (!samples || count <= 0) return 0;
    samples_ += count;
    for (int i = 0; i < count; ++i) sum_ += samples[i];
    return 0;
  }
  static inline std::int64_t samples_ = 0;
  static inline std::int64_t sum_ = 0;
  bool ok_ = false;
};

// Our side and the peer take turns in every iteration, so both see the same load on a shared
// machine; each side's processor time is summed apart and the ratio reported.
struct Pair {
  double ours = 0, peer = 0;
  void report(benchmark::State& state) {
    const double n = double(state.iterations());
    state.counters["ours_cpu_ms"] = ours / n * 1000;
    state.counters["espeak_cpu_ms"] = peer / n * 1000;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
  }
};

// `mofa tts` (16000 samples a second, the WAV and subtitles written) against espeak-ng alone.
void BM_Tts_VsEspeakAlone(benchmark::State& state) {
  Workspace w;
  const std::string gbk = article(std::size_t(state.range(0)));
  const std::string utf8 = mofa::gbkToUtf8(gbk);
  const std::string text = w.file("稿件.txt");
  EspeakAlone peer;
  if (!peer.ok() || !mofa::writeFileAtomic(text, gbk).ok()) {
    state.SkipWithError("espeak-ng did not start, or the article could not be written");
    return;
  }
  Pair cpu;
  for (auto _ : state) {
    double t = processCpuSeconds();
    if (runTts(w.dir, text, w.file("配音.wav")) != 0) {
      state.SkipWithError("mofa tts failed");
      return;
    }
    double u = processCpuSeconds();
    cpu.ours += u - t;
    peer.speak(utf8);
    cpu.peer += processCpuSeconds() - u;
  }
  cpu.report(state);
}

// The engine's synthesis alone, as the window and `mofa tts` drive it (session, text put,
// audio resampled to the rate and handed out in pieces), the pieces dropped, against espeak-ng
// alone.
void BM_Synthesis_VsEspeakAlone(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(1));
  mofa::EspeakSpeechEngine engine;
  EspeakAlone peer;
  if (!peer.ok() || engine.init("server_url=offline,appid=9b2d61a3") != mofa::kSpeechOk) {
    state.SkipWithError("the speech engine did not start");
    return;
  }
  mofa::SpeechSession session(engine);
  const std::string gbk = article(std::size_t(state.range(0)));
  const std::string utf8 = mofa::gbkToUtf8(gbk);
  const std::string parameters =
      "ssm=1,ent=vivi21,vcn=viyping,spd=6,vol=8,ttp=text,tte=GB2312,bgs=0,aue=speex;7,auf=audio/L16;rate=" +
      std::to_string(rate);
  Pair cpu;
  for (auto _ : state) {
    double t = processCpuSeconds();
    session.begin(parameters);
    session.putText(gbk, "GB2312");
    (void)session.stream([](std::string_view) { return true; });
    session.end();
    double u = processCpuSeconds();
    cpu.ours += u - t;
    peer.speak(utf8);
    cpu.peer += processCpuSeconds() - u;
  }
  cpu.report(state);
}

}  // namespace

BENCHMARK(BM_Synthesis_VsEspeakAlone)
    ->Args({1000, 16000})
    ->Args({1000, 8000})
    ->Args({10000, 16000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Tts_VsEspeakAlone)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  return 0;
}
