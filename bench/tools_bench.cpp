// The tools' own work, against the plain code a reader would write for the same result:
//  - extracting a long Baijiahao article (one pass over the page) against the marker passes a
//    reader would write over std::string with a folding std::search;
//  - the keyword listing, whose duplicate test searches the text of the keywords listed so far,
//    against a hash set, at the sizes a query gives (11 requests of 10 completions) and beyond;
//  - the MD5 changer on a 64 MB video against read, two digests and an fsync'd write with
//    stdio and one-shot OpenSSL calls.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unordered_set>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/fake_http_transport.h"
#include "platform/file_system.h"
#include "text/encoding.h"
#include "tools/article_collection.h"
#include "tools/keyword_mining.h"
#include "tools/md5_changer.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A Baijiahao page with n paragraphs of the kinds its articles hold.
std::string baijiahaoPage(int n) {
  // The paragraph is written in UTF-8 and turned into GBK, so the page holds GBK bytes; each copy
  // has a plain paragraph, a classed one with strong text, and an image block ending in "/></p>",
  // the markers plainExtract strips.
  const std::string paragraph = mofa::utf8ToGbk(
      "<p><span>随着手机的普及，自媒体写作已经成为很多人的日常工作，一篇好的文章需要标题、正文和配图。</span></p>"
      "<p class=\"bjh-p\"><span><strong>小标题</strong>正文继续，Writers paste text from the web.</span></p>"
      "<div class=\"img-container\"><img src=\"https://pics.example/a.jpeg\" width=\"640\" /></p></div>");
  std::string page = "<html><body><h3>作者</h3>";
  for (int i = 0; i < n; ++i) page += paragraph;
  // The paragraphs close with "</p></div>" and no newline, so this trailer is the only
  // "</p>\n</div>" on the page and the cut in plainExtract runs from "</h3>" to here.
  return page + "</p>\n</div></body></html>";
}

// The obvious code: byte-wise search folding ASCII case, replacing at most max occurrences.
size_t foldedFind(const std::string& text, const std::string& word, size_t from) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  auto eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  // from must not exceed text.size(); no match gives npos.
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), word.begin(), word.end(), eq);
  return it == text.end() ? std::string::npos : static_cast<size_t>(it - text.begin());
}
// max-- is checked only after a match is found, so max 1 replaces the first match only, and the
// next search starts past the match in the original text, never inside a replacement.
std::string plainReplace(const std::string& text, const std::string& word, const std::string& with, int max) {
  std::string out;
  size_t from = 0;
  for (size_t p = foldedFind(text, word, 0); p != std::string::npos && max-- > 0;
       p = foldedFind(text, word, p + word.size())) {
    out.append(text, from, p - from).append(with);
    from = p + word.size();
  }
  // The tail after the last replaced match is copied unchanged.
  return out.append(text, from, std::string::npos);
}
// A missing left marker and a right marker that never follows it both give an empty string.
std::string plainBetween(const std::string& text, const std::string& left, const std::string& right) {
  size_t a = text.find(left);
  if (a == std::string::npos) return {};
  size_t b = text.find(right, a + left.size());
  return b == std::string::npos ? std::string() : text.substr(a + left.size(), b - a - left.size());
}
std::string plainExtract(const std::string& page) {
  std::string t = plainBetween(page, "</h3>", "</p>\n</div>");
  t = plainReplace(t, "<p>", "\r\n\r\n", 99);
  // Each pair is a tag start and the text ending its attributes; the start and everything up to
  // the end marker are removed. For <p class="bjh-p">, plainBetween gives "bjh-p" in its quotes,
  // so <p class="bjh-p" goes and ">" stays for the pass below.
  const std::pair<std::string, std::string> openings[] = {{"<p class=", ">"},
                                                          {"<div class=", ">"},
                                                          {"<img src=", "/></p>"},
                                                          {"<p data", "data-h"},
                                                          {"<p data-bjh-caption-id=", "><br>"},
                                                          {"h=\"", "\""},
                                                          {"data-\"", "\""}};
  for (const auto& [start, end] : openings) {
    int n = 0;
    // The folded matches are counted first, and then one removal is made per count.
    for (size_t p = foldedFind(t, start, 0); p != std::string::npos; p = foldedFind(t, start, p + start.size())) ++n;
    // Each removal copies all of t and searches again from its start.
    for (int i = 0; i < n; ++i) t = plainReplace(t, start + plainBetween(t, start, end), "", 1);
  }
  // "</p>>" comes before "</p>" so the longer marker is taken whole. Each word is replaced at most
  // 50 times: with 30 paragraphs the 60 "<span>" tags leave 10.
  for (const char* w :
       {"</p>>", "</p>", "<span>", "</strong>", "<strong>", "/>", "</div>", "<div>", "</span>", ">", "<br"})
    t = plainReplace(t, w, "", 50);
  return t;
}

