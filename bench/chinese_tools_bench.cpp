// 简繁转换 and 违禁词检测 against their peers, in the same run:
//   - the editor's conversion path (GBK text to UTF-8, OpenCC, back to GBK, bytes that are not
//     text kept aside) against OpenCC's own opencc_convert_utf8 on the same text in UTF-8;
//   - the forbidden-word automaton over a 2,000-word list against one memmem scan for a single
//     word over the same text.
// Each on the plain article and on the messy one (emoji, stray bytes, a very long line), at
// 1 MB and 10 MB, to see linear growth.
#include <benchmark/benchmark.h>
#include <opencc/opencc.h>

#include <cstring>
#include <random>
#include <string>

#include "bench_documents.h"
#include "editor/chinese_conversion.h"
#include "platform/opencc_chinese_converter.h"
#include "text/encoding.h"
#include "tools/forbidden_words.h"

namespace {

using mofa::bench::messyArticle;
using mofa::bench::plainArticle;

const std::string& article(bool messy, size_t bytes) {
  static std::string cache[2][2];
  std::string& s = cache[messy][bytes > 2 * 1024 * 1024];
  if (s.empty()) s = messy ? messyArticle(bytes) : plainArticle(bytes);
  return s;
}

std::size_t sizeOf(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) << 20; }

void BM_ConvertEditorPath(benchmark::State& state) {
  static mofa::OpenccChineseConverter converter;
  const std::string& text = article(state.range(1) != 0, sizeOf(state));
  for (auto _ : state) {
    mofa::ChineseTextResult r = mofa::convertChineseText(&converter, mofa::ChineseConversion::S2T, text);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ConvertOpenccUtf8(benchmark::State& state) {
  static opencc_t od = opencc_open("s2t.json");
  const std::string utf8 = mofa::gbkToUtf8(article(state.range(1) != 0, sizeOf(state)));
  for (auto _ : state) {
    char* out = opencc_convert_utf8(od, utf8.data(), utf8.size());
    benchmark::DoNotOptimize(out);
    opencc_convert_utf8_free(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

// 2,000 words: the default list's, two that the articles hold, and words of two to four common characters (GB2312's
// first level, which most of an article is made of), each with a suggestion, and the exceptions.
const mofa::ForbiddenWordList& twoThousandWords() {
  static const mofa::ForbiddenWordList list = [] {
    mofa::ForbiddenWordList l = mofa::parseForbiddenWordList(mofa::defaultForbiddenWordListText()).list;
    // Words the articles hold, so the occurrences are found and sorted as well.
    l.words.push_back({mofa::utf8ToGbk("编辑器"), mofa::utf8ToGbk("编辑软件")});
    l.words.push_back({mofa::utf8ToGbk("自媒体"), {}});
    std::mt19937 random(7);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7), trail(0xA1, 0xFE), length(2, 4);
    while (l.words.size() < 2000) {
      std::string w;
      for (int n = length(random); n > 0; --n) {
        w += static_cast<char>(lead(random));
        w += static_cast<char>(trail(random));
      }
      l.words.push_back({w, mofa::utf8ToGbk("建议")});
    }
    return l;
  }();
  return list;
}

void BM_CheckAutomaton(benchmark::State& state) {
  const std::string& text = article(state.range(1) != 0, sizeOf(state));
  const mofa::ForbiddenWordMatcher matcher(twoThousandWords());
  std::size_t found = 0;
  for (auto _ : state) {
    auto occurrences = matcher.find(text);
    found = occurrences.size();
    benchmark::DoNotOptimize(occurrences.data());
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One word, every occurrence, with glibc's memmem (no character boundaries checked).
void BM_CheckMemmemOneWord(benchmark::State& state) {
  const std::string& text = article(state.range(1) != 0, sizeOf(state));
  const std::string word = mofa::utf8ToGbk("编辑器");
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (const void* hit = memmem(p, static_cast<std::size_t>(end - p), word.data(), word.size())) {
      ++found;
      p = static_cast<const char*>(hit) + word.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Arguments: megabytes, messy (0 or 1).
void sizes(benchmark::internal::Benchmark* b) {
  for (int messy : {0, 1})
    for (int mb : {1, 10}) b->Args({mb, messy});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ConvertEditorPath)->Apply(sizes);
BENCHMARK(BM_ConvertOpenccUtf8)->Apply(sizes);
BENCHMARK(BM_CheckAutomaton)->Apply(sizes);
BENCHMARK(BM_CheckMemmemOneWord)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
