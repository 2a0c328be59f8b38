// The free rewrite of a 1,000-line article against a local server that answers as the web
// translators do, each answer after 20 ms, and the review of a rewrite.
//
//   cold: no cache, every line fetched (two requests a line). Peer: a plain libcurl loop that
//         posts the same 2,000 forms to the same server and keeps the raw answers; between
//         them, the same forms through httpObjectExchange. The counters give the cost per line
//         beyond the 40 ms a line waits for the network.
//   warm: every line cached, no request. Peer: the same lookups with the cache file read and
//         searched for each line, as a profile-string read does.
//   diff: two articles of 10,000 and of 200,000 characters, the second a rewrite with a
//         quarter of its characters changed and some lines split and merged. Peer: dtl over
//         the whole texts (no paragraph alignment); and the 10,000-character time itself, since
//         the review must grow with the text, not faster.
//
// Lines default to 1,000; MOFA_REWRITE_BENCH_LINES sets another count.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <dtl/dtl.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "bench_ratios.h"
#include "net/simple_requests.h"
#include "platform/curl_http_transport.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/ini_store.h"
#include "rewrite/base64_dash.h"
#include "rewrite/fake_translators.h"
#include "rewrite/rewrite_diff.h"
#include "rewrite/rewrite_driver.h"
#include "rewrite/translation_cache.h"
#include "text/encoding.h"

namespace {

using Clock = std::chrono::steady_clock;
// Wall milliseconds of the last cold rewrite and of the last plain loop, for the summary.
double coldRewriteMs = -1, plainLoopMs = -1;
constexpr auto kAnswerDelay = std::chrono::milliseconds(20);

int lineCount() {
  const char* v = std::getenv("MOFA_REWRITE_BENCH_LINES");
  return v ? std::max(1, std::atoi(v)) : 1000;
}

mofa::test::LocalHttpServer& server() {
  static mofa::test::LocalHttpServer s([](const mofa::test::RecordedRequest& q) {
    std::this_thread::sleep_for(kAnswerDelay);
    return mofa::test::translatorReply(q);
  });
  return s;
}

const std::string& home() {
  static const std::string dir = (std::filesystem::temp_directory_path() / "mofa-rewrite-bench").string();
  return dir;
}

const mofa::Environment& environment() {
  static mofa::CurlHttpTransport http;
  static mofa::SystemClock clock;
  static mofa::RealFileSystem files;
  static const mofa::Environment env = [] {
    std::filesystem::remove_all(home());
    std::filesystem::create_directories(home());
    mofa::IniStore ini(home() + "/mofa.ini");
    for (const char* key : {"baidu_translate_web", "google_translate_web", "iciba_translate_web"})
      (void)ini.write("endpoints", key, server().url(""));
    return mofa::makeEnvironment(http, clock, files, home());
  }();
  return env;
}

// Lines of an article, each different, of 20 to 40 Chinese characters.
const mofa::Text& article() {
  static const mofa::Text text = [] {
    const std::string words[] = {"自媒体", "文章", "编辑器", "写作", "读者", "标题",
                                 "内容",   "平台", "今天",   "我们", "分享", "一个"};
    std::mt19937 rng(7);
    std::string utf8;
    for (int i = 0; i < lineCount(); ++i) {
      utf8 += "第" + std::to_string(i) + "段：";
      const int n = 8 + static_cast<int>(rng() % 8);
      for (int k = 0; k < n; ++k) utf8 += words[rng() % 12];
      utf8 += "。\r\n";
    }
    return mofa::utf8ToGbk(utf8);
  }();
  return text;
}

void removeCache() { std::filesystem::remove(home() + "/" + std::string(mofa::kTranslationCacheFileName)); }

void BM_FreeRewriteCold(benchmark::State& state) {
  const int lines = lineCount();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removeCache();
    state.ResumeTiming();
    const auto start = Clock::now();
    mofa::FreeRewriteResult r = mofa::runFreeRewrite(environment(), mofa::FreeRewriteMode::One, article());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(r);
  }
  const double perLine = seconds / state.iterations() / lines;
  const double wait = 2 * std::chrono::duration<double>(kAnswerDelay).count();
  coldRewriteMs = seconds / state.iterations() * 1e3;
  state.counters["ms_per_line"] = perLine * 1e3;
  state.counters["ms_beyond_wait_per_line"] = (perLine - wait) * 1e3;
  state.counters["share_of_wait"] = (perLine - wait) / wait;
}

