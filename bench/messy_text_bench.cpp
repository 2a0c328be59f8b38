// The text operations every command runs, on an article with real pages' mess (emoji, bytes
// that are no character, a very long line) against the same work on plain Chinese text of the
// same size, at 2 MB and 10 MB so that the growth shows: opening and saving the file, reading
// it into the edit box's characters (open, and every read of the document), writing it back,
// counting, deleting and replacing a digit (which four-byte forms hold as trail bytes), and a
// clean-up command.
#include <benchmark/benchmark.h>

#include <map>

#include "bench_documents.h"
#include "editor/text_transforms.h"
#include "text/encoding.h"
#include "text/text.h"

namespace {

// The article's bytes as a file holds them.
const std::string& fileBytes(benchmark::State& state) {
  static const std::string plain2 = mofa::bench::plainArticle(2 << 20), plain10 = mofa::bench::plainArticle(10 << 20);
  static const std::string messy2 = mofa::bench::messyArticle(2 << 20), messy10 = mofa::bench::messyArticle(10 << 20);
  const bool messy = state.range(0) != 0;
  const bool big = state.range(1) != 0;
  return messy ? (big ? messy10 : messy2) : (big ? plain10 : plain2);
}

// The document the file opens as (its bytes that are no character kept as such).
const std::string& article(benchmark::State& state) {
  static std::map<const std::string*, std::string> opened;
  const std::string& bytes = fileBytes(state);
  auto it = opened.find(&bytes);
  if (it == opened.end()) it = opened.emplace(&bytes, mofa::decodeFileBytes(bytes).text).first;
  return it->second;
}

void setBytes(benchmark::State& state, const std::string& text) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ToBoxCharacters(benchmark::State& state) {
  const std::string& text = article(state);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::gbkToU16(text));
  setBytes(state, text);
}

void BM_FromBoxCharacters(benchmark::State& state) {
  const std::string& text = article(state);
  const std::u16string chars = mofa::gbkToU16(text);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::u16ToGbkKeepingSurrogates(chars));
  setBytes(state, text);
}

void BM_OpenFile(benchmark::State& state) {
  const std::string& bytes = fileBytes(state);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::decodeFileBytes(bytes));
  setBytes(state, bytes);
}

void BM_SaveFile(benchmark::State& state) {
  const std::string& text = article(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(mofa::encodeFileText(text, mofa::FileEncoding::Gbk, mofa::LineBreakStyle::CrLf));
  setBytes(state, text);
}

void BM_ReplaceDigit(benchmark::State& state) {
  const std::string& text = article(state);
  const std::string nine = mofa::utf8ToGbk("九");
  for (auto _ : state) benchmark::DoNotOptimize(mofa::replace(text, "9", nine));
  setBytes(state, text);
}

void BM_CountDigit(benchmark::State& state) {
  const std::string& text = article(state);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::countOccurrences(text, "9", true));
  setBytes(state, text);
}

void BM_DeleteDigit(benchmark::State& state) {
  const std::string& text = article(state);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::deleteAllOccurrences(text, "9"));
  setBytes(state, text);
}

void BM_TrimAllLines(benchmark::State& state) {
  const std::string& text = article(state);
  for (auto _ : state) benchmark::DoNotOptimize(mofa::trimAllLines(text));
  setBytes(state, text);
}

// Args: {messy, big}.
#define MOFA_MESSY_BENCH(fn)        \
  BENCHMARK(fn)                     \
      ->ArgNames({"messy", "10MB"}) \
      ->Args({0, 0})                \
      ->Args({1, 0})                \
      ->Args({0, 1})                \
      ->Args({1, 1})                \
      ->Unit(benchmark::kMillisecond)

MOFA_MESSY_BENCH(BM_OpenFile);
MOFA_MESSY_BENCH(BM_SaveFile);
MOFA_MESSY_BENCH(BM_ToBoxCharacters);
MOFA_MESSY_BENCH(BM_FromBoxCharacters);
MOFA_MESSY_BENCH(BM_CountDigit);
MOFA_MESSY_BENCH(BM_DeleteDigit);
MOFA_MESSY_BENCH(BM_ReplaceDigit);
MOFA_MESSY_BENCH(BM_TrimAllLines);

}  // namespace

BENCHMARK_MAIN();
