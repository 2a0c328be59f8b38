// ScriptHost calls per second for a small rule, against the least a fresh Duktape heap per call
// costs: creating the heap, compiling the same code, calling the function and destroying the
// heap with the library's plain API. The difference is what our wrapper adds (text conversion,
// the capped allocator, removing the non-language globals).
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cstdlib>
#include <string>

#include "text/encoding.h"
#include "text/script_host.h"

namespace {

// The size of a translation engine's answer parser: a regular expression and a loop.
const char* kRule =
    "function run(a) { var m = a.match(/\"dst\":\"([^\"]*)\"/g) || []; var out = [];"
    " for (var i = 0; i < m.length; i++) out.push(m[i].substr(7, m[i].length - 8)); return out.join('\\r\\n'); }";
const std::string kAnswer = R"({"trans_result":[{"src":"a","dst":"first line"},{"src":"b","dst":"second line"}]})";

void BM_Call_ScriptHost(benchmark::State& state) {
  mofa::ScriptHost host;
  for (auto _ : state) {
    mofa::Text out = host.run(kRule, "run", kAnswer);
    if (out.empty()) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Call_ScriptHost)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Call_PlainDuktape(benchmark::State& state) {
  for (auto _ : state) {
    duk_context* ctx = duk_create_heap_default();
    duk_peval_string_noresult(ctx, kRule);
    duk_get_global_string(ctx, "run");
    duk_push_lstring(ctx, kAnswer.data(), kAnswer.size());
    duk_push_string(ctx, "");
    duk_push_string(ctx, "");
    if (duk_pcall(ctx, 3) != 0) std::abort();
    std::string out = duk_get_string(ctx, -1);
    benchmark::DoNotOptimize(out);
    duk_destroy_heap(ctx);
  }
  state.counters["calls_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Call_PlainDuktape)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
