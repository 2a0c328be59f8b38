// Batch clean-up from the command line: a folder of GBK articles cleaned by one
// `mofa clean delete-blank-lines,trim-lines -o DIR` run, against the iconv + sed loop a writer
// would use instead, and against the per-file mofa loop (two runs piped for each file). All
// are real processes, measured in the same run: wall time (what the writer waits) and the CPU
// time of every process started. Also the cost of a bare start: `mofa --help`'s CPU time and
// the number of shared libraries it maps, with /bin/true as the floor of starting a process.
//
// Usage: batch_clean_bench [--mofa PATH] [--old-mofa PATH] [--articles N] [--repeat N]
//   --old-mofa  a second mofa binary whose per-file loop is measured too (an earlier build)
//   --repeat    runs of each measurement, the median reported (1: the loops take minutes)
//
// The articles are made here: about 20 KB and 80 KB each (two sizes, to see linear growth),
// mixed Chinese and ASCII paragraphs with blank lines and stray spaces to clean, and in every
// fourth one the mess of real pages: emoji (GB18030 four-byte forms), bytes that are no
// character and a very long line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_documents.h"
#include "platform/file_system.h"
#include "text/encoding.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Cost {
  double wallMs = 0, cpuMs = 0;
};

double childCpuMs() {
  rusage r{};
  getrusage(RUSAGE_CHILDREN, &r);
  return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Runs argv, its output to /dev/null unless it writes files itself, and waits for it.
Cost runProcess(const std::vector<std::string>& argv, bool quiet = true) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double cpu0 = childCpuMs();
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::cerr << "cannot start " << argv[0] << "\n";
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto t1 = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << argv[0] << " " << (argv.size() > 2 ? argv[2] : "") << " failed\n";
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), childCpuMs() - cpu0};
}

// The median of `repeat` runs (by wall time), each after `prepare`.
template <class Run>
Cost median(int repeat, Run run) {
  std::vector<Cost> costs;
  for (int i = 0; i < repeat; ++i) costs.push_back(run());
  std::sort(costs.begin(), costs.end(), [](const Cost& a, const Cost& b) { return a.wallMs < b.wallMs; });
  return costs[costs.size() / 2];
}

std::string article(int n, size_t bytes) {
  if (n % 4 == 0) return mofa::bench::messyArticle(bytes);
  const std::string paragraph = mofa::utf8ToGbk(
      "  　第" + std::to_string(n) +
      "篇：随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。Writers paste text from the web.  \r\n"
      "\r\n   \r\n"
      "一篇好的文章需要标题、正文和配图，电脑上的编辑器让这一切更简单，数字 2024 和英文 Editor。　\r\n");
  std::string d;
  while (d.size() < bytes) d += paragraph;
  return d;
}

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void makeArticles(const fs::path& dir, int count, size_t bytes) {
  fs::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "文章%03d.txt", i);
    std::ofstream(dir / name, std::ios::binary) << article(i, bytes);
  }
}

std::vector<std::string> articleFiles(const fs::path& dir) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The same clean-up by the tools a writer has: iconv to UTF-8 (skipping what is not GB18030),
// then sed trims every line and drops the empty ones.
Cost peerLoop(const fs::path& in, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string script = "cd " + shellQuote(in.string()) +
                             " && for f in *.txt; do iconv -c -f GB18030 -t UTF-8 \"$f\" | "
                             "sed -e 's/^[[:space:]　]*//' -e 's/[[:space:]　]*$//' -e '/^$/d' > " +
                             shellQuote(out.string()) + "/\"$f\"; done";
  return runProcess({"env", "LC_ALL=C.UTF-8", "sh", "-c", script});
}

// The per-file loop the README used to show: two mofa runs piped for every file.
Cost mofaLoop(const std::string& mofa, const fs::path& in, const fs::path& out) {
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string script = "cd " + shellQuote(in.string()) + " && for f in *.txt; do " + shellQuote(mofa) +
                             " clean delete-blank-lines \"$f\" | " + shellQuote(mofa) + " clean trim-lines > " +
                             shellQuote(out.string()) + "/\"$f\"; done";
  return runProcess({"sh", "-c", script});
}

