// MD5 (RFC 1321) of bytes, for the two places the editor needs it: the MD5 changer, which
// reports a file's digest before and after, and the translation API's request signature.
// Computed here rather than by a crypto library, which every run of the program would
// otherwise have to load for a function two commands use. Not for security: MD5 is broken
// as a cryptographic hash; both uses only need the digest the outside world computes.
//
// Md5 is a small value: copying it forks the digest, so a common prefix is hashed once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mofa {

class Md5 {
 public:
  Md5();
  // Appends bytes to the message.
  void update(std::string_view bytes);
  // The digest of the message so far as 32 lowercase hex digits; the Md5 can go on taking
  // bytes afterwards.
  std::string hexDigest() const;

 private:
  void block(const unsigned char* p);

  std::array<std::uint32_t, 4> state_;
  std::uint64_t length_ = 0;  // bytes taken
  std::array<unsigned char, 64> pending_{};
};

// The MD5 of bytes as 32 lowercase hex digits.
std::string md5HexOf(std::string_view bytes);

}  // namespace mofa
