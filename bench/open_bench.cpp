// Opening a file: a GBK article's bytes to the UTF-16 characters the edit box shows (detecting
// the encoding, keeping bytes that are not text, taking the line ends) against iconv's own
// GBK to UTF-16 conversion of the same bytes; plain and messy articles at 2.5 and 10 MB, to
// see the growth.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include "bench_documents.h"
#include "editor/edit_box.h"
#include "text/encoding.h"

namespace {

const std::string& article(int64_t megabytesTimesFour, bool messy) {
  static std::string docs[2][41];
  std::string& d = docs[messy][megabytesTimesFour];
  if (d.empty()) {
    const size_t bytes = static_cast<size_t>(megabytesTimesFour) * 256 * 1024;
    d = messy ? mofa::bench::messyArticle(bytes) : mofa::bench::plainArticle(bytes);
  }
  return d;
}

void decodeMofa(benchmark::State& state, bool messy) {
  const std::string& bytes = article(state.range(0), messy);
  for (auto _ : state) {
    mofa::DecodedFile f = mofa::decodeFileBytes(bytes);
    std::u16string shown = mofa::toBoxCharacters(f.text);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// iconv converting the whole article at once into a buffer of the right size, as a program that
// only needs UTF-16 would (bytes it refuses are skipped, which only the messy article has).
void decodeIconv(benchmark::State& state, bool messy) {
  const std::string& bytes = article(state.range(0), messy);
  iconv_t cd = iconv_open("UTF-16LE", "GB18030");
  std::u16string out(bytes.size() + 16, u'\0');
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size() * 2;
    while (inLeft > 0) {
      if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1)) break;
      ++in;  // a byte iconv refuses
      --inLeft;
    }
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_OpenGbk_Mofa(benchmark::State& state) { decodeMofa(state, false); }
void BM_OpenGbk_Iconv(benchmark::State& state) { decodeIconv(state, false); }
void BM_OpenMessyGbk_Mofa(benchmark::State& state) { decodeMofa(state, true); }
void BM_OpenMessyGbk_Iconv(benchmark::State& state) { decodeIconv(state, true); }

// Arguments: size in quarter megabytes (10 = 2.5 MB, 40 = 10 MB).
BENCHMARK(BM_OpenGbk_Mofa)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGbk_Iconv)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMessyGbk_Mofa)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMessyGbk_Iconv)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
