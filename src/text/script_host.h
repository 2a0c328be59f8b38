// Runs one function of a small JavaScript text and gives its result as a GBK text.
//
// The web translation engines keep their answer parsers and request-token rules as
// JavaScript; this is how they run them. Only the product's own rule texts are ever run here:
// text received from a server is never evaluated as code (answers are read with JsonDocument).
//
// Each call builds a fresh engine (Duktape), so functions and variables of one call are
// invisible to the next. The engine holds nothing but the language itself: no file, process,
// network or engine-introspection objects (Duktape, Buffer, CBOR, TextEncoder, TextDecoder
// and performance are removed before the code runs). Its memory is capped through the
// allocator, so a script that allocates without end stops with the empty text; a script that
// loops without allocating is not stopped, which is why only the product's own rules run.
//
// Texts cross into the engine as characters: GBK is decoded to UTF-16 and each code unit
// becomes one JavaScript string unit, so a character outside the BMP is a surrogate pair
// ("😀".length is 2) exactly as in any JavaScript engine, and the result is GBK again (an
// unpaired surrogate in the result becomes "?").
//
// Calls are independent and may run on any thread at the same time.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace mofa {

class ScriptHost {
 public:
  // The memory a single call may take, engine included: far above what any rule needs.
  static constexpr std::size_t kDefaultMemoryLimit = std::size_t{32} << 20;

  explicit ScriptHost(std::size_t memoryLimit = kDefaultMemoryLimit) : memoryLimit_(memoryLimit) {}

  // Adds code (running its top-level statements), then calls the global function named
  // functionName with the three texts as its arguments (a function with fewer parameters
  // ignores the rest) and returns its result as text: a string as it is, a number as its
  // JavaScript decimal text ("1", "0.5"), a boolean as "true" or "false", undefined and null
  // as the empty text, any other object as its JavaScript string conversion.
  // Returns the empty text when the code does not compile, its top level throws, the
  // function does not exist (or is not a function), the function throws, or the memory
  // limit is reached. Never throws.
  Text run(std::string_view code, std::string_view functionName, std::string_view arg1 = {}, std::string_view arg2 = {},
           std::string_view arg3 = {}) const;

 private:
  std::size_t memoryLimit_;
};

}  // namespace mofa
