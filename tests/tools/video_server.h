// A link-resolving service and the media host behind it, on 127.0.0.1: "/dou.php?url=..."
// answers with the resolver_answer fixture (its media addresses pointed at this server),
// "/cover/c123.jpg" with the cover bytes and "/video/v123.mp4" with the video, in the byte
// ranges asked for. The video can be made to misbehave from a given range on.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "local_http_server.h"
#include "platform/file_system.h"

namespace mofa::test {

class VideoServer {
 public:
  enum class Trouble { None, IgnoreRanges, StallFromSecondPiece, ResetInSecondPiece, NotFound };

  explicit VideoServer(std::string answerTemplate)
      : answerTemplate_(std::move(answerTemplate)), server_([this](const RecordedRequest& r) { return answer(r); }) {}

  // Without a trailing "/": what the video_resolver setting names.
  std::string base() const {
    const std::string url = server_.url("/");
    return url.substr(0, url.size() - 1);
  }
  void setVideo(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    video_ = std::move(bytes);
  }
  void setCover(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    cover_ = std::move(bytes);
  }
  void setAnswer(std::string answerTemplate) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerTemplate_ = std::move(answerTemplate);
  }
  void setTrouble(Trouble t) { trouble_ = t; }
  const LocalHttpServer& server() const { return server_; }
  // Requests for the video so far.
  int videoRequests() const {
    int n = 0;
    for (const auto& r : server_.requests()) n += r.target().rfind("/video/", 0) == 0;
    return n;
  }

 private:
  Reply answer(const RecordedRequest& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string target = r.target();
    if (target.rfind("/dou.php?url=", 0) == 0) {
      std::string page = answerTemplate_;
      for (size_t at; (at = page.find("http://media.example")) != std::string::npos;) page.replace(at, 20, base());
      return ok(page, "Content-Type: text/html; charset=utf-8");
    }
    if (target.rfind("/cover/", 0) == 0) return ok(cover_, "Content-Type: image/png");
    if (target.rfind("/video/", 0) != 0) return Reply{httpResponse(404, "Not Found", "", "")};

    if (trouble_ == Trouble::NotFound) return Reply{httpResponse(404, "Not Found", "", "gone")};
    const std::string range = r.header("Range");
    if (trouble_ == Trouble::IgnoreRanges || range.rfind("bytes=", 0) != 0)
      return ok(video_, "Content-Type: video/mp4");
    const size_t dash = range.find('-');
    const size_t first = std::stoul(range.substr(6, dash - 6));
    size_t last = std::stoul(range.substr(dash + 1));
    if (first >= video_.size()) return Reply{httpResponse(416, "Range Not Satisfiable", "", "")};
    if (last >= video_.size()) last = video_.size() - 1;
    const std::string piece = video_.substr(first, last - first + 1);
    Reply reply{httpResponse(206, "Partial Content",
                             "Content-Type: video/mp4\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                                 std::to_string(last) + "/" + std::to_string(video_.size()),
                             piece)};
    if (first > 0 && trouble_ == Trouble::StallFromSecondPiece) reply.silent = true;
    if (first > 0 && trouble_ == Trouble::ResetInSecondPiece) reply.resetAfter = reply.bytes.size() - piece.size() / 2;
    return reply;
  }

  std::mutex mutex_;
  std::string answerTemplate_;
  std::string video_, cover_;
  std::atomic<Trouble> trouble_{Trouble::None};
  LocalHttpServer server_;  // last: its threads stop before the members they use go
};

}  // namespace mofa::test
