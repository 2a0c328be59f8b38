// JsonDocument against nlohmann::json and RapidJSON on the same documents, in the same run:
// parsing and writing a 10 MB answer-like document of many small objects, a deeply nested one,
// and the mess of real articles (long bodies full of escapes, Chinese with emoji, whose
// GB18030 four-byte forms hold ASCII digit bytes, bytes that are no character, deep comment
// threads) at 1 MB and 10 MB, to see that the time grows with the size. Times come from
// Google Benchmark; the peak memory of each step is measured in a fresh run of this program
// (the rise of its peak resident size over what it held before the step). The summary at the
// end gives both as ratios of ours to each peer, from CPU times of the same run.
//
// Two parse rows per library: "Parse" reads the text and frees the tree again (a document
// read, used and dropped, and the fair comparison, since freeing our tree is work RapidJSON's
// pool never does node by node); "ParseOnly" leaves the freeing out of the timing.
//
// A parse of 10 MB touches tens of megabytes of fresh memory. By default glibc hands freed
// memory back to the system between iterations, so each parse pays its page faults again,
// which on some virtual machines costs more than the parsing. --warm_heap keeps freed memory
// in the heap (M_TRIM_THRESHOLD, M_MMAP_THRESHOLD) for all three libraries alike, as in an
// editor that reads answers of a few kilobytes again and again.
//
// On a shared machine, compare with the repetitions interleaved, so that a burst of load
// falls on ours and the peers alike; the summary then compares the medians:
//   json_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//
// Each library reads the encoding it is built for: JsonDocument the editor's GBK text, the
// peers the UTF-8 form of the same document.
//
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "text/encoding.h"
#include "text/json_document.h"

namespace {

struct Documents {
  std::string utf8;
  std::string gbk;
  bool decodeUnicode = false;  // whether ours resolves \uXXXX as the peers do
  bool nested = false;         // deep enough for RapidJSON's iterative reader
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
    return Documents{s, mofa::utf8ToGbk(s), false, true};
  }();
  return docs;
}

// Saved articles of about `bytes` bytes with the mess of real pages: bodies of a few
// kilobytes up to one very long line, with \n, \", \\, \t and \uXXXX escapes, Chinese with
// emoji, a pair of bytes that is no character, and comment threads nested 40 deep.
Documents messyDocument(std::size_t bytes) {
  const std::string paragraph =
      "　　随着电脑和手机的普及😀，自媒体写作已经成为很多人的日常工作🎉。Writers paste \\\"text\\\" from the web 👍, "
      "clean it up and publish it on WeChat\\\\Toutiao 2024.\\n\\t一篇好的文章需要标题、正文和配图🔥，"
      "电脑上的编辑器让这一切更简单\\u3002@BAD@第二段落包含数字 9 和表情😂😂💯。\\r\\n";
  const std::string bad = "@BAD@";
  std::string s = "{\"articles\":[";
  for (int i = 0; s.size() < bytes; ++i) {
    if (i > 0) s += ",\n  ";
    // Every tenth body is one long line of 64 KB; the rest a few kilobytes.
    const int paragraphs = i % 10 == 0 ? 200 : 3 + i % 17;
    std::string body;
    for (int k = 0; k < paragraphs; ++k) body += paragraph;
    s += "{\"标题\": \"第" + std::to_string(i) + "篇：表情😀与转义\\\"引号\\\"\", \"body\": \"" + body +
         "\", \"stats\": {\"words\": " + std::to_string(1000 + i * 7) + ", \"ratio\": " + std::to_string(i % 100) +
         ".5e-3, \"draft\": " + (i % 3 ? "false" : "true") + "}, \"comments\": ";
    for (int d = 0; d < 40; ++d) s += "[{\"who\": \"读者" + std::to_string(d) + "\", \"re\": ";
    s += "null";
    for (int d = 0; d < 40; ++d) s += "}]";
    s += "}";
  }
  s += "]}";
  Documents docs{s, mofa::utf8ToGbk(s), true, true};
  // The byte pair that is no character: 0xFF 0x81 in the GBK text, U+FFFD in the UTF-8 one.
  auto replaceAll = [&](std::string& text, const std::string& with) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(bad); at != std::string::npos; at = text.find(bad, from)) {
      out.append(text, from, at - from).append(with);
      from = at + bad.size();
    }
    out.append(text, from);
    text = std::move(out);
  };
  replaceAll(docs.utf8, "\xEF\xBF\xBD");
  replaceAll(docs.gbk, "\xFF\x81");
  return docs;
}