void BM_ExtractBaijiahao_Mofa(benchmark::State& state) {
  // The page is built outside the loop, so only the extraction is timed.
  const std::string page = baijiahaoPage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(mofa::extractBaijiahaoText(page));
  // Bytes are reported per iteration, so throughput can be compared across the paragraph counts.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
void BM_ExtractBaijiahao_PlainString(benchmark::State& state) {
  const std::string page = baijiahaoPage(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plainExtract(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
// One pass: 2,000 and 20,000 paragraphs (about 0.8 and 8 MB of tags) show the growth is linear;
// the plain passes are measured only where they finish in reasonable time.
BENCHMARK(BM_ExtractBaijiahao_Mofa)->Arg(30)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractBaijiahao_PlainString)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);

mofa::TextList collectedKeywords(int n) {
  mofa::TextList list;
  std::mt19937 random(7);
  // Seed 7 gives the same list on every run. The numbers are drawn from 0 to n/2, so 110 keywords
  // come from 56 values and must repeat.
  for (int i = 0; i < n; ++i) list.push_back(mofa::utf8ToGbk("手机壳 ") + std::to_string(random() % (n / 2 + 1)));
  return list;
}
void BM_ListKeywords_Mofa(benchmark::State& state) {
  const mofa::TextList list = collectedKeywords(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(mofa::listKeywords(list));
}
void BM_ListKeywords_HashSet(benchmark::State& state) {
  const mofa::TextList list = collectedKeywords(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The set and the listing start empty in each iteration.
    std::unordered_set<std::string> seen;
    std::string listing;
    for (const auto& k : list)
      if (seen.insert(k).second) listing += k + "\r\n";
    benchmark::DoNotOptimize(listing);
  }
}
BENCHMARK(BM_ListKeywords_Mofa)->Arg(110)->Arg(1000);
BENCHMARK(BM_ListKeywords_HashSet)->Arg(110)->Arg(1000);

struct Md5Files {
  Md5Files() {
    // The process id in the name keeps concurrent runs from sharing the directory.
    dir = std::filesystem::temp_directory_path() / ("mofa-md5-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    original = (dir / "clip.mp4").string();
    // 64 << 20 is 67,108,864 bytes.
    std::string bytes(64 << 20, '\0');
    std::mt19937 random(3);
    for (auto& c : bytes) c = static_cast<char>(random());
    (void)mofa::writeFileAtomic(original, bytes);
  }
  ~Md5Files() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string original;
};
Md5Files& md5Files() {
  // A function-local static: the file is written when an MD5 benchmark first calls this, and
  // removed at program exit.
  static Md5Files files;
  return files;
}

void BM_ChangeMd5_Mofa(benchmark::State& state) {
  mofa::FakeHttpTransport http;
  mofa::FakeClock clock;
  mofa::RealFileSystem files;
  // The home directory lies under the benchmark directory, so the destructor removes whatever is
  // written there too.
  const mofa::Environment env = mofa::makeEnvironment(http, clock, files, (md5Files().dir / "home").string());
  for (auto _ : state) benchmark::DoNotOptimize(mofa::changeFileMd5(env, md5Files().original));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
void BM_ChangeMd5_PlainStdio(benchmark::State& state) {
  const std::string copy = (md5Files().dir / "plain_copy.mp4").string();
  // EVP_MAX_MD_SIZE fits any digest; MD5 fills 16 bytes of it.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    std::FILE* in = std::fopen(md5Files().original.c_str(), "rb");
    std::string data(64 << 20, '\0');
    // The buffer is cut to the bytes fread actually read.
    data.resize(std::fread(data.data(), 1, data.size(), in));
    std::fclose(in);
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    // The appended bytes change the content, so the second digest differs from the first.
    data += "12345678";
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), out);
    // fflush hands stdio's buffer to the kernel before fsync syncs the file.
    std::fflush(out);
    ::fsync(::fileno(out));
    std::fclose(out);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (64 << 20));
}
// Real time is reported because reading, writing and fsync wait on I/O, which CPU time would leave
// out.
BENCHMARK(BM_ChangeMd5_Mofa)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangeMd5_PlainStdio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
