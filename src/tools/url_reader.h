// Plain GETs of an address for the tools: the suggestion service's reply, a video's cover
// picture, and a video file fetched piece by piece with its progress.
//
// Every request goes through env's transport with the network time-out and proxy settings,
// follows redirects and verifies certificates. None keeps state or throws; all may run on any
// thread and block their caller until the exchange is over, so the windows run them on a
// BackgroundJob.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "net/fetch_limits.h"
#include "platform/environment.h"
#include "platform/status.h"
#include "text/text.h"

namespace mofa {

// The request every read of this file starts from: a GET of url (GBK text; converted to wire
// form) with a browser's Accept and User-Agent lines, the network settings and cancel, the body
// bounded by the page limit and the whole exchange by wholeRequestTimeoutMs.
HttpRequest plainGetRequest(const Environment& env, std::string_view url, const std::atomic<bool>* cancel);

// What a GET brought back.
struct UrlAnswer {
  bool ok = false;      // a complete response arrived (whatever its status) and cancel was not set
  int status = 0;       // its status
  Bytes body;           // its body, unconverted (an error page's body included)
  std::string failure;  // when not ok: what went wrong (fetchFailureReason), UTF-8
};

// GETs url, reading at most maxBytes of the body (net/fetch_limits.h); a longer answer fails
// as too large.
UrlAnswer readUrl(const Environment& env, std::string_view url, std::size_t maxBytes,
                  const std::atomic<bool>* cancel = nullptr);

// GETs url and returns the body, unconverted, of whatever complete response arrives (an error
// page's body included); empty when no complete response arrived, the body passed maxBytes or
// cancel was set.
Bytes readUrlBytes(const Environment& env, std::string_view url, const std::atomic<bool>* cancel = nullptr,
                   std::size_t maxBytes = kPageAnswerBytes);

// How much of a download has arrived; total is -1 while the size is not known.
using DownloadProgress = std::function<void(std::int64_t received, std::int64_t total)>;

// Pieces in which downloadToFile asks for a file, so that it can report progress.
inline constexpr std::size_t kDownloadPieceBytes = 1 << 20;

// Downloads url into the file at path (native, UTF-8). Each piece is written as it arrives to a
// hidden temporary file beside path (env.files.stage), which takes the name path only once the
// whole file has arrived, so memory holds one piece at a time and a failed or cancelled
// download leaves no file and no piece of one (an existing file at path is then untouched).
// The file is asked for in byte ranges of pieceBytes; a server that ignores ranges sends it
// whole in the first answer, which is written a piece at a time as it arrives (progress then
// has no total until the end). progress (may be empty) is called on the calling thread after
// each piece.
// The download is bounded by its progress, not its total time: each piece ends only when the
// server falls silent for the time-out; the file as a whole is bounded by kVideoFileBytes.
// Fails (messages in UTF-8, as every Status) with "下载已取消" when cancel is set, with
// "视频下载失败：..." naming what went wrong otherwise, or with the file system's message when
// the file cannot be written.
Status downloadToFile(const Environment& env, std::string_view url, const std::string& path,
                      const DownloadProgress& progress, const std::atomic<bool>* cancel,
                      std::size_t pieceBytes = kDownloadPieceBytes);

}  // namespace mofa
