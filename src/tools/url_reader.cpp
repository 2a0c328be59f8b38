#include "tools/url_reader.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include "net/http_support.h"

namespace mofa {
namespace {

constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko)";

Status failed(std::string_view why) { return Status::failure("视频下载失败：" + std::string(why)); }

// What to do after a download failed, said after every failure the writer can act on.
constexpr std::string_view kRetryAdvice = "。请检查网络连接后重新下载，或重新解析链接。";

Status failedExchange(const HttpResponse& r) {
  if (r.tooLarge) return failed("视频文件超过 " + std::to_string(kVideoFileBytes / kMebibyte) + " MB，已停止下载");
  if (r.failure == HttpFailure::InvalidRequest || r.failure == HttpFailure::InvalidHeader)
    return failed("视频地址无效。请重新解析链接。");
  return failed(fetchFailureReason(r) + std::string(kRetryAdvice));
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
  r.totalTimeoutMs = wholeRequestTimeoutMs(env.settings());
  r.maxBodyBytes = pageAnswerLimit(env.settings());
  r.proxy = env.settings().proxy();
  r.followRedirects = true;
  r.cancel = cancel;
  return r;
}

UrlAnswer readUrl(const Environment& env, std::string_view url, std::size_t maxBytes, const std::atomic<bool>* cancel) {
  HttpRequest request = plainGetRequest(env, url, cancel);
  request.maxBodyBytes = maxBytes;
  HttpResponse response = env.http.perform(request);
  UrlAnswer answer;
  if (cancel && cancel->load()) return answer;
  answer.ok = response.ok();
  answer.status = response.status;
  if (answer.ok)
    answer.body = std::move(response.body);
  else
    answer.failure = fetchFailureReason(response);
  return answer;
}

Bytes readUrlBytes(const Environment& env, std::string_view url, const std::atomic<bool>* cancel,
                   std::size_t maxBytes) {
  return std::move(readUrl(env, url, maxBytes, cancel).body);
}

Status downloadToFile(const Environment& env, std::string_view url, const std::string& path,
                      const DownloadProgress& progress, const std::atomic<bool>* cancel, std::size_t pieceBytes) {
  auto cancelled = [&] { return cancel && cancel->load(); };
  const Status kCancelled = Status::failure("下载已取消");
  if (pieceBytes == 0) pieceBytes = kDownloadPieceBytes;
  // Each piece goes to disk as it arrives, so memory holds one piece at a time; a folder that
  // cannot be written is reported before anything is fetched. Every return before the commit
  // discards the file.
  Status cannotWrite;
  std::unique_ptr<StagedFile> file = env.files.stage(path, cannotWrite);
  if (!file) return cannotWrite;
  std::size_t received = 0;
  std::int64_t total = -1;
  for (;;) {
    if (cancelled()) return kCancelled;
    const auto from = static_cast<std::int64_t>(received);
    HttpRequest request = plainGetRequest(env, url, cancel);
    // Bounded by progress (the silence time-out) and by the room left for the file.
    request.totalTimeoutMs = 0;
    request.maxBodyBytes = kVideoFileBytes - std::min(received, kVideoFileBytes - 1);
    request.headers += "\r\nRange: bytes=" + std::to_string(from) + "-" +
                       std::to_string(from + static_cast<std::int64_t>(pieceBytes) - 1);
    // The answer is taken as it comes: a piece asked for waits in `piece` until its range is
    // checked; a server that ignores ranges sends the whole file, which goes to disk a piece at
    // a time rather than filling memory. Any other answer's body (an error page) is dropped.
    std::string piece;
    std::size_t wholeFile = 0;  // bytes of a whole-file answer written so far
    bool whole = false;
    Status written;
    bool overlong = false;  // a piece longer than asked for
    request.bodySink = [&](int status, std::string_view bytes) {
      if (status == 206) {
        overlong = piece.size() + bytes.size() > pieceBytes;
        if (!overlong) piece.append(bytes);
        return !overlong;
      }
      if (status != 200) return true;
      if (!whole) {
        // The whole file replaces any pieces written before.
        whole = true;
        if (received > 0 && !(file = env.files.stage(path, cannotWrite))) {
          written = cannotWrite;
          return false;
        }
      }
      piece.append(bytes);
      if (piece.size() < pieceBytes) return true;
      written = file->append(piece);
      wholeFile += piece.size();
      piece.clear();
      if (written.ok() && progress) progress(static_cast<std::int64_t>(wholeFile), -1);
      return written.ok();
    };
    HttpResponse response = env.http.perform(request);
    if (cancelled() || response.cancelled) return kCancelled;
    if (!written.ok()) return written;
    if (overlong) return failed("服务器返回的数据不完整");
    if (!response.ok()) return failedExchange(response);

    if (response.status == 200) {
      if (!piece.empty())
        if (Status s = file->append(piece); !s) return s;
      received = wholeFile + piece.size();
      total = static_cast<std::int64_t>(received);
      if (progress) progress(total, total);
      break;
    }
    if (response.status == 416 && from > 0 && total < 0) break;  // asked past the end of a file of unknown size
    if (response.status != 206)
      return failed(httpStatusReason(response.status) + "。视频地址可能已失效，请重新解析链接后再下载。");

    std::int64_t first = 0, last = 0, size = 0;
    if (!parseContentRange(responseHeaderValue(response.rawHeaders, "Content-Range"), first, last, size) ||
        first != from || static_cast<std::int64_t>(piece.size()) != last - first + 1)
      return failed("服务器返回的数据不完整");
    if (size >= 0 && total >= 0 && size != total) return failed("文件在下载中途发生了变化，请重新下载");
    if (size > static_cast<std::int64_t>(kVideoFileBytes))
      return failed("视频文件超过 " + std::to_string(kVideoFileBytes / kMebibyte) + " MB，已停止下载");
    total = size;
    if (Status s = file->append(piece); !s) return s;
    received += piece.size();
    if (progress) progress(static_cast<std::int64_t>(received), total);
    if (total >= 0 ? static_cast<std::int64_t>(received) >= total : piece.size() < pieceBytes) break;
  }
  if (received == 0) return failed("没有收到任何数据");
  if (cancelled()) return kCancelled;
  return file->commit();
}

}  // namespace mofa
