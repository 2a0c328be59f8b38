// The small text rules of the web translation engines: which texts count as Chinese, how an
// English line is cleaned before it is translated, the letters-only form that keys English
// texts in the translation cache, and the request token Google's web front end expects.
//
// They run natively; each gives exactly what the engines' script rules give (the tests hold
// them against script texts of the same rules run through ScriptHost). Texts are GBK; the rules
// see characters: a Han character is one from U+4E00 to U+9FA5, a letter an ASCII A-Z or a-z.
//
// Pure functions; any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace mofa {

// iszh: true when the text holds at least one Han character.
bool containsHanCharacter(std::string_view text);

// run: the text with every character that is not a letter removed.
Text lettersOnly(std::string_view text);

// Handle: the runs of letters and Han characters, each followed by one space, everything else
// dropped; then the first word of an upper-case letter followed by lower-case letters gets a
// space on either side ("HelloWorld" becomes " Hello World"), and each pair of spaces, read
// left to right, becomes one. The caller trims the result. A text without any letter or Han
// character gives the empty text.
Text handleEnglishText(std::string_view text);

// tk: the request token of Google's web front end for the text ("123456.789012").
Text googleRequestToken(std::string_view text);

}  // namespace mofa
