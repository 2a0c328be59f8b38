// 本地查重 at scale: generated articles (about 20 KB each, three in four UTF-8 and one in four
// GBK, with emoji, a few bytes that are no character and now and then a very long line) are
// indexed, and a 5,000-character document that copies paragraphs from two of them is queried.
// The peer is the brute-force scan the index replaces: every article's text (already decoded
// and reduced, in memory) compared with the document for shared passages. Both run at 2,000
// and 10,000 articles, to see linear growth, and the query must find what the scan finds.
//
// The articles are written once under $TMPDIR/mofa_similar_bench and reused by later runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "text/encoding.h"
#include "tools/local_duplicate_index.h"

namespace mofa {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    s_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_;
};

// Words of two to four common Chinese characters (GB2312 level one), GBK.
const std::vector<std::string>& words() {
  static const std::vector<std::string> w = [] {
    Random r(42);
    std::vector<std::string> out;
    for (int i = 0; i < 6000; ++i) {
      std::string word;
      const int len = 2 + r.below(3);
      for (int c = 0; c < len; ++c) {
        word += static_cast<char>(0xB0 + r.below(0xD7 - 0xB0));
        word += static_cast<char>(0xA1 + r.below(0xFE - 0xA1));
      }
      out.push_back(word);
    }
    return out;
  }();
  return w;
}

std::string paragraph(Random& r) {
  static const std::string comma = utf8ToGbk("，"), stop = utf8ToGbk("。"), emoji = utf8ToGbk("😀"),
                           indent = utf8ToGbk("　　");
  std::string p = indent;
  const int sentences = 3 + r.below(4);
  for (int s = 0; s < sentences; ++s) {
    const int n = 8 + r.below(12);
    for (int i = 0; i < n; ++i) {
      p += words()[static_cast<size_t>(r.below(static_cast<int>(words().size())))];
      const int extra = r.below(100);
      if (extra < 3) p += " Editor 2024 ";
      if (extra == 5) p += emoji;
      if (i % 6 == 5) p += comma;
    }
    p += stop;
  }
  return p + "\r\n";
}

// Article i's text (GBK) and whether its file is GBK.
std::string articleText(int i, bool& gbk) {
  Random r(1000003ull * static_cast<std::uint64_t>(i) + 7);
  gbk = i % 4 == 3;
  const size_t target = gbk ? 20000 : 13400;
  std::string text;
  const bool longLine = i % 50 == 0;
  while (text.size() < target) {
    std::string p = paragraph(r);
    if (longLine) p.resize(p.size() - 2);
    text += p;
  }
  if (gbk && i % 8 == 3) text += "\xFF\xFE ";  // bytes that are no character
  return text;
}

std::string corpusDir(int count) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/mofa_similar_bench/" + std::to_string(count);
}

struct Corpus {
  std::string dir;
  std::uint64_t bytes = 0;
  std::vector<std::vector<std::uint32_t>> compared;  // for the brute-force scan
  std::vector<std::string> paths;
};

// Writes the articles once (a marker file says they are complete) and reads them back.
const Corpus& corpus(int count) {
  static std::map<int, std::unique_ptr<Corpus>> cache;
  auto& slot = cache[count];
  if (slot) return *slot;
  slot = std::make_unique<Corpus>();
  Corpus& c = *slot;
  c.dir = corpusDir(count);
  const std::string marker = c.dir + "/.complete";
  const bool ready = fileExists(marker);
  makeDirectories(c.dir);
  for (int i = 0; i < count; ++i) {
    const std::string sub = c.dir + "/" + std::to_string(i / 500);
    const std::string path = sub + "/" + std::to_string(i) + ".txt";
    bool gbk = false;
    if (!ready) {
      makeDirectories(sub);
      const std::string text = articleText(i, gbk);
      const std::string bytes = gbk ? text : encodeFileText(text, FileEncoding::Utf8, LineBreakStyle::Lf);
      (void)writeFileAtomic(path, bytes);
    }
    std::optional<std::string> bytes = readFileBytes(path);
    c.bytes += bytes ? bytes->size() : 0;
    c.compared.push_back(comparedFileCharacters(bytes ? *bytes : std::string()));
    c.paths.push_back(path);
  }
  if (!ready) (void)writeFileAtomic(marker, "");
  return c;
}

