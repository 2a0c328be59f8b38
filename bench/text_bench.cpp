// replaceMany and countOccurrences over a 10 MB GBK document, against the competent plain
// memmem loop they must stay close to despite checking character boundaries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>

#include "bench_documents.h"
#include "bench_ratios.h"
#include "text/encoding.h"
#include "text/text.h"

namespace {

using mofa::bench::plainReplace;

using mofa::bench::tenMegabyteArticle;

// Both words are converted to GBK once, before any timing. The replacement is three characters
// against the searched word's two, so each replacement makes the output longer.
const std::string kChineseWord = mofa::utf8ToGbk("电脑");
const std::string kChineseReplacement = mofa::utf8ToGbk("计算机");

// Reports throughput as iterations times the article's byte size. Every row scans the same
// document, so the rates of a pair can be compared directly.
void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tenMegabyteArticle().size()));
}

using mofa::bench::plainCount;

// The last argument is true here and in the exact ASCII row, and false in the ignore-case row,
// where the lowercase word is searched.
void BM_CountChinese_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::countOccurrences(tenMegabyteArticle(), kChineseWord, true));
  setBytes(state);
}
void BM_CountChinese_PlainFind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainCount(tenMegabyteArticle(), kChineseWord));
  setBytes(state);
}
// Paired in main with the std::search loop below, not with the memmem count.
void BM_CountAsciiIgnoreCase_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::countOccurrences(tenMegabyteArticle(), "editor", false));
  setBytes(state);
}
// Counts only the exact spelling "Editor". It is paired with the exact-case row that follows.
void BM_CountAscii_PlainFind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainCount(tenMegabyteArticle(), "Editor"));
  setBytes(state);
}
void BM_CountAscii_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::countOccurrences(tenMegabyteArticle(), "Editor", true));
  setBytes(state);
}
// The obvious case-insensitive loop: std::search with a folding comparison.
void BM_CountAsciiIgnoreCase_PlainSearch(benchmark::State& state) {
  const std::string& text = tenMegabyteArticle();
  const std::string word = "editor";
  // The casts to unsigned char are needed: GBK bytes are 0x80 or above, and where char is signed
  // they are negative, which std::tolower must not receive.
  auto eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  for (auto _ : state) {
    int n = 0;
    // The next search starts past the whole match, so matches never overlap. For "editoreditor",
    // the first hit is at 0, the search resumes at 6, the hit there gives n = 2, and the next
    // search returns end.
    for (auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), eq); it != text.end();
         it = std::search(it + static_cast<std::ptrdiff_t>(word.size()), text.end(), word.begin(), word.end(), eq))
      ++n;
    benchmark::DoNotOptimize(n);
  }
  setBytes(state);
}
// Searches the two-byte CR LF pair, which is how every line of the document ends.
void BM_CountLineBreaks_Mofa(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mofa::countOccurrences(tenMegabyteArticle(), "\r\n", true));
  setBytes(state);
}
void BM_CountLineBreaks_PlainFind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainCount(tenMegabyteArticle(), "\r\n"));
  setBytes(state);
}
// One pair, from the GBK word to its longer replacement, with the same true flag as the exact-case
// count rows.
void BM_ReplaceManyChinese_Mofa(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        mofa::replaceMany(tenMegabyteArticle(), std::nullopt, 1, true, {{kChineseWord, kChineseReplacement}}));
  setBytes(state);
}
void BM_ReplaceChinese_PlainFind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainReplace(tenMegabyteArticle(), kChineseWord, kChineseReplacement));
  setBytes(state);
}
// Lowercase pattern with the flag false, so every case of the word is rewritten. The plain peer
// only replaces the exact spelling "Editor".
void BM_ReplaceManyAsciiIgnoreCase_Mofa(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(mofa::replaceMany(tenMegabyteArticle(), std::nullopt, 1, false, {{"editor", "EDITOR"}}));
  setBytes(state);
}
void BM_ReplaceAscii_PlainFind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(plainReplace(tenMegabyteArticle(), "Editor", "EDITOR"));
  setBytes(state);
}

BENCHMARK(BM_CountChinese_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountChinese_PlainFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAsciiIgnoreCase_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAscii_PlainFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAscii_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountAsciiIgnoreCase_PlainSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLineBreaks_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLineBreaks_PlainFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceManyChinese_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceChinese_PlainFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceManyAsciiIgnoreCase_Mofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAscii_PlainFind)->Unit(benchmark::kMillisecond);

}  // namespace

// Each triple names our row, its peer and a label. The names must match the functions registered
// above exactly, or that pair has nothing to divide.
int main(int argc, char** argv) {
  return mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_CountChinese_Mofa", "BM_CountChinese_PlainFind", "count Chinese word / memmem"},
       {"BM_CountAscii_Mofa", "BM_CountAscii_PlainFind", "count ASCII word / memmem"},
       {"BM_CountAsciiIgnoreCase_Mofa", "BM_CountAsciiIgnoreCase_PlainSearch", "count ignoring case / std::search"},
       {"BM_CountLineBreaks_Mofa", "BM_CountLineBreaks_PlainFind", "count line breaks / memmem"},
       {"BM_ReplaceManyChinese_Mofa", "BM_ReplaceChinese_PlainFind", "replace Chinese word / memmem, reserved"},
       {"BM_ReplaceManyAsciiIgnoreCase_Mofa", "BM_ReplaceAscii_PlainFind",
        "replace ignoring case / memmem, reserved"}});
}
