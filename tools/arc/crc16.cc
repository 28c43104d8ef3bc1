#include "tools/arc/crc16.h"

#include <array>

namespace arc {
namespace {

// One table entry per byte value: the CRC register after shifting that byte
// through eight rounds of the bitwise algorithm.
std::array<uint16_t, 256> make_table() {
  std::array<uint16_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    uint16_t crc = static_cast<uint16_t>(value);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xA001 : 0);
    table[value] = crc;
  }
  return table;
}

}  // namespace

uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc) {
  static const std::array<uint16_t, 256> table = make_table();
  for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFF];
  return crc;
}

}  // namespace arc