Cost mofaOneRun(const std::string& mofa, const fs::path& in, const fs::path& out) {
  fs::remove_all(out);
  std::vector<std::string> argv = {mofa, "clean", "delete-blank-lines,trim-lines", "-o", out.string()};
  for (const auto& f : articleFiles(in)) argv.push_back(f);
  return runProcess(argv);
}

bool sameOutputs(const fs::path& a, const fs::path& b) {
  for (const auto& e : fs::directory_iterator(a))
    if (mofa::readFileBytes(e.path().string()) != mofa::readFileBytes((b / e.path().filename()).string())) return false;
  return true;
}

int mappedLibraries(const std::string& mofa) {
  const std::string command = "LD_TRACE_LOADED_OBJECTS=1 " + shellQuote(mofa);
  FILE* p = popen(command.c_str(), "r");
  int n = 0;
  char line[1024];
  while (p && fgets(line, sizeof line, p))
    if (std::string(line).find("linux-vdso") == std::string::npos) ++n;
  if (p) pclose(p);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mofa = MOFA_PROGRAM, oldMofa;
  int articles = 200, repeat = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--mofa")
      mofa = argv[i + 1];
    else if (a == "--old-mofa")
      oldMofa = argv[i + 1];
    else if (a == "--articles")
      articles = std::atoi(argv[i + 1]);
    else if (a == "--repeat")
      repeat = std::atoi(argv[i + 1]);
  }
  const fs::path root = fs::temp_directory_path() / ("mofa-batch-bench-" + std::to_string(getpid()));
  // The program directory of every mofa run, away from the real home.
  setenv("MOFA_HOME", (root / "home").c_str(), 1);

  std::printf("mofa: %s\n", mofa.c_str());
  const Cost help = median(repeat, [&] {
    Cost sum;
    for (int i = 0; i < 20; ++i) {
      Cost c = runProcess({mofa, "--help"});
      sum.wallMs += c.wallMs / 20;
      sum.cpuMs += c.cpuMs / 20;
    }
    return sum;
  });
  const Cost truth = median(repeat, [&] {
    Cost sum;
    for (int i = 0; i < 20; ++i) {
      Cost c = runProcess({"/bin/true"});
      sum.wallMs += c.wallMs / 20;
      sum.cpuMs += c.cpuMs / 20;
    }
    return sum;
  });
  std::printf("mofa --help: %.2f ms CPU, %.2f ms wall, %d shared libraries; /bin/true: %.2f ms CPU, %.2f ms wall\n",
              help.cpuMs, help.wallMs, mappedLibraries(mofa), truth.cpuMs, truth.wallMs);
  if (!oldMofa.empty()) std::printf("old mofa: %d shared libraries\n", mappedLibraries(oldMofa));

  std::printf("\n%-9s %-34s %10s %10s %8s\n", "articles", "run", "wall ms", "CPU ms", "wall/peer");
  for (size_t bytes : {size_t{20000}, size_t{80000}}) {
    const fs::path in = root / ("in" + std::to_string(bytes));
    makeArticles(in, articles, bytes);
    const std::string label = std::to_string(articles) + "×" + std::to_string(bytes / 1000) + "KB";
    const Cost peer = median(repeat, [&] { return peerLoop(in, root / "peer"); });
    const Cost one = median(repeat, [&] { return mofaOneRun(mofa, in, root / "one"); });
    const Cost loop = median(repeat, [&] { return mofaLoop(mofa, in, root / "loop"); });
    auto row = [&](const char* what, const Cost& c) {
      std::printf("%-9s %-34s %10.1f %10.1f %8.2f\n", label.c_str(), what, c.wallMs, c.cpuMs, c.wallMs / peer.wallMs);
    };
    row("iconv + sed loop (peer)", peer);
    row("mofa clean A,B -o DIR (one run)", one);
    row("mofa | mofa loop", loop);
    if (!oldMofa.empty())
      row("old mofa | mofa loop", median(repeat, [&] { return mofaLoop(oldMofa, in, root / "old"); }));
    std::printf("%-9s one run and loop give the same files: %s\n", label.c_str(),
                sameOutputs(root / "one", root / "loop") ? "yes" : "NO");
  }
  fs::remove_all(root);
  return 0;
}
