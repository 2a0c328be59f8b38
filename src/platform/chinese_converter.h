// What 简繁转换 converts with: phrase-level conversion between Simplified and Traditional
// Chinese (OpenCC in the program, loaded when first needed; a fake in tests).
//
// A conversion is named by its configuration ("s2t", "s2tw", "s2twp", "s2hk", "t2s", "tw2s",
// "hk2s"): Simplified to Traditional, to Taiwan's forms (with its vocabulary for s2twp), to
// Hong Kong's forms, and back. Text goes in and comes out as UTF-8 without zero bytes.
//
// Threading: convert may be called from any thread; a realisation serialises what must be.
#pragma once

#include <string>
#include <string_view>

namespace mofa {

struct ChineseConversionResult {
  bool ok = false;
  std::string text;   // the converted UTF-8 text when ok
  std::string error;  // why not, in the writer's language, when not ok
};

class ChineseConverter {
 public:
  virtual ~ChineseConverter() = default;
  // The UTF-8 text converted by the named configuration. Fails (ok false, error set) when the
  // library or its data is missing or the configuration is unknown; the text is then untouched.
  virtual ChineseConversionResult convert(std::string_view configuration, std::string_view utf8) = 0;
};

}  // namespace mofa