size_t keep(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// The peer: the same forms posted with one reused curl handle, answers kept raw.
void BM_PlainCurlLoopCold(benchmark::State& state) {
  const int lines = lineCount();
  // The forms the cold rewrite sends: each Chinese line to Google, its code to Baidu.
  std::vector<std::pair<std::string, std::string>> requests;
  for (const mofa::Text& line : mofa::rewriteLines(article())) {
    const std::string utf8 = mofa::gbkToUtf8(line);
    requests.push_back({server().url("/translate_a/single?client=t&tk=1.1"), "q=" + mofa::urlEncode(line, true, true)});
    requests.push_back(
        {server().url("/transapi"), "from=en&to=zh&query=" + mofa::test::encodeAsLetters(utf8) + "&source=txt"});
  }
  double seconds = 0;
  for (auto _ : state) {
    CURL* h = curl_easy_init();
    std::string answer;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    const auto start = Clock::now();
    for (const auto& [url, form] : requests) {
      answer.clear();
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());
      curl_easy_perform(h);
      benchmark::DoNotOptimize(answer);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    curl_easy_cleanup(h);
  }
  const double perLine = seconds / state.iterations() / lines;
  const double wait = 2 * std::chrono::duration<double>(kAnswerDelay).count();
  plainLoopMs = seconds / state.iterations() * 1e3;
  state.counters["ms_per_line"] = perLine * 1e3;
  state.counters["ms_beyond_wait_per_line"] = (perLine - wait) * 1e3;
}

// Between the two: the same forms through httpObjectExchange, the network layer the engines
// use, without parsing, rules or cache. Splits our overhead into the network layer's and the
// rewrite's own.
void BM_ExchangeLoopCold(benchmark::State& state) {
  const int lines = lineCount();
  std::vector<std::pair<std::string, mofa::Text>> requests;
  for (const mofa::Text& line : mofa::rewriteLines(article())) {
    requests.push_back({server().url("/translate_a/single?client=t&tk=1.1"), "q=" + mofa::urlEncode(line, true, true)});
    requests.push_back({server().url("/transapi"),
                        "from=en&to=zh&query=" + mofa::test::encodeAsLetters(mofa::gbkToUtf8(line)) + "&source=txt"});
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const auto& [url, form] : requests)
      benchmark::DoNotOptimize(mofa::httpObjectExchange(environment(), url, form));
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double perLine = seconds / state.iterations() / lines;
  const double wait = 2 * std::chrono::duration<double>(kAnswerDelay).count();
  state.counters["ms_per_line"] = perLine * 1e3;
  state.counters["ms_beyond_wait_per_line"] = (perLine - wait) * 1e3;
}

void warmCache() {
  static bool warm = false;
  if (warm) return;
  removeCache();
  mofa::runFreeRewrite(environment(), mofa::FreeRewriteMode::One, article());
  warm = true;
}

void BM_FreeRewriteWarm(benchmark::State& state) {
  warmCache();
  const size_t before = server().requests().size();
  for (auto _ : state)
    benchmark::DoNotOptimize(mofa::runFreeRewrite(environment(), mofa::FreeRewriteMode::One, article()));
  if (server().requests().size() != before) state.SkipWithError("a warm rewrite asked the server");
  state.counters["lines"] = lineCount();  // the time per line is the time shown divided by this
}

// The cache file read and searched for one section's "t", as a profile-string read does.
std::string profileRead(const std::string& path, const std::string& section) {
  const std::string file = mofa::readFileBytes(path).value_or("");
  const size_t at = file.find("[" + section + "]\r\n");
  if (at == std::string::npos) return {};
  const size_t value = file.find("t=", at);
  return value == std::string::npos ? std::string() : file.substr(value + 2, file.find("\r\n", value) - value - 2);
}

void BM_ReadPerLookupWarm(benchmark::State& state) {
  warmCache();
  const std::string path = home() + "/" + std::string(mofa::kTranslationCacheFileName);
  const mofa::TextList lines = mofa::rewriteLines(article());
  mofa::TranslationCache cache(environment());
  std::vector<std::string> english;
  for (const mofa::Text& line : lines) english.push_back(mofa::cacheKey(cache.lookup(line)));
  for (auto _ : state) {
    for (size_t i = 0; i < lines.size(); ++i) {
      benchmark::DoNotOptimize(mofa::base64DashDecode(profileRead(path, lines[i])));
      benchmark::DoNotOptimize(mofa::base64DashDecode(profileRead(path, english[i])));
    }
  }
  state.counters["lines"] = lineCount();  // the time per line is the time shown divided by this
}

// Two articles of about `characters` characters: the original, and a rewrite of it with about
// a quarter of its characters replaced, every seventh line split and every eleventh merged
// with the next.
const std::pair<mofa::Text, mofa::Text>& articlesToCompare(size_t characters) {
  static std::map<size_t, std::pair<mofa::Text, mofa::Text>> made;
  auto it = made.find(characters);
  if (it != made.end()) return it->second;
  return made[characters] = [characters] {
    const std::u16string pool =
        u"春夏秋冬天地人和山水日月风云花草树木我们你他今天明年自媒体文章编辑器写作读者平台内容标题分享一个的了是在有不"
        u"这";
    std::mt19937 rng(11);
    std::u16string original, rewritten;
    size_t chars = 0;
    int line = 0;
    while (chars < characters) {
      const int n = 150 + static_cast<int>(rng() % 150);
      std::u16string a, b;
      for (int k = 0; k < n; ++k) {
        const char16_t c = pool[rng() % pool.size()];
        a += c;
        if (rng() % 4 == 0)
          b += pool[rng() % pool.size()];  // replaced
        else if (rng() % 40 == 0) {
        }  // dropped
        else
          b += c;
        if (k == n / 2 && line % 7 == 3) b += u"\r\n";  // split
      }
      chars += a.size();
      original += a + u"\r\n";
      rewritten += b + (line % 11 == 5 ? u"" : u"\r\n");  // merged with the next
      ++line;
    }
    return std::pair{mofa::u16ToGbk(original), mofa::u16ToGbk(rewritten)};
  }();
}

void BM_CompareRewrite(benchmark::State& state) {
  const auto& [a, b] = articlesToCompare(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(mofa::compareRewrite(a, b));
  const mofa::RewriteComparison c = mofa::compareRewrite(a, b);
  state.counters["characters"] = static_cast<double>(c.originalCharacters);
  state.counters["change_share"] = c.changeShare();
}

void BM_WholeTextDtl(benchmark::State& state) {
  const auto& [a, b] = articlesToCompare(static_cast<size_t>(state.range(0)));
  const std::u16string ua = mofa::gbkToU16(a), ub = mofa::gbkToU16(b);
  for (auto _ : state) {
    dtl::Diff<char16_t, std::u16string> d(ua, ub);
    d.compose();
    benchmark::DoNotOptimize(d.getEditDistance());
  }
}

BENCHMARK(BM_FreeRewriteCold)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainCurlLoopCold)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ExchangeLoopCold)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FreeRewriteWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPerLookupWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareRewrite)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTextDtl)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int code = mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_FreeRewriteCold/iterations:1/real_time", "BM_PlainCurlLoopCold/iterations:1/real_time",
        "cold rewrite / plain curl loop (wall)", true},
       {"BM_ExchangeLoopCold/iterations:1/real_time", "BM_PlainCurlLoopCold/iterations:1/real_time",
        "exchange loop / plain curl loop (wall)", true},
       {"BM_FreeRewriteCold/iterations:1/real_time", "BM_ExchangeLoopCold/iterations:1/real_time",
        "cold rewrite / exchange loop (wall)", true},
       {"BM_FreeRewriteWarm", "BM_ReadPerLookupWarm", "warm rewrite / file read per lookup"},
       {"BM_CompareRewrite/10000", "BM_WholeTextDtl/10000", "review 10k / dtl whole text"},
       {"BM_CompareRewrite/200000", "BM_WholeTextDtl/200000", "review 200k / dtl whole text"},
       {"BM_CompareRewrite/200000", "BM_CompareRewrite/10000", "review 200k / review 10k (aim <= 25)"}});
  // The rewrite's own cost: what the cold rewrite takes beyond the plain loop, as a share of
  // the time both wait for the server (two answers a line).
  const double wait = 2 * std::chrono::duration<double, std::milli>(kAnswerDelay).count() * lineCount();
  if (coldRewriteMs > 0 && plainLoopMs > 0)
    std::printf("cold rewrite's own cost: %.2f ms a line, %.1f %% of the network wait (aim < 2 %%)\n",
                (coldRewriteMs - plainLoopMs) / lineCount(), 100.0 * (coldRewriteMs - plainLoopMs) / wait);
  return code;
}
