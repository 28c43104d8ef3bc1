#include "tools/arc/crc16.h"

#include <array>

namespace arc {
namespace {

using Tables = std::array<std::array<uint16_t, 256>, 8>;

// tables[0][v] is the register after shifting byte v through eight rounds
// of the bitwise algorithm; tables[k] does the same for a byte followed by k
// zero bytes, so eight bytes can be taken in one step.
Tables make_tables() {
  Tables tables{};
  for (unsigned value = 0; value < 256; ++value) {
    uint16_t crc = static_cast<uint16_t>(value);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xA001 : 0);
    tables[0][value] = crc;
  }
  for (int k = 1; k < 8; ++k) {
    for (unsigned value = 0; value < 256; ++value) {
      const uint16_t previous = tables[k - 1][value];
      tables[k][value] = (previous >> 8) ^ tables[0][previous & 0xFF];
    }
  }
  return tables;
}

}  // namespace

uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc) {
  static const Tables tables = make_tables();
  while (n >= 8) {
    const unsigned low = (crc ^ data[0]) & 0xFF;
    const unsigned high = ((crc >> 8) ^ data[1]) & 0xFF;
    crc = tables[7][low] ^ tables[6][high] ^ tables[5][data[2]] ^ tables[4][data[3]] ^
          tables[3][data[4]] ^ tables[2][data[5]] ^ tables[1][data[6]] ^ tables[0][data[7]];
    data += 8;
    n -= 8;
  }
  for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ tables[0][(crc ^ data[i]) & 0xFF];
  return crc;
}

}  // namespace arc
