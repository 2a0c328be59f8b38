// RegexObject against a plain PCRE2 loop over the same text, in the same run: the searches the
// product and its rule texts make over web pages (the declared character set, also on a page
// without line breaks, a lazy extraction between two markers, links, every non-ASCII
// character) and a lazy match of each of many long paragraphs, at 1 MB and 4 MB so that the
// growth shows; and a runaway pattern over a few thousand characters, which the plain loop
// lets run for seconds and RegexObject gives up on.
//
// The plain loop is what RegexObject would be without its bound on the whole search: the same
// compile options, JIT, the same conversion of the GBK page to UTF-16 and the same stepping
// over empty matches, with PCRE2's default limit per start position.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "regex_reference.h"
#include "text/encoding.h"
#include "text/regex_object.h"

namespace {

// An HTML page of about `bytes` bytes in GBK: a head whose second meta tag declares the
// character set, a list of links, the article between two markers, and more links. Without
// line breaks when oneLine, as minified pages come.
std::string page(size_t bytes, bool oneLine) {
  const char* nl = oneLine ? "" : "\r\n";
  std::string head =
      std::string("<!DOCTYPE html>") + nl + "<html>" + nl + "<head>" + nl +
      "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">" + nl +
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">" + nl +
      "<meta name=\"keywords\" content=\"自媒体,写作,编辑器\">" + nl +
      "<meta name=\"description\" content=\"随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。\">" + nl +
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">" + nl + "<title>自媒体文章</title>" +
      nl + "</head>" + nl + "<body>" + nl;
  auto link = [&](size_t i) {
    return "<p><a href=\"/news/" + std::to_string(10000 + i) + ".html\">新闻标题 " + std::to_string(i) +
           " 自媒体写作</a></p>" + nl;
  };
  const std::string paragraph =
      std::string(
          "<p>　　随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。Writers paste text from the web, "
          "clean it up and publish it on WeChat or Toutiao 2024. <b>一篇好的文章</b>需要标题、正文和配图。</p>") +
      nl;
  std::string html = head;
  size_t i = 0;
  while (html.size() < bytes / 10) html += link(i++);
  html += std::string("<div id=\"content\">") + nl;
  while (html.size() < bytes * 9 / 10) html += paragraph;
  html += std::string("</div><!-- content end -->") + nl;
  while (html.size() < bytes) html += link(i++);
  html += std::string("</body></html>") + nl;
  return mofa::utf8ToGbk(html);
}

// An article of about `bytes` bytes in GBK whose paragraphs, each in <p> and </p>, are about
// 1,500 characters long: each lazy match of a paragraph takes more steps than a start
// position is allowed, so every one of them is tried again with more.
std::string longParagraphs(size_t bytes) {
  std::string paragraph = "<p>";
  while (paragraph.size() < 3000) paragraph += "随着电脑和手机的普及，自媒体写作已经成为很多人的日常工作。";
  paragraph += "</p>\r\n";
  const std::string gbk = mofa::utf8ToGbk(paragraph);
  std::string s;
  while (s.size() < bytes) s += gbk;
  return s;
}

// Runs of 21 "a" each closed by "!": at the start of a run, "(a+)+$" tries each of the
// million ways to split the run before it fails, and the next start position nearly as many.
std::string runaway(size_t chars) {
  std::string s;
  while (s.size() < chars) s += std::string(21, 'a') + "!";
  s.resize(chars);
  return s;
}

enum class Subject { kPage, kOneLinePage, kLongParagraphs, kRunaway };

struct Case {
  const char* name;
  const char* pattern;
  // Subject sizes and their labels in the benchmark names.
  std::vector<std::pair<size_t, std::string>> sizes;
  Subject subject = Subject::kPage;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"Charset", "<meta.+?charset=[^\\w]?([-\\w]+)", {{1 << 20, "1MB"}, {4 << 20, "4MB"}}},
      {"CharsetOneLine",
       "<meta.+?charset=[^\\w]?([-\\w]+)",
       {{1 << 20, "1MB"}, {4 << 20, "4MB"}},
       Subject::kOneLinePage},
      {"LazyBetweenMarkers",
       "<div id=\"content\">([\\s\\S]*?)</div><!-- content end -->",
       {{1 << 20, "1MB"}, {4 << 20, "4MB"}}},
      {"Links", "<a href=\"([^\"]*)\">(.*?)</a>", {{1 << 20, "1MB"}, {4 << 20, "4MB"}}},
      {"NonAscii", "[^\\x20-\\x7f]", {{1 << 20, "1MB"}, {4 << 20, "4MB"}}},
      {"LongParagraphs", "<p>([\\s\\S]*?)</p>", {{1 << 20, "1MB"}, {4 << 20, "4MB"}}, Subject::kLongParagraphs},
      {"Runaway", "(a+)+$", {{2500, "2500"}, {5000, "5000"}}, Subject::kRunaway},
  };
  return all;
}

