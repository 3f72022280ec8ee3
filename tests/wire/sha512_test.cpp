// SHA-512 against the standard's published digests, across block boundaries.
#include <gtest/gtest.h>

#include <string>

#include "net/wire/wire.h"

namespace {

TEST(Sha512, MatchesTheStandardsVectors) {
  struct Case {
    std::string text;
    const char* digest;
  };
  const Case cases[] = {
      {"",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
       "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
      {"abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      // 112 bytes: the padding no longer fits the first block.
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
       "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
       "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
      {std::string(1000000, 'a'),
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
       "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
  };
  for (const Case& c : cases) EXPECT_EQ(wire::sha512_hex(c.text), c.digest) << c.text.size();
}

TEST(Sha512, EveryLengthAroundTheBlockBoundaryDiffers) {
  // 111 bytes still fit one block with their padding, 112 take two; a fault
  // in the padding shows as equal or badly formed digests here.
  std::string prev;
  for (size_t n = 100; n <= 260; ++n) {
    const std::string d = wire::sha512_hex(std::string(n, 'x'));
    ASSERT_EQ(d.size(), 128u);
    EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(d, prev);
    prev = d;
  }
}

std::string hex(const wire::Sha512Digest& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : d) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

TEST(Sha512, HashesTheUtf8BytesOfAText) {
  // "\u00e9" is the two bytes C3 A9: the digest is of those, not of E9.
  const uint8_t utf8[] = {0xC3, 0xA9};
  const uint8_t latin1[] = {0xE9};
  EXPECT_EQ(wire::sha512_hex("\xC3\xA9"), hex(wire::sha512(utf8)));
  EXPECT_NE(wire::sha512_hex("\xC3\xA9"), hex(wire::sha512(latin1)));
  EXPECT_EQ(wire::sha512_hex("abc"), hex(wire::sha512(std::span<const uint8_t>(
                                         reinterpret_cast<const uint8_t*>("abc"), 3))));
}

}  // namespace
