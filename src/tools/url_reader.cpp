#include "tools/url_reader.h"

#include <charconv>

#include "net/http_support.h"

namespace mofa {
namespace {

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)";

Status failed(std::string_view why) { return Status::failure("视频下载失败：" + std::string(why)); }

Status failedExchange(const HttpResponse& r) {
  if (r.timedOut) return failed("连接超时");
  switch (r.failure) {
    case HttpFailure::InvalidRequest:
    case HttpFailure::InvalidHeader:
      return failed("视频地址无效");
    case HttpFailure::SendFailed:
      return failed("无法连接服务器");
    case HttpFailure::NoResponse:
      return failed("服务器未响应");
    case HttpFailure::BodyIncomplete:
      return failed("数据接收不完整");
    case HttpFailure::None:
      break;
  }
  return failed("网络错误");
}

bool parseNumber(std::string_view s, std::int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= 0;
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*", then -1).
bool parseContentRange(std::string_view v, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
  if (v.substr(0, 6) != "bytes ") return false;
  v.remove_prefix(6);
  size_t dash = v.find('-'), slash = v.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
  if (!parseNumber(v.substr(0, dash), first) || !parseNumber(v.substr(dash + 1, slash - dash - 1), last)) return false;
  std::string_view t = v.substr(slash + 1);
  if (t == "*") {
    total = -1;
  } else if (!parseNumber(t, total)) {
    return false;
  }
  return last >= first;
}

}  // namespace

HttpRequest plainGetRequest(const Environment& env, std::string_view url, const std::atomic<bool>* cancel) {
  HttpRequest r;
  r.url = wireUrl(url);
  r.headers = "Accept: */*\r\nUser-Agent: " + std::string(kUserAgent);
  r.connectTimeoutMs = r.receiveTimeoutMs = defaultTimeoutMs(env.settings());
  r.proxy = env.settings().proxy();
  r.followRedirects = true;
  r.cancel = cancel;
  return r;
}

Bytes readUrlBytes(const Environment& env, std::string_view url, const std::atomic<bool>* cancel) {
  HttpResponse response = env.http.perform(plainGetRequest(env, url, cancel));
  if (!response.ok() || (cancel && cancel->load())) return {};
  return std::move(response.body);
}

Status downloadToFile(const Environment& env, std::string_view url, const std::string& path,
                      const DownloadProgress& progress, const std::atomic<bool>* cancel, std::size_t pieceBytes) {
  auto cancelled = [&] { return cancel && cancel->load(); };
  const Status kCancelled = Status::failure("下载已取消");
  if (pieceBytes == 0) pieceBytes = kDownloadPieceBytes;
  std::string data;
  std::int64_t total = -1;
  for (;;) {
    if (cancelled()) return kCancelled;
    const auto from = static_cast<std::int64_t>(data.size());
    HttpRequest request = plainGetRequest(env, url, cancel);
    request.headers += "\r\nRange: bytes=" + std::to_string(from) + "-" +
                       std::to_string(from + static_cast<std::int64_t>(pieceBytes) - 1);
    HttpResponse response = env.http.perform(request);
    if (cancelled() || response.cancelled) return kCancelled;
    if (!response.ok()) return failedExchange(response);

    if (response.status == 200) {
      // The server ignores ranges and sends the whole file in one answer.
      data = std::move(response.body);
      total = static_cast<std::int64_t>(data.size());
      if (progress) progress(total, total);
      break;
    }
    if (response.status == 416 && from > 0 && total < 0) break;  // asked past the end of a file of unknown size
    if (response.status != 206) return failed("服务器返回 " + std::to_string(response.status));

    std::int64_t first = 0, last = 0, size = 0;
    if (!parseContentRange(responseHeaderValue(response.rawHeaders, "Content-Range"), first, last, size) ||
        first != from || static_cast<std::int64_t>(response.body.size()) != last - first + 1)
      return failed("服务器返回的数据不完整");
    if (size >= 0 && total >= 0 && size != total) return failed("文件在下载中途发生了变化");
    total = size;
    data += response.body;
    if (progress) progress(static_cast<std::int64_t>(data.size()), total);
    if (total >= 0 ? static_cast<std::int64_t>(data.size()) >= total : response.body.size() < pieceBytes) break;
  }
  if (data.empty()) return failed("没有收到任何数据");
  if (cancelled()) return kCancelled;
  return env.files.writeAtomic(path, data);
}

}  // namespace mofa
