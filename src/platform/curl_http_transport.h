// The HttpTransport of the editor, over libcurl.
//
// Requests are HTTP/1.1 (the status line always carries its reason phrase, which the page
// fetch hands to its callers). Idle curl handles are kept in a small pool, so repeated
// requests to the same host reuse the open connection (and TLS session) instead of
// connecting again. libcurl's cookie engine is never switched on: cookies travel only in the
// header lines the caller writes. Proxy variables in the environment are ignored; the
// settings say which proxy to use.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http_transport.h"

namespace mofa {

class CurlHttpTransport : public HttpTransport {
 public:
  struct Options {
    // PEM file of the certificates to trust instead of the system's (tests trust their own
    // self-signed certificate this way). Empty: the system's trusted certificates.
    std::string caFile;
    // Idle handles (and so open connections) kept for reuse.
    std::size_t pooledHandles = 4;
  };

  CurlHttpTransport();
  explicit CurlHttpTransport(Options options);
  ~CurlHttpTransport() override;
  CurlHttpTransport(const CurlHttpTransport&) = delete;
  CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

  // See HttpTransport::perform. Thread-safe.
  HttpResponse perform(const HttpRequest& request) override;

 private:
  void* acquireHandle();
  void releaseHandle(void* handle);

  Options options_;
  std::mutex mutex_;
  std::vector<void*> idle_;
};

}  // namespace mofa
