/*
 * Runs host commands for the ZIP tests and reads or patches little-endian fields in archive bytes,
 * the 32-bit forms built from two 16-bit halves, low half first.
 */
#include "zip_test_util.h"

#include <gtest/gtest.h>

namespace ziptest {

testing_support::RunResult run_ok(const std::string& command, const std::string& dir) {
  // A fixed zone makes touch and zip agree on stamps wherever the tests run.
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
  // Starts at size - 22, the last place a whole end record fits.
  for (size_t i = a.size() - 22 + 1; i-- > 0;) {
    if (le32(a, i) == 0x06054b50) return i;
  }
  ADD_FAILURE() << "no end record";
  return 0;
}

}  // namespace ziptest
