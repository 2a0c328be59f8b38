// The Base64 variant of the translation cache: standard Base64 over an alphabet whose last two
// characters are "+" and "-" (where standard Base64 has "+" and "/"), so an encoded value is
// safe as an INI value and never holds a line break.
//
// Pure functions; any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace mofa {

inline constexpr std::string_view kBase64DashAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

// Three bytes to four characters, most significant bits first; a last group of one byte ends
// in "==", of two bytes in "=". No line breaks. Empty input gives the empty text.
Text base64DashEncode(std::string_view bytes);

// The bytes back. Spaces and CR LF pairs anywhere are ignored. The text is read in groups of
// four characters (a last shorter group counts); the first character that is not in the
// alphabet ("=" in particular) ends its group. Every group gives three bytes, except the last,
// which keeps one byte fewer than it has valid characters (so "YQ==" gives "a"). Invalid input
// never fails: it gives whatever bytes its valid characters make.
Bytes base64DashDecode(std::string_view text);

}  // namespace mofa