const Documents& messySmall() {
  static const Documents docs = messyDocument(1024 * 1024);
  return docs;
}
const Documents& messyLarge() {
  static const Documents docs = messyDocument(10 * 1024 * 1024);
  return docs;
}

constexpr int kDocumentCount = 4;
const char* const kDocumentNames[kDocumentCount] = {"10 MB answer-like", "10,000 deep", "1 MB messy articles",
                                                    "10 MB messy articles"};

const Documents& documentFor(int which) {
  switch (which) {
    case 0:
      return apiDocument();
    case 1:
      return deepDocument();
    case 2:
      return messySmall();
    default:
      return messyLarge();
  }
}

// ---- The three libraries, one step each ---------------------------------------------------

// Parses into doc, which the caller frees (inside or outside the timing).
void parseInto(mofa::JsonDocument& doc, const Documents& d) {
  if (!doc.parse(d.gbk, d.decodeUnicode)) std::abort();
  benchmark::DoNotOptimize(doc);
}
void parseInto(rapidjson::Document& doc, const Documents& d) {
  // Its fastest reader for flat documents; the iterative one for the nested ones.
  if (d.nested)
    doc.Parse<rapidjson::kParseIterativeFlag>(d.utf8.c_str(), d.utf8.size());
  else
    doc.Parse(d.utf8.c_str(), d.utf8.size());
  if (doc.HasParseError()) std::abort();
  benchmark::DoNotOptimize(doc);
}
void parseInto(nlohmann::json& doc, const Documents& d) {
  doc = nlohmann::json::parse(d.utf8);
  benchmark::DoNotOptimize(doc);
}

template <typename Doc>
void parseAndFree(const Documents& d) {
  Doc doc;
  parseInto(doc, d);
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
    parseInto(p.mofa, documentFor(which));
    parseInto(p.nlohmann, documentFor(which));
    parseInto(p.rapid, documentFor(which));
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

void setBytes(benchmark::State& state, const Documents& d) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(d.utf8.size()));
}

template <typename Doc>
void BM_Parse(benchmark::State& state) {
  const Documents& d = documentFor(static_cast<int>(state.range(0)));
  for (auto _ : state) parseAndFree<Doc>(d);
  setBytes(state, d);
}

// The parse alone: each tree is freed with the timing paused.
template <typename Doc>
void BM_ParseOnly(benchmark::State& state) {
  const Documents& d = documentFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto doc = std::make_unique<Doc>();
    parseInto(*doc, d);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  setBytes(state, d);
}

template <void (*Write)(int)>
void BM_Write(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  parsedDocument(which);
  for (auto _ : state) Write(which);
  setBytes(state, documentFor(which));
}

void allDocuments(benchmark::internal::Benchmark* b) {
  for (int which = 0; which < kDocumentCount; ++which) b->Arg(which);
  b->Unit(benchmark::kMillisecond);
}
void answerAndDeep(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond); }

BENCHMARK_TEMPLATE(BM_Parse, mofa::JsonDocument)->Name("Parse/Mofa")->Apply(allDocuments);
BENCHMARK_TEMPLATE(BM_Parse, nlohmann::json)->Name("Parse/Nlohmann")->Apply(answerAndDeep);
BENCHMARK_TEMPLATE(BM_Parse, rapidjson::Document)->Name("Parse/RapidJson")->Apply(allDocuments);
BENCHMARK_TEMPLATE(BM_ParseOnly, mofa::JsonDocument)->Name("ParseOnly/Mofa")->Apply(allDocuments);
BENCHMARK_TEMPLATE(BM_ParseOnly, nlohmann::json)->Name("ParseOnly/Nlohmann")->Apply(answerAndDeep);
BENCHMARK_TEMPLATE(BM_ParseOnly, rapidjson::Document)->Name("ParseOnly/RapidJson")->Apply(allDocuments);
BENCHMARK_TEMPLATE(BM_Write, writeMofa)->Name("Write/Mofa")->Apply(answerAndDeep);
BENCHMARK_TEMPLATE(BM_Write, writeNlohmann)->Name("Write/Nlohmann")->Apply(answerAndDeep);
BENCHMARK_TEMPLATE(BM_Write, writeRapidJson)->Name("Write/RapidJson")->Apply(answerAndDeep);

// ---- Peak memory --------------------------------------------------------------------------

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
  return -1;
}

