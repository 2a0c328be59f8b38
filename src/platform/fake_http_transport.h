// An HttpTransport for unit tests of the web features: it records every request and answers
// from a handler (or a queue of canned responses), so a test can check what a feature sends
// and make the "server" fail in any way a real one can. It never touches the network.
//
// Thread-safe; a test hands it to the code under test inside an Environment.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/http_transport.h"

namespace mofa {

class FakeHttpTransport : public HttpTransport {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // A complete response with this status, header lines (CR LF separated, without the status
  // line) and body.
  static HttpResponse response(int status, std::string reason, std::string headerLines, std::string body) {
    HttpResponse r;
    r.status = status;
    r.rawHeaders = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    if (!headerLines.empty()) r.rawHeaders += headerLines + "\r\n";
    r.rawHeaders += "\r\n";
    r.body = std::move(body);
    return r;
  }
  // A failed exchange.
  static HttpResponse failure(HttpFailure f, bool timedOut = false) {
    HttpResponse r;
    r.failure = f;
    r.timedOut = timedOut;
    return r;
  }

  // Every request is answered by handler.
  void setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  // Responses given out in order, before the handler is asked; when both are used up the
  // answer is a SendFailed failure.
  void enqueue(HttpResponse r) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(r));
  }

  std::vector<HttpRequest> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  HttpResponse perform(const HttpRequest& request) override {
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      HttpRequest copy = request;
      copy.cancel = nullptr;
      copy.bodySink = nullptr;
      requests_.push_back(std::move(copy));
      if (!queue_.empty()) {
        HttpResponse r = std::move(queue_.front());
        queue_.pop_front();
        return delivered(request, std::move(r));
      }
      handler = handler_;
    }
    if (handler) return delivered(request, handler(request));
    return failure(HttpFailure::SendFailed);
  }

 private:
  // A body the request asked to receive piece by piece goes to its sink, as one piece.
  static HttpResponse delivered(const HttpRequest& request, HttpResponse r) {
    if (!request.bodySink || r.status == 0 || r.body.empty()) return r;
    const bool taken = request.bodySink(r.status, r.body);
    r.body.clear();
    if (!taken) r.failure = HttpFailure::BodyIncomplete;
    return r;
  }

  mutable std::mutex mutex_;
  Handler handler_;
  std::deque<HttpResponse> queue_;
  std::vector<HttpRequest> requests_;
};

}  // namespace mofa
