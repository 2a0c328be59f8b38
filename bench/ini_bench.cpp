// Looking a key up in an INI file of 1,000 and of 100,000 sections (the translation cache
// grows to that size): the cost of a lookup must not grow with the file. The peer is the
// naive reading that scans the whole file for every lookup. Steady lookups (the file already
// read) and the first read (a fresh store: reading and indexing the file, then one lookup) are
// measured apart, so that neither passes for the other.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "bench_ratios.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"

namespace {

std::string iniPath(int sections) {
  static std::map<int, std::string> made;
  auto it = made.find(sections);
  if (it != made.end()) return it->second;
  std::string dir = std::filesystem::temp_directory_path() / ("mofa-ini-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = dir + "/cache" + std::to_string(sections) + ".ini";
  std::string text;
  for (int i = 0; i < sections; ++i)
    text += "[key" + std::to_string(i) + "]\r\nt=translation of line " + std::to_string(i) + "\r\n";
  // Without its file the lookups below would measure a missing file.
  if (!mofa::writeFileAtomic(path, text)) std::abort();
  made[sections] = path;
  return path;
}

// A whole-file scan per lookup, as a store without a parsed copy would do.
std::string scanLookup(const std::string& path, const std::string& section, const std::string& key) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inSection = line == "[" + section + "]";
    } else if (inSection && line.compare(0, key.size() + 1, key + "=") == 0) {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

void BM_IniLookup_Mofa(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  mofa::IniStore store(iniPath(sections));
  benchmark::DoNotOptimize(store.read("key0", "t"));  // the first read, outside the timing
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(store.read("key" + std::to_string(rng() % sections), "t"));
}

void BM_IniFirstRead_Mofa(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  const std::string path = iniPath(sections);
  std::mt19937 rng(1);
  for (auto _ : state) {
    mofa::IniStore store(path);
    benchmark::DoNotOptimize(store.read("key" + std::to_string(rng() % sections), "t"));
  }
}

void BM_IniLookup_ScanPerLookup(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  std::string path = iniPath(sections);
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(scanLookup(path, "key" + std::to_string(rng() % sections), "t"));
}

BENCHMARK(BM_IniLookup_Mofa)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_IniFirstRead_Mofa)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_IniLookup_ScanPerLookup)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  return mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_IniLookup_Mofa/1000/min_time:0.500", "BM_IniLookup_ScanPerLookup/1000/min_time:0.500",
        "steady lookup, 1,000 sections / scan"},
       {"BM_IniLookup_Mofa/100000/min_time:0.500", "BM_IniLookup_ScanPerLookup/100000/min_time:0.500",
        "steady lookup, 100,000 sections / scan"},
       {"BM_IniFirstRead_Mofa/1000/min_time:0.500", "BM_IniLookup_ScanPerLookup/1000/min_time:0.500",
        "first read, 1,000 sections / scan"},
       {"BM_IniFirstRead_Mofa/100000/min_time:0.500", "BM_IniLookup_ScanPerLookup/100000/min_time:0.500",
        "first read, 100,000 sections / scan"},
       {"BM_IniLookup_Mofa/100000/min_time:0.500", "BM_IniLookup_Mofa/1000/min_time:0.500",
        "steady lookup, 100,000 / 1,000 sections"}});
}
