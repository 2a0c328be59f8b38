/*
 * Maps numbered choices and enum values onto the eight request method names.
 */
#include "net/http_method.h"

namespace mofa {
namespace {

// Indexed by HttpMethod's value, so this order must match the enum's.
constexpr std::string_view kMethodNames[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
constexpr int kMethodCount = static_cast<int>(sizeof(kMethodNames) / sizeof(kMethodNames[0]));

}  // namespace

HttpMethod httpMethodFromIndex(int index) {
  return (index < 0 || index >= kMethodCount) ? HttpMethod::Get : static_cast<HttpMethod>(index);
}

std::string_view httpMethodName(HttpMethod method) { return kMethodNames[static_cast<int>(method)]; }

}  // namespace mofa
