// The free rewrite of a 1,000-line article against a local server that answers as the web
// translators do, each answer after 20 ms, and the review of a rewrite.
//
//   cold: no cache, every line fetched (two requests a line). Peer: a plain libcurl loop that
//         posts the same 2,000 forms to the same server and keeps the raw answers; between
//         them, the same forms through httpObjectExchange. The three are measured in turns,
//         part by part (coldTimes). The counters give the cost per line beyond the 40 ms a
//         line waits for the network, and the time spent outside the requests.
//   own work: the cold rewrite with every answer given at once from memory, against the same
//         forms sent through httpObjectExchange to the same memory: the rewrite's own work per
//         line, with no network and no server to blur it.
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
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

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
// The translator's answer time; MOFA_REWRITE_BENCH_DELAY_MS sets another (0 leaves only the
// work of both sides, which shows the rewrite's own cost without the wait around it).
const std::chrono::milliseconds kAnswerDelay = [] {
  const char* v = std::getenv("MOFA_REWRITE_BENCH_DELAY_MS");
  return std::chrono::milliseconds(v ? std::max(0, std::atoi(v)) : 20);
}();

int lineCount() {
  const char* v = std::getenv("MOFA_REWRITE_BENCH_LINES");
  return v ? std::max(1, std::atoi(v)) : 1000;
}

mofa::test::LocalHttpServer& server() {
  static mofa::test::LocalHttpServer s([](const mofa::test::RecordedRequest& q) {
    if (kAnswerDelay.count() > 0) std::this_thread::sleep_for(kAnswerDelay);
    return mofa::test::translatorReply(q);
  });
  return s;
}

const std::string& home() {
  static const std::string dir = (std::filesystem::temp_directory_path() / "mofa-rewrite-bench").string();
  return dir;
}

// The transport with a clock on it: the time spent inside requests, so a row can tell its own
// work between requests from the requests themselves.
class TimedTransport : public mofa::HttpTransport {
 public:
  mofa::HttpResponse perform(const mofa::HttpRequest& request) override {
    const auto start = Clock::now();
    mofa::HttpResponse r = curl_.perform(request);
    inside_ += std::chrono::duration<double>(Clock::now() - start).count();
    return r;
  }
  // Seconds spent in perform since the last call.
  double takeSecondsInside() { return std::exchange(inside_, 0.0); }

 private:
  mofa::CurlHttpTransport curl_;
  double inside_ = 0;
};

TimedTransport& transport() {
  static TimedTransport t;
  return t;
}

