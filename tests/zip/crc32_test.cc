// The folded CRC-32 against zlib's, on every length around the steps of
// the folding (16 and 64 bytes), at every alignment, from several starting
// values, and taken in pieces.
#include "tools/zip/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> noise(size_t len, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> b(len);
  for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
  return b;
}

TEST(Crc32, GivesTheCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(zipcore::crc32(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()),
            0xCBF43926u);
  const std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(zipcore::crc32(0, zeros.data(), zeros.size()),
            zipcore::crc32_by_zlib(0, zeros.data(), zeros.size()));
  EXPECT_EQ(zipcore::crc32(0, nullptr, 0), 0u);
}

TEST(Crc32, AgreesWithZlibOnEveryLengthAlignmentAndStart) {
  const std::vector<uint8_t> data = noise(70000, 1);
  std::vector<size_t> lengths;
  for (size_t len = 0; len <= 300; ++len) lengths.push_back(len);
  for (size_t len : {1023u, 1024u, 4095u, 4096u, 4097u, 65535u, 65536u, 65537u, 69000u}) {
    lengths.push_back(len);
  }
  const uint32_t starts[] = {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x12345678u};
  for (size_t len : lengths) {
    for (size_t align = 0; align < 16; ++align) {
      for (uint32_t start : starts) {
        const uint8_t* p = data.data() + align;
        ASSERT_EQ(zipcore::crc32(start, p, len), zipcore::crc32_by_zlib(start, p, len))
            << "length " << len << ", alignment " << align << ", start " << start;
      }
    }
  }
}

TEST(Crc32, PiecesGiveTheCrcOfTheWhole) {
  const std::vector<uint8_t> data = noise(200000, 2);
  const uint32_t whole = zipcore::crc32_by_zlib(0, data.data(), data.size());
  for (size_t piece : {1u, 7u, 16u, 63u, 64u, 65u, 1000u, 65536u, 262144u}) {
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size(); at += piece) {
      const size_t n = std::min(piece, data.size() - at);
      crc = zipcore::crc32(crc, data.data() + at, n);
    }
    EXPECT_EQ(crc, whole) << "pieces of " << piece;
  }
}

// Every single bit flipped in a long buffer changes the CRC, as it must
// for a code that detects all one-bit errors.
TEST(Crc32, EveryFlippedBitIsSeen) {
  std::vector<uint8_t> data = noise(256, 3);
  const uint32_t clean = zipcore::crc32(0, data.data(), data.size());
  for (size_t bit = 0; bit < data.size() * 8; ++bit) {
    data[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    const uint32_t flipped = zipcore::crc32(0, data.data(), data.size());
    ASSERT_NE(flipped, clean) << bit;
    ASSERT_EQ(flipped, zipcore::crc32_by_zlib(0, data.data(), data.size())) << bit;
    data[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  }
}

}  // namespace
