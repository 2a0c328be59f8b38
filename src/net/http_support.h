// Small pieces shared by the request operations of the editor: turning an address the user
// or a page gave into what goes on the wire, reading the response head, and decoding a body
// the way the scripting HTTP objects do.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_transport.h"
#include "platform/settings.h"
#include "text/text.h"

namespace mofa {

// The address in wire form: the GBK text converted to UTF-8, then every byte outside
// printable ASCII (and the space) percent-encoded. ASCII addresses pass unchanged.
std::string wireUrl(std::string_view url);

// The value of the first response header with this name (compared without regard to case),
// trimmed; empty when there is none. rawHeaders may start with the status line.
Text responseHeaderValue(std::string_view rawHeaders, std::string_view name);

// The reason phrase of the status line ("OK" for "HTTP/1.1 200 OK"); empty without one.
Text statusReason(std::string_view rawHeaders);

// The header lines without the status line, each ending in CR LF, as the request objects'
// "all response headers" give them. Empty when there is no head.
Text headerLinesWithoutStatus(std::string_view rawHeaders);

// The charset parameter of a Content-Type value ("utf-8" for "text/html; charset=utf-8"),
// without quotes; empty when it names none.
std::string contentTypeCharset(std::string_view contentType);

// The body decoded as the scripting HTTP objects decode their response text: from the
// charset the Content-Type header declares, else from a byte-order mark, else from UTF-8;
// an unknown charset name is read as UTF-8. Returned as GBK text, cut at its first zero
// character. Invalid bytes become "?".
Text decodeResponseBody(std::string_view rawHeaders, std::string_view body);

// The time-out, in milliseconds, of requests whose callers give none: the network time-out
// setting.
long defaultTimeoutMs(const Settings& settings);

}  // namespace mofa
