// JsonDocument against nlohmann::json and RapidJSON on the same documents, in the same run:
// parsing and writing a 10 MB answer-like document of many small objects and a deeply nested
// one. Times come from Google Benchmark; the peak memory of each step is measured in a child
// process (the rise of its peak resident size over what it held before the step). The summary
// at the end gives both as ratios of ours to each peer.
//
// Each library reads the encoding it is built for: JsonDocument the editor's GBK text, the
// peers the UTF-8 form of the same document.
//
// A parse of 10 MB touches tens of megabytes of fresh memory. By default glibc hands freed
// memory back to the system between iterations, so each parse pays its page faults again,
// which on some virtual machines costs more than the parsing. --warm_heap keeps freed memory
// in the heap (M_TRIM_THRESHOLD, M_MMAP_THRESHOLD) for all three libraries alike, as in an
// editor that reads answers of a few kilobytes again and again.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "text/encoding.h"
#include "text/json_document.h"

namespace {

struct Documents {
  std::string utf8;
  std::string gbk;
};

// Translation answers and page metadata: the shape of what the editor reads from services.
const Documents& apiDocument() {
  static const Documents docs = [] {
    const char* sources[] = {"今天天气很好，我们一起去公园散步吧。", "自媒体写作需要标题、正文和配图。",
                             "这篇文章讨论了人工智能在编辑工作中的应用。"};
    const char* targets[] = {"The weather is nice today, let's take a walk in the park.",
                             "Self-media writing needs a title, body text and pictures.",
                             "This article discusses the use of artificial intelligence in editing."};
    std::string s = "{\"from\":\"zh\",\"to\":\"en\",\"trans_result\":[";
    for (int i = 0; s.size() < 10 * 1024 * 1024; ++i) {
      if (i > 0) s += ',';
      s += "{\"id\":" + std::to_string(100000 + i) + ",\"src\":\"" + sources[i % 3] + "\",\"dst\":\"" + targets[i % 3] +
           "\",\"score\":0." + std::to_string(i % 1000) + ",\"ok\":" + (i % 7 ? "true" : "false") +
           ",\"tags\":[\"news\",\"tech\",null],\"meta\":{\"len\":" + std::to_string(i % 97) + ",\"lang\":\"zh-CN\"}}";
    }
    s += "]}";
    return Documents{s, mofa::utf8ToGbk(s)};
  }();
  return docs;
}

// Objects and arrays nested 10,000 deep, with a member or element at every level.
const Documents& deepDocument() {
  static const Documents docs = [] {
    std::string s;
    const int pairs = 5000;
    for (int i = 0; i < pairs; ++i) s += "{\"n\":" + std::to_string(i) + ",\"a\":[\"中\",";
    s += "0";
    for (int i = 0; i < pairs; ++i) s += "]}";
    return Documents{s, mofa::utf8ToGbk(s)};
  }();
  return docs;
}

const Documents& documentFor(int which) { return which == 0 ? apiDocument() : deepDocument(); }

// ---- The three libraries, one step each ---------------------------------------------------

void parseMofa(const Documents& d) {
  mofa::JsonDocument doc;
  if (!doc.parse(d.gbk, false)) std::abort();
  benchmark::DoNotOptimize(doc);
}
void parseNlohmann(const Documents& d) { benchmark::DoNotOptimize(nlohmann::json::parse(d.utf8)); }
void parseRapidJson(const Documents& d) {
  rapidjson::Document doc;
  // Its fastest reader for the flat document; the iterative one for the deep document.
  if (&d == &deepDocument())
    doc.Parse<rapidjson::kParseIterativeFlag>(d.utf8.c_str(), d.utf8.size());
  else
    doc.Parse(d.utf8.c_str(), d.utf8.size());
  if (doc.HasParseError()) std::abort();
  benchmark::DoNotOptimize(doc);
}

struct Parsed {
  mofa::JsonDocument mofa;
  nlohmann::json nlohmann;
  rapidjson::Document rapid;
};

Parsed& parsedDocument(int which) {
  static std::map<int, Parsed> cache;
  auto it = cache.find(which);
  if (it == cache.end()) {
    Parsed& p = cache[which];
    p.mofa.parse(documentFor(which).gbk, false);
    p.nlohmann = nlohmann::json::parse(documentFor(which).utf8);
    p.rapid.Parse<rapidjson::kParseIterativeFlag>(documentFor(which).utf8.c_str());
    return p;
  }
  return it->second;
}

void writeMofa(int which) { benchmark::DoNotOptimize(parsedDocument(which).mofa.toText()); }
void writeNlohmann(int which) { benchmark::DoNotOptimize(parsedDocument(which).nlohmann.dump()); }
void writeRapidJson(int which) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  parsedDocument(which).rapid.Accept(writer);
  benchmark::DoNotOptimize(buffer.GetString());
}

