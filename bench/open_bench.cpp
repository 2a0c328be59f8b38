// Opening a file: a GBK article's bytes to the UTF-16 characters the edit box shows (detecting
// the encoding, keeping bytes that are not text, taking the line ends) against iconv's own
// GBK to UTF-16 conversion of the same bytes; plain and messy articles at 2.5 and 10 MB, to
// see the growth; the plain one with bare LF line ends, which the text turns into CR LF; and
// the plain one saved as UTF-8, against iconv's UTF-8 to UTF-16 conversion.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include "bench_documents.h"
#include "bench_ratios.h"
#include "editor/edit_box.h"
#include "text/encoding.h"

namespace {

enum class Kind { Plain, Messy, LineFeeds, Utf8 };

const std::string& article(int64_t megabytesTimesFour, Kind kind) {
  static std::string docs[4][41];
  std::string& d = docs[static_cast<int>(kind)][megabytesTimesFour];
  if (d.empty()) {
    const size_t bytes = static_cast<size_t>(megabytesTimesFour) * 256 * 1024;
    d = kind == Kind::Messy ? mofa::bench::messyArticle(bytes) : mofa::bench::plainArticle(bytes);
    if (kind == Kind::LineFeeds) std::erase(d, '\r');
    if (kind == Kind::Utf8) d = mofa::gbkToUtf8(d);
  }
  return d;
}

void decodeMofa(benchmark::State& state, Kind kind) {
  const std::string& bytes = article(state.range(0), kind);
  for (auto _ : state) {
    mofa::DecodedFile f = mofa::decodeFileBytes(bytes);
    std::u16string shown = mofa::toBoxCharacters(f.text);
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// iconv converting the whole article at once into a buffer of the right size, as a program that
// only needs UTF-16 would (bytes it refuses are skipped, which only the messy article has).
void decodeIconv(benchmark::State& state, Kind kind) {
  const std::string& bytes = article(state.range(0), kind);
  iconv_t cd = iconv_open("UTF-16LE", kind == Kind::Utf8 ? "UTF-8" : "GB18030");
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

void BM_OpenGbk_Mofa(benchmark::State& state) { decodeMofa(state, Kind::Plain); }
void BM_OpenGbk_Iconv(benchmark::State& state) { decodeIconv(state, Kind::Plain); }
void BM_OpenMessyGbk_Mofa(benchmark::State& state) { decodeMofa(state, Kind::Messy); }
void BM_OpenMessyGbk_Iconv(benchmark::State& state) { decodeIconv(state, Kind::Messy); }
void BM_OpenLfGbk_Mofa(benchmark::State& state) { decodeMofa(state, Kind::LineFeeds); }
void BM_OpenLfGbk_Iconv(benchmark::State& state) { decodeIconv(state, Kind::LineFeeds); }
void BM_OpenUtf8_Mofa(benchmark::State& state) { decodeMofa(state, Kind::Utf8); }
void BM_OpenUtf8_Iconv(benchmark::State& state) { decodeIconv(state, Kind::Utf8); }

// Arguments: size in quarter megabytes (10 = 2.5 MB, 40 = 10 MB).
BENCHMARK(BM_OpenGbk_Mofa)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenGbk_Iconv)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMessyGbk_Mofa)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMessyGbk_Iconv)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLfGbk_Mofa)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLfGbk_Iconv)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUtf8_Mofa)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUtf8_Iconv)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_OpenGbk_Mofa/10", "BM_OpenGbk_Iconv/10", "open 2.5 MB GBK / iconv to UTF-16"},
       {"BM_OpenGbk_Mofa/40", "BM_OpenGbk_Iconv/40", "open 10 MB GBK / iconv to UTF-16"},
       {"BM_OpenMessyGbk_Mofa/10", "BM_OpenMessyGbk_Iconv/10", "open 2.5 MB messy GBK / iconv to UTF-16"},
       {"BM_OpenMessyGbk_Mofa/40", "BM_OpenMessyGbk_Iconv/40", "open 10 MB messy GBK / iconv to UTF-16"},
       {"BM_OpenLfGbk_Mofa/40", "BM_OpenLfGbk_Iconv/40", "open 10 MB GBK, LF ends / iconv to UTF-16"},
       {"BM_OpenUtf8_Mofa/40", "BM_OpenUtf8_Iconv/40", "open 10 MB GBK as UTF-8 / iconv to UTF-16"}});
}