const std::string& subject(const Case& c, size_t bytes) {
  static std::map<std::pair<size_t, Subject>, std::string> made;
  std::string& s = made[{bytes, c.subject}];
  if (s.empty()) {
    switch (c.subject) {
      case Subject::kPage:
        s = page(bytes, false);
        break;
      case Subject::kOneLinePage:
        s = page(bytes, true);
        break;
      case Subject::kLongParagraphs:
        s = longParagraphs(bytes);
        break;
      case Subject::kRunaway:
        s = runaway(bytes);
        break;
    }
  }
  return s;
}

// The plain loop: one pcre2_match per match, each from where the last one ended.
class PlainSearch {
 public:
  explicit PlainSearch(const char* pattern) {
    std::u16string p;
    for (const char* c = pattern; *c; ++c) p.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data()), p.size(),
                          PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                              PCRE2_DOLLAR_ENDONLY | PCRE2_CASELESS | PCRE2_MULTILINE,
                          &error, &offset, context);
    pcre2_compile_context_free(context);
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    stack_ = pcre2_jit_stack_create(32 * 1024, 64 << 20, nullptr);
    pcre2_jit_stack_assign(context_, nullptr, stack_);
  }
  ~PlainSearch() {
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
  }
  PlainSearch(const PlainSearch&) = delete;
  PlainSearch& operator=(const PlainSearch&) = delete;

  // The number of matches, or -1 when the engine gave up.
  long run(const std::string& gbk) {
    const std::u16string s = mofa::gbkToU16(gbk);
    spans_.clear();
    size_t from = 0;
    uint32_t checked = 0;  // the subject's UTF-16 is checked on the first call only
    while (from <= s.size()) {
      const int rc =
          pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from, checked, data_, context_);
      checked = PCRE2_NO_UTF_CHECK;
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) return -1;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
      spans_.push_back(ov[0]);
      spans_.push_back(ov[1]);
      from = mofa::test::nextSearchStart(s, ov[0], ov[1]);
      if (from == std::u16string_view::npos) break;
    }
    return static_cast<long>(spans_.size() / 2);
  }

 private:
  pcre2_code* code_ = nullptr;
  pcre2_match_data* data_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  std::vector<size_t> spans_;
};

long runMofa(const Case& c, const std::string& text) {
  mofa::RegexObject re;
  return re.execute(c.pattern, text) ? re.matchCount() : -1;
}

void registerAll() {
  for (const Case& c : cases()) {
    for (const auto& [bytes, label] : c.sizes) {
      benchmark::RegisterBenchmark((std::string(c.name) + "/Mofa/" + label).c_str(), [&c, bytes = bytes](
                                                                                         benchmark::State& state) {
        const std::string& text = subject(c, bytes);
        for (auto _ : state) benchmark::DoNotOptimize(runMofa(c, text));
      })->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string(c.name) + "/Plain/" + label).c_str(), [&c, bytes = bytes](
                                                                                          benchmark::State& state) {
        const std::string& text = subject(c, bytes);
        PlainSearch plain(c.pattern);
        for (auto _ : state) benchmark::DoNotOptimize(plain.run(text));
      })->Unit(benchmark::kMillisecond);
    }
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With --benchmark_repetitions the median of the repetitions, else the one run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
        times_[r.run_name.function_name] = r.GetAdjustedCPUTime();
      else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        times_[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Ours against the plain loop for each case and size in CPU time (the machines that run the
// benchmarks are shared), the growth from the smaller size to the larger, and the match counts
// (-1: the search gave up).
void printSummary(const RatioReporter& reporter) {
  std::printf("\nRegexObject as a ratio of the plain loop (below 1 means ours is faster)\n");
  std::printf("%-26s %10s %10s %8s %14s %14s\n", "", "ms ours", "ms plain", "ratio", "matches ours", "matches plain");
  for (const Case& c : cases()) {
    double first = -1;
    for (const auto& [bytes, label] : c.sizes) {
      const std::string name = std::string(c.name) + "/" + label;
      const double ours = reporter.time(std::string(c.name) + "/Mofa/" + label);
      const double plain = reporter.time(std::string(c.name) + "/Plain/" + label);
      if (ours < 0 || plain < 0) continue;  // filtered out of this run
      const std::string& text = subject(c, bytes);
      PlainSearch search(c.pattern);
      std::printf("%-26s %10.2f %10.2f %8.2f %14ld %14ld", name.c_str(), ours, plain, plain > 0 ? ours / plain : 0.0,
                  runMofa(c, text), search.run(text));
      if (first > 0) std::printf("   ours grew %.2fx", ours / first);
      std::printf("\n");
      first = ours;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
