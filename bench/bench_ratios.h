// What every benchmark program prints after its table: each of our rows next to its peer's
// row from the same run, and the ratio of the two CPU times, so that a loaded machine cannot
// skew the comparison between runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mofa::bench {

// One line of the summary: our row, the peer's row (full Google Benchmark names, with their
// arguments, e.g. "BM_IniLookup_Mofa/100000"), and what the ratio means.
struct RatioRow {
  std::string ours;
  std::string peer;
  std::string label;
  bool realTime = false;  // wall time instead of CPU time (rows that wait for a server)
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        const double toMs = 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime() * toMs;
        real_[r.benchmark_name()] = r.GetAdjustedRealTime() * toMs;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // The row's CPU (or wall) time per iteration in milliseconds; -1 when the row did not run.
  double milliseconds(const std::string& name, bool realTime = false) const {
    const auto& times = realTime ? real_ : cpu_;
    auto it = times.find(name);
    return it == times.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> cpu_, real_;
};

inline void printRatios(const RatioReporter& reporter, const std::vector<RatioRow>& rows) {
  std::printf("\n%-48s %12s %12s %8s\n", "ours / peer (same run)", "ours ms", "peer ms", "ratio");
  for (const RatioRow& r : rows) {
    const double ours = reporter.milliseconds(r.ours, r.realTime), peer = reporter.milliseconds(r.peer, r.realTime);
    if (ours < 0 || peer <= 0) continue;  // filtered out of this run
    std::printf("%-48s %12.3f %12.3f %8.3g\n", r.label.c_str(), ours, peer, ours / peer);
  }
}

// The main of a benchmark program that prints the ratios of rows after its table.
inline int runWithRatios(int argc, char** argv, const std::vector<RatioRow>& rows) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter, rows);
  benchmark::Shutdown();
  return 0;
}

}  // namespace mofa::bench
