// MD5 against the RFC 1321 test suite, and the digest of a message fed in pieces of every
// size, which exercises the carry between blocks and the padding that spills into a second
// block.
#include "text/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace mofa {
namespace {

TEST(Md5, Rfc1321Suite) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5HexOf(c.message), c.digest) << c.message;
}

TEST(Md5, PiecesAndForksGiveTheWholeMessagesDigest) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 37 + 11);
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string whole = md5HexOf(message.substr(0, length));
    for (size_t piece : {1u, 7u, 63u, 64u, 65u}) {
      Md5 md5;
      for (size_t at = 0; at < length; at += piece) md5.update(message.substr(at, std::min(piece, length - at)));
      EXPECT_EQ(md5.hexDigest(), whole) << length << " in pieces of " << piece;
    }
    // A copy taken part-way goes on from the same state; asking for the digest changes nothing.
    Md5 first;
    first.update(message.substr(0, length / 2));
    (void)first.hexDigest();
    Md5 fork = first;
    fork.update(message.substr(length / 2, length - length / 2));
    EXPECT_EQ(fork.hexDigest(), whole) << length;
  }
}

}  // namespace
}  // namespace mofa
