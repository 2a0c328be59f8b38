// A plain-socket HTTP/1.1 server on 127.0.0.1 for the network tests. It records every
// request exactly as it arrived (request line, header lines in order, body) and answers with
// whatever bytes the test gives, or misbehaves on purpose: it can stay silent, break the
// connection in the middle of a body, or stall after the head. Keep-alive connections are
// served, and accepted connections are counted so tests can see reuse.
//
// Every thread the server starts polls its stop flag, so the destructor always returns.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mofa::test {

struct RecordedRequest {
  std::string requestLine;               // "GET /x HTTP/1.1"
  std::vector<std::string> headerLines;  // in order, without their CR LF
  std::string body;

  std::string method() const { return requestLine.substr(0, requestLine.find(' ')); }
  std::string target() const {
    size_t a = requestLine.find(' ');
    size_t b = requestLine.rfind(' ');
    return requestLine.substr(a + 1, b - a - 1);
  }
  // The value of the first header with this name (any case), or "" when there is none.
  std::string header(std::string_view name) const {
    for (const auto& line : headerLines) {
      size_t colon = line.find(':');
      if (colon == std::string::npos || colon != name.size()) continue;
      bool same = std::equal(name.begin(), name.end(), line.begin(),
                             [](char a, char b) { return std::tolower(a) == std::tolower(b); });
      if (!same) continue;
      size_t v = line.find_first_not_of(' ', colon + 1);
      return v == std::string::npos ? std::string() : line.substr(v);
    }
    return {};
  }
  bool hasHeader(std::string_view name) const {
    for (const auto& line : headerLines)
      if (line.size() > name.size() && line[name.size()] == ':' &&
          std::equal(name.begin(), name.end(), line.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return true;
    return false;
  }
  // The header lines without Host and Content-Length, which the transport adds itself.
  std::vector<std::string> callerLines() const {
    std::vector<std::string> out;
    for (const auto& line : headerLines)
      if (line.rfind("Host:", 0) != 0 && line.rfind("Content-Length:", 0) != 0) out.push_back(line);
    return out;
  }
};

// What the server does with one request.
struct Reply {
  std::string bytes;                      // sent as they are
  size_t resetAfter = std::string::npos;  // send this many bytes of `bytes`, then reset
  bool silent = false;                    // never answer (until the client gives up)
  bool stallAfter = false;                // send `bytes`, then keep the connection open, silent
  bool close = false;                     // close the connection after the answer
  // After `bytes`, keeps sending `more` again and again until the client gives up or the
  // server stops: a body that never ends (with no pause), or a trickle (with a pause).
  std::string more;
  int pauseMs = 0;  // the pause between two sends of `more`
};

// A complete response with Content-Length.
inline std::string httpResponse(int status, std::string_view reason, std::string_view headerLines,
                                std::string_view body) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  if (!headerLines.empty()) r += std::string(headerLines) + "\r\n";
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  r += body;
  return r;
}

inline Reply ok(std::string_view body, std::string_view headerLines = {}) {
  return Reply{httpResponse(200, "OK", headerLines, body)};
}

class LocalHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
  }

  ~LocalHttpServer() {
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    std::lock_guard<std::mutex> lock(threadsMutex_);
    for (auto& t : connectionThreads_)
      if (t.joinable()) t.join();
    ::close(listenFd_);
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return requests_;
  }
  RecordedRequest lastRequest() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return requests_.empty() ? RecordedRequest{} : requests_.back();
  }
  int connections() const { return connections_.load(); }

  // A port on 127.0.0.1 where nothing listens: connecting to it is refused.
  static int refusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  // Waits until fd is readable; false when the server stops first.
  bool waitReadable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 50);
      if (r > 0) return true;
    }
    return false;
  }

  void acceptLoop() {
    while (waitReadable(listenFd_)) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++connections_;
      std::lock_guard<std::mutex> lock(threadsMutex_);
      connectionThreads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty() && !stop_) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return bytes.empty();
  }

  // Keeps the connection open without answering until the client closes it or the server
  // stops.
  void holdOpen(int fd) {
    char buf[4096];
    while (waitReadable(fd))
      if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
  }

  void serve(int fd) {
    std::string buffer;
    char chunk[65536];
    for (;;) {
      size_t headEnd;
      while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(fd)) return closeFd(fd);
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return closeFd(fd);
        buffer.append(chunk, static_cast<size_t>(n));
      }
      RecordedRequest req;
      std::string head = buffer.substr(0, headEnd);
      size_t lineEnd = head.find("\r\n");
      req.requestLine = head.substr(0, lineEnd);
      size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
      while (pos < head.size()) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        req.headerLines.push_back(head.substr(pos, e - pos));
        pos = e + 2;
      }
      buffer.erase(0, headEnd + 4);
      size_t length = 0;
      std::string cl = req.header("Content-Length");
      if (!cl.empty()) length = std::stoul(cl);
      while (buffer.size() < length) {
        if (!waitReadable(fd)) return closeFd(fd);
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return closeFd(fd);
        buffer.append(chunk, static_cast<size_t>(n));
      }
      req.body = buffer.substr(0, length);
      buffer.erase(0, length);
      {
        std::lock_guard<std::mutex> lock(recordMutex_);
        requests_.push_back(req);
      }
      Reply reply = handler_(req);
      if (reply.silent) {
        holdOpen(fd);
        return closeFd(fd);
      }
      if (reply.resetAfter != std::string::npos) {
        sendAll(fd, std::string_view(reply.bytes).substr(0, reply.resetAfter));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the bytes leave first
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        return closeFd(fd);
      }
      if (!sendAll(fd, reply.bytes)) return closeFd(fd);
      if (!reply.more.empty()) {
        while (!stop_ && sendAll(fd, reply.more))
          if (reply.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
        return closeFd(fd);
      }
      if (reply.stallAfter) {
        holdOpen(fd);
        return closeFd(fd);
      }
      if (reply.close) return closeFd(fd);
    }
  }

  void closeFd(int fd) { ::close(fd); }

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread acceptThread_;
  std::mutex threadsMutex_;
  std::list<std::thread> connectionThreads_;
  mutable std::mutex recordMutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace mofa::test
