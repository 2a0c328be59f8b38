// A web search service on 127.0.0.1 for the originality check's tests: it answers
// "/s?wd=QUERY" with a results page in the shape the check reads (the results section between
// its two markers, "更多关于" links outside it), records every query it was asked, and can
// fail chosen queries, answer with a page the check cannot read, or hold every answer until
// the test lets it go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "local_http_server.h"
#include "text/encoding.h"

namespace mofa::test {

// "%E4%B8%AD" back to its bytes.
inline std::string percentDecoded(std::string_view s) {
  auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A results page: the section between the markers holds `results`, and `moreAbout` "更多关于"
// links follow it, outside the section. All texts UTF-8.
inline std::string searchPage(std::string_view results, int moreAbout = 1) {
  std::string page = "<html><head><title>百度搜索</title></head><body><div id=\"wrapper\">";
  page += "<div id=\"content_left\">";
  page += results;
  page += "</div><div id=\"rs\"><div class=\"tt\">相关搜索</div>";
  for (int i = 0; i < moreAbout; ++i) page += "<a href=\"/s?wd=x\">更多关于x的问题</a>";
  page += "</div></body></html>";
  return page;
}

class OriginalitySearchServer {
 public:
  // Every query is answered with searchPage(results, moreAbout) unless the test says otherwise.
  explicit OriginalitySearchServer(std::string results = {}, int moreAbout = 1)
      : results_(std::move(results)),
        moreAbout_(moreAbout),
        server_([this](const RecordedRequest& r) { return answer(r); }) {}
  ~OriginalitySearchServer() { release(); }

  // "http://127.0.0.1:PORT", the value of [endpoints] baidu_search.
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

  // The query (UTF-8) gets this reply instead of the results page.
  void answerWith(const std::string& queryUtf8, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    special_[queryUtf8] = std::move(reply);
  }
  // Answers wait until release().
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held_ = false;
    }
    changed_.notify_all();
  }

  // The queries asked so far, decoded to UTF-8, in order.
  std::vector<std::string> queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
  }
  // The request targets exactly as they arrived.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.target());
    return out;
  }
  // When each request arrived.
  std::vector<std::chrono::steady_clock::time_point> arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
  }
  // Waits until n requests have arrived; false after the time-out.
  bool waitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return queries_.size() >= n; });
  }

 private:
  Reply answer(const RecordedRequest& r) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::string target = r.target();
    const std::string prefix = "/s?wd=";
    std::string query = target.rfind(prefix, 0) == 0 ? percentDecoded(target.substr(prefix.size())) : std::string();
    queries_.push_back(query);
    arrivals_.push_back(std::chrono::steady_clock::now());
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    auto it = special_.find(query);
    if (it != special_.end()) return it->second;
    return ok(searchPage(results_, moreAbout_), "Content-Type: text/html; charset=utf-8");
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string results_;
  int moreAbout_;
  bool held_ = false;
  std::map<std::string, Reply> special_;
  std::vector<std::string> queries_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  LocalHttpServer server_;  // last: its threads stop before the state they use goes
};

}  // namespace mofa::test
