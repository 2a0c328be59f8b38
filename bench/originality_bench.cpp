// The originality check of a 2,000-character article (125 passages of 16 characters) against
// a search service on 127.0.0.1 that answers every query with a results page the size of a
// real one (about 300 KB: scripts and styles, ten results, the related searches).
//
// Check/Full runs the whole check; Check/FetchOnly makes the same 125 requests and nothing
// else, so their difference is the check's own time outside the network wait. The Passage
// rows measure that own time directly, on a page already fetched: cutting the passage, the
// search address, and reading the page (half-width conversion, the results section, the
// non-ASCII filter, the counts). Its peers are the same work with the character filter written
// as one regular-expression match per character, and with everything written as the obvious
// byte loops over std::string (no regular expression, no character-boundary checks).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/text_transforms.h"
#include "local_http_server.h"
#include "net/simple_requests.h"
#include "platform/curl_http_transport.h"
#include "platform/environment.h"
#include "platform/ini_store.h"
#include "rewrite/originality_check.h"
#include "text/encoding.h"
#include "text/regex_object.h"

namespace {

using mofa::Text;

constexpr int kLength = 16;

// About 300 KB of UTF-8, as a search page comes over the wire.
const std::string& pageUtf8() {
  static const std::string page = [] {
    std::string p = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>百度搜索</title><style>";
    while (p.size() < 120 * 1024) p += ".c-container{margin:0 0 14px;width:560px}.t a{font-size:18px;color:#2440b3} ";
    p += "</style><script>";
    while (p.size() < 200 * 1024) p += "var bds={se:{},su:{urdata:[],urSendClick:function(){}},util:{}};";
    p += "</script></head><body><div id=\"wrapper\"><div id=\"content_left\">";
    for (int r = 0; r < 10; ++r) {
      p += "<div class=\"result c-container\" id=\"" + std::to_string(r + 1) +
           "\"><h3 class=\"t\"><a href=\"http://www.baidu.com/link?url=abcdef0123456789\" target=\"_blank\">";
      p += "自媒体<em>文章编辑器</em>的原创度检测方法_百度经验</a></h3><div class=\"c-abstract\">";
      for (int k = 0; k < 6; ++k)
        p += "随着电脑和手机的普及，<em>自媒体写作</em>已经成为很多人的日常工作。一篇好的文章需要标题、正文和配图，"
             "<span class=\"c-color\">编辑器</span>让这一切更简单。";
      p += "</div><div class=\"f13\"><a class=\"c-showurl\" href=\"#\">jingyan.baidu.com/article/1234.html</a>"
           " <a href=\"#\" class=\"m\">百度快照</a></div></div>";
    }
    p += "</div><div id=\"rs\"><div class=\"tt\">相关搜索</div><table>";
    for (int k = 0; k < 3; ++k) p += "<tr><th><a href=\"/s?wd=x\">更多关于自媒体的问题</a></th></tr>";
    p += "</table></div><div id=\"foot\">";
    while (p.size() < 300 * 1024) p += "<span class=\"foot\">&copy;2024 Baidu 使用百度前必读 意见反馈</span>";
    return p + "</div></body></html>";
  }();
  return page;
}

// 2,000 characters of Chinese prose with its punctuation, in one paragraph (a line break is
// kept in the passages and would add requests).
const Text& article() {
  static const Text doc = [] {
    const std::u16string sentence =
        u"墨筏是一款为自媒体作者设计的文章编辑器，它可以清理从网页复制的文字，也可以检测文章的原创度。";
    std::u16string text;
    while (text.size() < 2000) text += sentence;
    text.resize(2000);
    return mofa::u16ToGbk(text);
  }();
  return doc;
}

mofa::test::LocalHttpServer& server() {
  static mofa::test::LocalHttpServer s([](const mofa::test::RecordedRequest&) {
    return mofa::test::ok(pageUtf8(), "Content-Type: text/html; charset=utf-8");
  });
  return s;
}

// An environment whose baidu_search is the local server.
const mofa::Environment& environment() {
  static mofa::CurlHttpTransport http;
  static mofa::SystemClock clock;
  static mofa::RealFileSystem files;
  static const mofa::Environment env = [] {
    const std::string dir = (std::filesystem::temp_directory_path() / "mofa-originality-bench").string();
    std::filesystem::create_directories(dir);
    (void)mofa::IniStore(dir + "/mofa.ini")
        .write("endpoints", "baidu_search", "http://127.0.0.1:" + std::to_string(server().port()));
    return mofa::makeEnvironment(http, clock, files, dir);
  }();
  return env;
}

const std::vector<Text>& passages() {
  static const std::vector<Text> p = mofa::cutPassages(mofa::keepNonAscii(article()), kLength);
  return p;
}

const Text& pageGbk() {
  static const Text p = mofa::utf8ToGbk(pageUtf8());
  return p;
}

// ---- the whole check and its network part ------------------------------------------------

struct NoProgress : mofa::OriginalityProgress {
  void passageFound(const mofa::OriginalityRow&) override {}
  void passageSearched(const mofa::OriginalityRow&) override {}
};

void Check_Full(benchmark::State& state) {
  const auto options = mofa::OriginalityOptions::from(environment());
  NoProgress progress;
  for (auto _ : state) {
    auto tally = mofa::checkOriginality(environment(), options, article(), kLength, progress);
    if (tally.passages != 125 || tally.checked != 125) state.SkipWithError("the check did not read every page");
    benchmark::DoNotOptimize(tally);
  }
}
BENCHMARK(Check_Full)->Unit(benchmark::kMillisecond)->UseRealTime();

void Check_FetchOnly(benchmark::State& state) {
  const auto options = mofa::OriginalityOptions::from(environment());
  std::vector<std::string> urls;
  for (const Text& p : passages()) urls.push_back(mofa::originalitySearchUrl(options.searchBase, mofa::toHalfWidth(p)));
  for (auto _ : state)
    for (const auto& url : urls) benchmark::DoNotOptimize(mofa::httpObjectRequest(environment(), url));
}
BENCHMARK(Check_FetchOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the check's own work per passage, on a fetched page ---------------------------------

void Passage_Mofa(benchmark::State& state) {
  const auto options = mofa::OriginalityOptions::from(environment());
  for (auto _ : state) {
    int hits = 0;
    for (const Text& p : mofa::cutPassages(mofa::keepNonAscii(article()), kLength)) {
      const Text query = mofa::toHalfWidth(p);
      const Text han = mofa::keepGb2312Han(query);
      benchmark::DoNotOptimize(mofa::originalitySearchUrl(options.searchBase, query));
      hits += mofa::judgeSearchPage(pageGbk(), han).hit();
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(Passage_Mofa)->Unit(benchmark::kMillisecond);

// The character filter as one match per character, joined.
Text keepNonAsciiPerCharacter(std::string_view text) {
  mofa::RegexObject re;
  re.execute("[^\\x20-\\x7f]", text);
  Text out;
  for (int i = 1, n = re.matchCount(); i <= n; ++i) out += re.matchText(i);
  return out;
}

int judgePerCharacter(const Text& page, const Text& han) {
  const Text half = mofa::toHalfWidth(page);
  const size_t open = half.find("<div id=\"content_left\">");
  if (open == std::string::npos) return 0;
  const size_t start = open + 23;
  const size_t close = half.find("<div id=\"rs\"><div class=\"tt\">", start);
  if (close == std::string::npos) return 0;
  const Text results = keepNonAsciiPerCharacter(std::string_view(half).substr(start, close - start));
  static const Text more = mofa::utf8ToGbk("更多关于");
  return mofa::countOccurrences(results, han) - mofa::countOccurrences(page, more);
}

void Passage_PerCharacterRegex(benchmark::State& state) {
  const auto options = mofa::OriginalityOptions::from(environment());
  for (auto _ : state) {
    int hits = 0;
    for (const Text& p : mofa::cutPassages(keepNonAsciiPerCharacter(article()), kLength)) {
      const Text query = mofa::toHalfWidth(p);
      const Text han = mofa::keepGb2312Han(query);
      benchmark::DoNotOptimize(mofa::originalitySearchUrl(options.searchBase, query));
      hits += judgePerCharacter(pageGbk(), han) > 0;
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(Passage_PerCharacterRegex)->Unit(benchmark::kMillisecond);

// Everything as plain byte loops: full-width forms turned half-width pair by pair, bytes of
// printable ASCII dropped one by one, substrings counted with std::string::find.
Text halfWidthPlain(std::string_view s) {
  Text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 || i + 1 == s.size()) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const unsigned char d = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xA3 && d >= 0xA1 && d <= 0xFE && d != 0xA4)
      out.push_back(static_cast<char>(d - 0x80));
    else if (c == 0xA1 && d == 0xA1)
      out.push_back(' ');
    else
      out.append(s.substr(i, 2));
    ++i;
  }
  return out;
}

Text dropPrintableAscii(std::string_view s) {
  Text out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && i + 1 < s.size()) {
      out.append(s.substr(i, 2));
      ++i;
    } else if (c < 0x20) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int countPlain(const std::string& text, const std::string& searched) {
  if (searched.empty()) return 0;
  int n = 0;
  for (size_t p = text.find(searched); p != std::string::npos; p = text.find(searched, p + searched.size())) ++n;
  return n;
}

void Passage_ByteLoops(benchmark::State& state) {
  const auto options = mofa::OriginalityOptions::from(environment());
  static const Text more = mofa::utf8ToGbk("更多关于");
  for (auto _ : state) {
    int hits = 0;
    const Text s = dropPrintableAscii(article());
    for (size_t at = 0; at + 1 < s.size(); at += 2 * kLength) {
      const Text p = s.substr(at, 2 * kLength);
      const Text han = mofa::keepGb2312Han(halfWidthPlain(p));
      benchmark::DoNotOptimize(mofa::originalitySearchUrl(options.searchBase, p));
      const Text& page = pageGbk();
      const Text half = halfWidthPlain(page);
      const size_t open = half.find("<div id=\"content_left\">");
      const size_t close = half.find("<div id=\"rs\"><div class=\"tt\">", open);
      const Text results = dropPrintableAscii(std::string_view(half).substr(open + 23, close - open - 23));
      hits += countPlain(results, han) - countPlain(page, more) > 0;
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(Passage_ByteLoops)->Unit(benchmark::kMillisecond);

// ---- summary ------------------------------------------------------------------------------

class PassageReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) {
        real_[r.benchmark_name()] = r.GetAdjustedRealTime();
        cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }
  // Milliseconds per iteration (125 passages), or -1 when the row did not run.
  double realMs(const std::string& name) const { return get(real_, name); }
  double cpuMs(const std::string& name) const { return get(cpu_, name); }

 private:
  static double get(const std::map<std::string, double>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? -1 : it->second;
  }
  std::map<std::string, double> real_, cpu_;
};

// The network rows in wall-clock time (the server's threads work while the check waits); the
// rows of the check's own work in processor time, which a busy machine does not inflate.
void printSummary(const PassageReporter& r) {
  const double n = static_cast<double>(passages().size());
  auto us = [n](double ms) { return ms < 0 ? -1.0 : ms * 1000.0 / n; };
  std::printf("\nPer passage (%zu passages of %d characters, %zu KB page):\n", passages().size(), kLength,
              pageUtf8().size() / 1024);
  const double full = us(r.realMs("Check_Full/real_time")), fetch = us(r.realMs("Check_FetchOnly/real_time"));
  if (full >= 0 && fetch >= 0)
    std::printf("  wall clock: whole check %.1f us, requests only %.1f us, the difference %.1f us\n", full, fetch,
                full - fetch);
  const double ours = us(r.cpuMs("Passage_Mofa"));
  if (ours < 0) return;
  std::printf("  processor time of the check's own work: %.1f us\n", ours);
  for (const char* peer : {"Passage_PerCharacterRegex", "Passage_ByteLoops"}) {
    const double theirs = us(r.cpuMs(peer));
    if (theirs > 0) std::printf("    ours / %-26s %6.2f  (%.1f us)\n", peer, ours / theirs, theirs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PassageReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