// ---- Benchmarks ---------------------------------------------------------------------------

template <void (*Parse)(const Documents&)>
void BM_Parse(benchmark::State& state) {
  const Documents& d = documentFor(static_cast<int>(state.range(0)));
  for (auto _ : state) Parse(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.utf8.size()));
}

template <void (*Write)(int)>
void BM_Write(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  parsedDocument(which);
  for (auto _ : state) Write(which);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(documentFor(which).utf8.size()));
}

BENCHMARK_TEMPLATE(BM_Parse, parseMofa)->Name("Parse/Mofa")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Parse, parseNlohmann)->Name("Parse/Nlohmann")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Parse, parseRapidJson)->Name("Parse/RapidJson")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, writeMofa)->Name("Write/Mofa")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, writeNlohmann)->Name("Write/Nlohmann")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Write, writeRapidJson)->Name("Write/RapidJson")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Peak memory --------------------------------------------------------------------------

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
  return -1;
}

// The rise of the peak resident size while step runs, in a forked child so that memory freed
// by earlier steps cannot hide what this one needs. -1 when it cannot be measured.
double peakMegabytes(const std::function<void()>& step) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    malloc_trim(0);  // free heap pages from earlier steps would otherwise hide the rise
    long before = statusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current size
    step();
    long peak = statusKb("VmHWM:");
    long rise = (before < 0 || peak < 0) ? -1 : peak - before;
    if (write(fds[1], &rise, sizeof rise) != sizeof rise) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long rise = -1;
  if (read(fds[0], &rise, sizeof rise) != sizeof rise) rise = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return rise < 0 ? -1 : rise / 1024.0;
}

// ---- Summary ------------------------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

void printSummary(const RatioReporter& reporter) {
  const char* docNames[] = {"10 MB answer-like", "10,000 deep"};
  std::printf("\nJsonDocument as a ratio of each peer (below 1 means ours is faster or smaller)\n");
  std::printf("%-26s %10s %10s %10s %10s %10s %10s\n", "", "ms ours", "/nlohmann", "/rapidjson", "MB ours", "/nlohmann",
              "/rapidjson");
  for (int which = 0; which < 2; ++which) {
    const Documents& d = documentFor(which);
    for (const char* step : {"Parse", "Write"}) {
      const std::string suffix = "/" + std::to_string(which);
      const double ours = reporter.time(std::string(step) + "/Mofa" + suffix);
      const double nl = reporter.time(std::string(step) + "/Nlohmann" + suffix);
      const double rj = reporter.time(std::string(step) + "/RapidJson" + suffix);
      if (ours < 0 || nl < 0 || rj < 0) continue;  // filtered out of this run
      double mem[3];
      if (std::strcmp(step, "Parse") == 0) {
        mem[0] = peakMegabytes([&] { parseMofa(d); });
        mem[1] = peakMegabytes([&] { parseNlohmann(d); });
        mem[2] = peakMegabytes([&] { parseRapidJson(d); });
      } else {
        parsedDocument(which);  // parsed before the child starts: only the writing is measured
        mem[0] = peakMegabytes([&] { writeMofa(which); });
        mem[1] = peakMegabytes([&] { writeNlohmann(which); });
        mem[2] = peakMegabytes([&] { writeRapidJson(which); });
      }
      auto ratio = [](double a, double b) { return b > 0 && a >= 0 ? a / b : 0.0; };
      std::printf("%-26s %10.2f %10.2f %10.2f %10.1f %10.2f %10.2f\n",
                  (std::string(step) + " " + docNames[which]).c_str(), ours, ratio(ours, nl), ratio(ours, rj), mem[0],
                  ratio(mem[0], mem[1]), ratio(mem[0], mem[2]));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool warmHeap = false;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--warm_heap") == 0) {
      warmHeap = true;
      for (int m = k; m + 1 < argc; ++m) argv[m] = argv[m + 1];
      --argc;
      break;
    }
  }
  if (warmHeap) {
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  }
  std::printf("heap: %s\n", warmHeap ? "warm (freed memory kept)" : "glibc defaults");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
