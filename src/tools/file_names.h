// File names the tools make from outside text (a keyword, a video address): such a text is
// only ever a name inside a directory the program chose, never a path of its own.
#pragma once

#include <string_view>

#include "text/text.h"

namespace mofa {

// name (GBK) with every character a file name cannot safely hold replaced by "_": path
// separators, control characters and the characters Windows refuses (: * ? " < > |); then
// every ".." becomes "__", so the name can never stand for a parent directory. Pure.
Text safeFileName(std::string_view name);

}  // namespace mofa
