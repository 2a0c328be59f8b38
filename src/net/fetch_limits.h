// How much of an answer each web feature reads, and how long one request may take as a whole.
//
// A service that fails, answers oddly or never stops talking must not make the editor grow
// without limit or wait without end. Every request carries a body bound that fits what its
// answer can sensibly be, and a bound on the whole exchange derived from [network]
// timeout_seconds; a feature whose answer passes its bound reports the answer as too large and
// keeps what the writer had.
#pragma once

#include <cstddef>

#include "platform/settings.h"

namespace mofa {

inline constexpr std::size_t kMebibyte = 1024 * 1024;

// An article page, a search results page, the history page, a resolver's page: the built-in
// bound, which [network] max_page_mb may raise (never lower).
inline constexpr std::size_t kPageAnswerBytes = 8 * kMebibyte;
// A suggestion service reply: one short script line of completions.
inline constexpr std::size_t kSuggestionAnswerBytes = 256 * 1024;
// A translator's answer: one line's translation, or the API's answer for a whole document.
inline constexpr std::size_t kTranslationAnswerBytes = 2 * kMebibyte;
// A video's cover picture.
inline constexpr std::size_t kCoverImageBytes = 10 * kMebibyte;
// The update server's answer: a short settings text.
inline constexpr std::size_t kUpdateAnswerBytes = 1 * kMebibyte;
// A short video as a whole; the download asks for it piece by piece and refuses a file that
// says (or turns out) it is larger.
inline constexpr std::size_t kVideoFileBytes = 1024 * kMebibyte;

// The page bound in effect: kPageAnswerBytes, or [network] max_page_mb megabytes when larger.
std::size_t pageAnswerLimit(const Settings& settings);

// The bound on one request as a whole (connecting, the head and the body): twice
// [network] timeout_seconds. A silent server is dropped after timeout_seconds of silence; one
// that keeps trickling bytes, or sends a body that never ends, by this bound.
long wholeRequestTimeoutMs(const Settings& settings);

}  // namespace mofa
