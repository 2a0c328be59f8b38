// 200 sequential GETs of a 100 KB page from a local server: through httpObjectRequest (the
// transport's handle pool, header handling and the decoding of the page into text) and
// through a plain libcurl loop that reuses one handle and keeps the raw bytes. The page is
// ASCII markup, like most of an article page; a second run of httpObjectRequest fetches a
// page of Chinese UTF-8 text, which must also be converted to GBK.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <string>

#include "local_http_server.h"
#include "net/simple_requests.h"
#include "platform/curl_http_transport.h"
#include "platform/environment.h"

namespace {

// Settings come from an empty program directory: no proxy, the default time-out.
const mofa::Environment& environment() {
  static mofa::CurlHttpTransport http;
  static mofa::SystemClock clock;
  static mofa::RealFileSystem files;
  static const mofa::Environment env =
      mofa::makeEnvironment(http, clock, files, (std::filesystem::temp_directory_path() / "mofa-net-bench").string());
  return env;
}

constexpr int kRequests = 200;
constexpr size_t kPageSize = 100 * 1024;

std::string asciiPage() {
  std::string page;
  while (page.size() < kPageSize)
    page += "<p class=\"para\">The quick brown fox jumps over the lazy dog, 0123456789.</p>\n";
  page.resize(kPageSize);
  return page;
}

std::string chinesePage() {
  std::string page;
  while (page.size() < kPageSize - 64) page += "墨筏自媒体文章编辑器，一段用来测量的中文正文。\n";
  return page;
}

mofa::test::LocalHttpServer& server() {
  static mofa::test::LocalHttpServer s([](const mofa::test::RecordedRequest& q) {
    static const std::string ascii = asciiPage(), chinese = chinesePage();
    const std::string& body = q.target() == "/zh" ? chinese : ascii;
    return mofa::test::ok(body, "Content-Type: text/html; charset=utf-8");
  });
  return s;
}

void BM_HttpObjectRequest(benchmark::State& state) {
  const std::string url = server().url(state.range(0) ? "/zh" : "/page");
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      mofa::Text page = mofa::httpObjectRequest(environment(), url);
      bytes += page.size();
      benchmark::DoNotOptimize(page);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["per_request_us"] = benchmark::Counter(static_cast<double>(state.iterations() * kRequests),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HttpObjectRequest)->Arg(0)->ArgName("chinese")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HttpObjectRequest)->Arg(1)->ArgName("chinese")->Unit(benchmark::kMillisecond)->UseRealTime();

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_CurlReusedHandle(benchmark::State& state) {
  const std::string url = server().url("/page");
  CURL* h = curl_easy_init();
  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
  size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      body.clear();
      curl_easy_perform(h);
      bytes += body.size();
      benchmark::DoNotOptimize(body);
    }
  }
  curl_easy_cleanup(h);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["per_request_us"] = benchmark::Counter(static_cast<double>(state.iterations() * kRequests),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CurlReusedHandle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
