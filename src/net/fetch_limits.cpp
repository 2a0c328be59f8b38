#include "net/fetch_limits.h"

#include <algorithm>

namespace mofa {

std::size_t pageAnswerLimit(const Settings& settings) {
  // At most 1 GB, so that a slip of the finger cannot turn the bound off.
  const long long mb = std::clamp<long long>(settings.getInt("network", "max_page_mb", 0), 0, 1024);
  return std::max(kPageAnswerBytes, static_cast<std::size_t>(mb) * kMebibyte);
}

long wholeRequestTimeoutMs(const Settings& settings) { return 2L * settings.networkTimeoutSeconds() * 1000L; }

}  // namespace mofa
