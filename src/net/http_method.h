// The request methods the editor's requests send, in the order the page fetch and the link
// requests number them: a caller that picks a method by number (a menu index, a stored
// setting) goes through httpMethodFromIndex, everything else names the method itself.
#pragma once

#include <string_view>

namespace mofa {

enum class HttpMethod { Get, Post, Head, Put, Options, Delete, Trace, Connect };

// The method numbered index from 0 in the order above; any other number is GET, so a stale
// or mistyped number still sends a plain request.
HttpMethod httpMethodFromIndex(int index);

// The number of method in that order, for callers that fill in a numbered argument.
constexpr int httpMethodIndex(HttpMethod method) { return static_cast<int>(method); }

// The method's name as it goes on the request line: "GET", "POST", ...
std::string_view httpMethodName(HttpMethod method);

}  // namespace mofa