// The rise of the peak resident size while one library runs one step on one document, in a
// fresh copy of this program (see peakChild): memory freed by earlier steps, and the free
// slabs our reader keeps for the next parse, would otherwise hide what the step needs. -1
// when it cannot be measured.
double peakMegabytes(const char* library, const char* step, int which) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = 0;
  const std::string command =
      std::string("'") + self + "' --peak_child " + library + " " + step + " " + std::to_string(which);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  long rise = -1;
  if (std::fscanf(child, "%ld", &rise) != 1) rise = -1;
  if (pclose(child) != 0) return -1;
  return rise < 0 ? -1 : rise / 1024.0;
}

// The child of peakMegabytes: builds the document (and for a write, the parsed trees), then
// prints the rise of its peak resident size, in KB, while the step runs.
int peakChild(const std::string& library, const std::string& step, int which) {
  if (which < 0 || which >= kDocumentCount) return 2;
  const Documents& d = documentFor(which);
  std::function<void()> run;
  if (step == "Parse") {
    if (library == "mofa") run = [&] { parseAndFree<mofa::JsonDocument>(d); };
    if (library == "nlohmann") run = [&] { parseAndFree<nlohmann::json>(d); };
    if (library == "rapidjson") run = [&] { parseAndFree<rapidjson::Document>(d); };
  } else if (step == "Write") {
    parsedDocument(which);  // parsed before: only the writing is measured
    if (library == "mofa") run = [&] { writeMofa(which); };
    if (library == "nlohmann") run = [&] { writeNlohmann(which); };
    if (library == "rapidjson") run = [&] { writeRapidJson(which); };
  }
  if (!run) return 2;
  malloc_trim(0);  // free heap pages from building the document would otherwise hide the rise
  const long before = statusKb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current size
  run();
  const long peak = statusKb("VmHWM:");
  if (before < 0 || peak < 0) return 1;
  std::printf("%ld\n", peak - before);
  return 0;
}

// ---- Summary ------------------------------------------------------------------------------

// Keeps the CPU time of every row: the machine is shared, and CPU times of one run are what
// the ratios compare. With --benchmark_repetitions, the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration)
        times_[r.run_name.str()] = r.GetAdjustedCPUTime();
      else if (r.aggregate_name == "median")
        medians_[r.run_name.str()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    auto it = times_.find(name);
    return it == times_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> times_, medians_;
};

void printSummary(const RatioReporter& reporter) {
  std::printf("\nJsonDocument as a ratio of each peer, CPU time (below 1 means ours is faster or smaller)\n");
  std::printf("Parse = read and free the tree; ParseOnly = read, the freeing left out\n");
  std::printf("%-32s %10s %10s %10s %10s %10s %10s\n", "", "ms ours", "/nlohmann", "/rapidjson", "MB ours", "/nlohmann",
              "/rapidjson");
  auto ratio = [](double a, double b) { return b > 0 && a >= 0 ? a / b : 0.0; };
  for (int which = 0; which < kDocumentCount; ++which) {
    for (const char* step : {"Parse", "ParseOnly", "Write"}) {
      const std::string suffix = "/" + std::to_string(which);
      const double ours = reporter.time(std::string(step) + "/Mofa" + suffix);
      const double nl = reporter.time(std::string(step) + "/Nlohmann" + suffix);
      const double rj = reporter.time(std::string(step) + "/RapidJson" + suffix);
      if (ours < 0 || rj < 0) continue;  // filtered out of this run
      double mem[3] = {-1, -1, -1};
      if (std::strcmp(step, "ParseOnly") != 0) {
        mem[0] = peakMegabytes("mofa", step, which);
        if (nl >= 0) mem[1] = peakMegabytes("nlohmann", step, which);
        mem[2] = peakMegabytes("rapidjson", step, which);
      }
      const std::string label = std::string(step) + " " + kDocumentNames[which];
      if (mem[0] < 0)
        std::printf("%-32s %10.2f %10.2f %10.2f\n", label.c_str(), ours, ratio(ours, nl), ratio(ours, rj));
      else
        std::printf("%-32s %10.2f %10.2f %10.2f %10.1f %10.2f %10.2f\n", label.c_str(), ours, ratio(ours, nl),
                    ratio(ours, rj), mem[0], ratio(mem[0], mem[1]), ratio(mem[0], mem[2]));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--peak_child") == 0) return peakChild(argv[2], argv[3], std::atoi(argv[4]));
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