// About 5,000 compared characters: three paragraphs of article 7, one of article 1500, the
// rest new text.
const std::string& queryDocument() {
  static const std::string doc = [] {
    bool gbk;
    auto paragraphs = [](const std::string& text) {
      std::vector<std::string> out;
      size_t from = 0;
      for (size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", from)) {
        out.push_back(text.substr(from, p + 2 - from));
        from = p + 2;
      }
      return out;
    };
    std::vector<std::string> a = paragraphs(articleText(7, gbk)), b = paragraphs(articleText(1501, gbk));
    Random r(99);
    std::string d = a.at(1) + paragraph(r) + a.at(4) + b.at(2) + a.at(6);
    while (comparedCharacters(d, false).chars.size() < 5000) d += paragraph(r);
    return d;
  }();
  return doc;
}

const LocalDuplicateIndex& builtIndex(int count) {
  static std::map<int, std::unique_ptr<LocalDuplicateIndex>> cache;
  auto& slot = cache[count];
  if (!slot) {
    slot = std::make_unique<LocalDuplicateIndex>();
    SimilarReport report;
    slot->update(realFileSystem(), {corpus(count).dir}, report);
  }
  return *slot;
}

void BM_IndexBuild(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const Corpus& c = corpus(count);
  size_t indexBytes = 0;
  for (auto _ : state) {
    LocalDuplicateIndex index;
    SimilarReport report;
    index.update(realFileSystem(), {c.dir}, report);
    state.PauseTiming();
    indexBytes = index.serialize().size();
    state.ResumeTiming();
  }
  state.counters["articles"] = count;
  state.counters["text_MB"] = static_cast<double>(c.bytes) / 1e6;
  state.counters["index_pct_of_text"] = 100.0 * static_cast<double>(indexBytes) / static_cast<double>(c.bytes);
}

// The update before a check when nothing changed: one look at each file's size and time.
void BM_IndexUpdateUnchanged(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  LocalDuplicateIndex index = builtIndex(count);
  for (auto _ : state) {
    SimilarReport report;
    index.update(realFileSystem(), {corpus(count).dir}, report);
    benchmark::DoNotOptimize(report.read);
  }
}

void BM_IndexLoad(benchmark::State& state) {
  const std::string bytes = builtIndex(static_cast<int>(state.range(0))).serialize();
  for (auto _ : state) {
    LocalDuplicateIndex index;
    benchmark::DoNotOptimize(index.parse(bytes));
  }
  state.counters["index_MB"] = static_cast<double>(bytes.size()) / 1e6;
}

// The paths of the articles the brute-force scan finds with a shared passage.
std::vector<std::string> bruteForce(const Corpus& c, const std::vector<std::uint32_t>& doc) {
  std::vector<std::string> found;
  for (size_t i = 0; i < c.compared.size(); ++i)
    if (!sharedPassages(doc, c.compared[i]).empty()) found.push_back(c.paths[i]);
  return found;
}

void BM_Query(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const LocalDuplicateIndex& index = builtIndex(count);
  const Corpus& c = corpus(count);
  std::vector<SimilarArticle> rows;
  for (auto _ : state) {
    SimilarReport report;
    rows = index.query(realFileSystem(), queryDocument(), {c.dir}, SimilarOptions{}, report);
    benchmark::DoNotOptimize(rows.data());
  }
  std::vector<std::string> got;
  for (const SimilarArticle& r : rows) got.push_back(r.path);
  std::sort(got.begin(), got.end());
  std::vector<std::string> expected = bruteForce(c, comparedCharacters(queryDocument(), false).chars);
  std::sort(expected.begin(), expected.end());
  state.counters["found"] = static_cast<double>(got.size());
  state.counters["same_as_scan"] = got == expected ? 1 : 0;
  state.counters["doc_chars"] = static_cast<double>(comparedCharacters(queryDocument(), false).chars.size());
}

void BM_BruteForceScan(benchmark::State& state) {
  const Corpus& c = corpus(static_cast<int>(state.range(0)));
  const std::vector<std::uint32_t> doc = comparedCharacters(queryDocument(), false).chars;
  for (auto _ : state) benchmark::DoNotOptimize(bruteForce(c, doc));
}

// Process CPU time (every worker's) beside the wall time: on a machine shared with other work
// the wall time says little, and CPU time / cores is what an idle machine would take.
BENCHMARK(BM_IndexBuild)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_IndexUpdateUnchanged)->Arg(2000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexLoad)->Arg(2000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_BruteForceScan)->Arg(2000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace mofa

BENCHMARK_MAIN();