const mofa::Environment& environment() {
  static TimedTransport& http = transport();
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

size_t keep(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// Wall seconds of the three cold rows, measured together: the article is taken in ten parts,
// and each part is rewritten, then its forms sent by the plain loop and by the exchange loop,
// in an order that turns with every part. A machine whose load changes during the minutes
// this takes then weighs on all three alike, which rows run one after the other cannot
// promise (a load change of a few per cent was as large as the difference measured).
struct ColdTimes {
  double rewrite = 0, plain = 0, exchange = 0;
  double rewriteOutside = 0, exchangeOutside = 0;  // of which outside the transport
  double rewriteCpu = 0;                           // the rewriting thread's CPU
};

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const ColdTimes& coldTimes() {
  static const ColdTimes times = [] {
    ColdTimes t;
    const mofa::Environment& env = environment();
    const mofa::TextList lines = mofa::rewriteLines(article());
    const size_t parts = std::min<size_t>(10, lines.size());
    // The plain loop: one reused curl handle, answers kept raw.
    CURL* h = curl_easy_init();
    std::string answer;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    for (size_t part = 0; part < parts; ++part) {
      const size_t from = lines.size() * part / parts, to = lines.size() * (part + 1) / parts;
      mofa::Text text;
      // The forms the cold rewrite sends: each Chinese line to Google, its code to Baidu.
      std::vector<std::pair<std::string, std::string>> requests;
      for (size_t i = from; i < to; ++i) {
        text += lines[i] + "\r\n";
        requests.push_back(
            {server().url("/translate_a/single?client=t&tk=1.1"), "q=" + mofa::urlEncode(lines[i], true, true)});
        requests.push_back(
            {server().url("/transapi"),
             "from=en&to=zh&query=" + mofa::test::encodeAsLetters(mofa::gbkToUtf8(lines[i])) + "&source=txt"});
      }
      auto rewrite = [&] {
        removeCache();  // each part is rewritten cold, as an article of its own
        transport().takeSecondsInside();
        const double cpu = threadCpuSeconds();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(mofa::runFreeRewrite(env, mofa::FreeRewriteMode::One, text));
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        t.rewriteCpu += threadCpuSeconds() - cpu;
        t.rewrite += s;
        t.rewriteOutside += s - transport().takeSecondsInside();
      };
      auto plain = [&] {
        const auto start = Clock::now();
        for (const auto& [url, form] : requests) {
          answer.clear();
          curl_easy_setopt(h, CURLOPT_URL, url.c_str());
          curl_easy_setopt(h, CURLOPT_POSTFIELDS, form.c_str());
          curl_easy_perform(h);
          benchmark::DoNotOptimize(answer);
        }
        t.plain += std::chrono::duration<double>(Clock::now() - start).count();
      };
      auto exchange = [&] {
        transport().takeSecondsInside();
        const auto start = Clock::now();
        for (const auto& [url, form] : requests) benchmark::DoNotOptimize(mofa::httpObjectExchange(env, url, form));
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        t.exchange += s;
        t.exchangeOutside += s - transport().takeSecondsInside();
      };
      const std::function<void()> rows[] = {rewrite, plain, exchange};
      for (size_t k = 0; k < 3; ++k) rows[(part + k) % 3]();
    }
    curl_easy_cleanup(h);
    return t;
  }();
  return times;
}

double perLineMs(double seconds) { return seconds / lineCount() * 1e3; }
double waitPerLineMs() { return 2 * std::chrono::duration<double, std::milli>(kAnswerDelay).count(); }

// The rows report the times measured together (manual time); their CPU column means nothing.
void BM_FreeRewriteCold(benchmark::State& state) {
  const ColdTimes& t = coldTimes();
  for (auto _ : state) state.SetIterationTime(t.rewrite);
  coldRewriteMs = t.rewrite * 1e3;
  state.counters["ms_per_line"] = perLineMs(t.rewrite);
  state.counters["ms_beyond_wait_per_line"] = perLineMs(t.rewrite) - waitPerLineMs();
  state.counters["ms_outside_requests_per_line"] = perLineMs(t.rewriteOutside);
  state.counters["cpu_ms_per_line"] = perLineMs(t.rewriteCpu);
}

// The peer: the same forms posted with one reused curl handle, answers kept raw.
void BM_PlainCurlLoopCold(benchmark::State& state) {
  const ColdTimes& t = coldTimes();
  for (auto _ : state) state.SetIterationTime(t.plain);
  plainLoopMs = t.plain * 1e3;
  state.counters["ms_per_line"] = perLineMs(t.plain);
  state.counters["ms_beyond_wait_per_line"] = perLineMs(t.plain) - waitPerLineMs();
}

// Between the two: the same forms through httpObjectExchange, the network layer the engines
// use, without parsing, rules or cache. Splits our overhead into the network layer's and the
// rewrite's own.
void BM_ExchangeLoopCold(benchmark::State& state) {
  const ColdTimes& t = coldTimes();
  for (auto _ : state) state.SetIterationTime(t.exchange);
  state.counters["ms_per_line"] = perLineMs(t.exchange);
  state.counters["ms_beyond_wait_per_line"] = perLineMs(t.exchange) - waitPerLineMs();
  state.counters["ms_outside_requests_per_line"] = perLineMs(t.exchangeOutside);
}

// A transport that answers at once from memory what the translator server answered: the
// cold rewrite's own work without the network, and the same requests sent by the exchange
// loop as its peer. Answers are recorded from the server on first sight.
class AnswerMemory : public mofa::HttpTransport {
 public:
  mofa::HttpResponse perform(const mofa::HttpRequest& request) override {
    const std::string key = request.url + "\n" + request.body;
    auto it = answers_.find(key);
    if (it == answers_.end()) it = answers_.emplace(key, transport().perform(request)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, mofa::HttpResponse> answers_;
};

const mofa::Environment& memoryEnvironment() {
  static AnswerMemory http;
  static mofa::SystemClock clock;
  static mofa::RealFileSystem files;
  static const mofa::Environment env = [] {
    environment();  // its settings file, which this environment shares
    return mofa::makeEnvironment(http, clock, files, home());
  }();
  return env;
}

// The forms a cold rewrite of the article sends, as the rewrite itself sent them.
const std::vector<std::pair<std::string, mofa::Text>>& rewriteForms() {
  static const std::vector<std::pair<std::string, mofa::Text>> forms = [] {
    class Recorder : public mofa::HttpTransport {
     public:
      mofa::HttpResponse perform(const mofa::HttpRequest& request) override {
        sent.push_back({request.url, mofa::utf8ToGbk(request.body)});
        return transport().perform(request);
      }
      std::vector<std::pair<std::string, mofa::Text>> sent;
    } recorder;
    mofa::SystemClock clock;
    mofa::RealFileSystem files;
    environment();
    const mofa::Environment env = mofa::makeEnvironment(recorder, clock, files, home());
    removeCache();
    mofa::runFreeRewrite(env, mofa::FreeRewriteMode::One, article());
    return recorder.sent;
  }();
  return forms;
}

void BM_FreeRewriteOwnWork(benchmark::State& state) {
  rewriteForms();
  removeCache();
  mofa::runFreeRewrite(memoryEnvironment(), mofa::FreeRewriteMode::One, article());  // fills the memory
  for (auto _ : state) {
    state.PauseTiming();
    removeCache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(mofa::runFreeRewrite(memoryEnvironment(), mofa::FreeRewriteMode::One, article()));
  }
  state.counters["lines"] = lineCount();
}

void BM_ExchangeOwnWork(benchmark::State& state) {
  for (const auto& [url, form] : rewriteForms()) mofa::httpObjectExchange(memoryEnvironment(), url, form);
  for (auto _ : state)
    for (const auto& [url, form] : rewriteForms())
      benchmark::DoNotOptimize(mofa::httpObjectExchange(memoryEnvironment(), url, form));
  state.counters["lines"] = lineCount();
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

BENCHMARK(BM_FreeRewriteCold)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_PlainCurlLoopCold)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_ExchangeLoopCold)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();
BENCHMARK(BM_FreeRewriteOwnWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExchangeOwnWork)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRewriteWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPerLookupWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareRewrite)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTextDtl)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int code = mofa::bench::runWithRatios(
      argc, argv,
      {{"BM_FreeRewriteCold/iterations:1/manual_time", "BM_PlainCurlLoopCold/iterations:1/manual_time",
        "cold rewrite / plain curl loop (wall)", true},
       {"BM_ExchangeLoopCold/iterations:1/manual_time", "BM_PlainCurlLoopCold/iterations:1/manual_time",
        "exchange loop / plain curl loop (wall)", true},
       {"BM_FreeRewriteCold/iterations:1/manual_time", "BM_ExchangeLoopCold/iterations:1/manual_time",
        "cold rewrite / exchange loop (wall)", true},
       {"BM_FreeRewriteOwnWork", "BM_ExchangeOwnWork", "cold rewrite / exchange loop, answers from memory"},
       {"BM_FreeRewriteWarm", "BM_ReadPerLookupWarm", "warm rewrite / file read per lookup"},
       {"BM_CompareRewrite/10000", "BM_WholeTextDtl/10000", "review 10k / dtl whole text"},
       {"BM_CompareRewrite/200000", "BM_WholeTextDtl/200000", "review 200k / dtl whole text"},
       {"BM_CompareRewrite/200000", "BM_CompareRewrite/10000", "review 200k / review 10k (aim <= 25)"}});
  // The rewrite's own cost: what the cold rewrite takes beyond the plain loop, as a share of
  // the time both wait for the server (two answers a line).
  const double wait = 2 * std::chrono::duration<double, std::milli>(kAnswerDelay).count() * lineCount();
  if (coldRewriteMs > 0 && plainLoopMs > 0 && wait > 0)
    std::printf("cold rewrite's own cost: %.2f ms a line, %.1f %% of the network wait (aim < 2 %%)\n",
                (coldRewriteMs - plainLoopMs) / lineCount(), 100.0 * (coldRewriteMs - plainLoopMs) / wait);
  return code;
}
