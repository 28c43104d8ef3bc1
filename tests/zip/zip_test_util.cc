/*
 * Supplies the zip tests with repeatable contents, host commands run in UTC, and little-endian
 * access to archive bytes for checking or patching them.
 */
#include "zip_test_util.h"

#include <gtest/gtest.h>

namespace ziptest {

Bytes to_bytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
std::string to_string(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// Adds whole lines, then cuts to exactly len, so the last may be partial. The repetition makes
// deflate worthwhile.
std::string text_content(size_t len, int seed) {
  std::string s;
  for (int line = 0; s.size() < len; ++line) {
    s += "Line " + std::to_string(line + seed) + " of a message that repeats itself.\r\n";
  }
  s.resize(len);
  return s;
}

std::string noise_content(size_t len, uint32_t seed) {
  std::string s(len, '\0');
  // A zero state would stay zero through every shift and XOR; the added 1 lets seed 0 start at 1.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

testing_support::RunResult run_ok(const std::string& command, const std::string& dir) {
  testing_support::RunResult r = testing_support::shell("TZ=UTC; export TZ; " + command, dir);
  EXPECT_EQ(r.status, 0) << command << "\n" << r.out << r.err;
  return r;
}

uint16_t le16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t le32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(le16(b, at)) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}
void put_le16(Bytes* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put_le32(Bytes* b, size_t at, uint32_t v) {
  put_le16(b, at, static_cast<uint16_t>(v));
  put_le16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

size_t end_record_at(const Bytes& a) {
  // Searches backwards from the last place a 22-byte record fits: in 100 bytes, i is first 78. The
  // record nearest the end wins.
  for (size_t i = a.size() - 22 + 1; i-- > 0;) {
    if (le32(a, i) == 0x06054b50) return i;
  }
  ADD_FAILURE() << "no end record";
  return 0;
}

}  // namespace ziptest
