#include "tools/arc/crc16.h"

#include <array>

#include "tools/archive_io/crc_fold.h"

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

uint16_t crc16_by_table(const uint8_t* data, size_t n, uint16_t crc) {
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

uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc) {
  if (n >= 64 && archive_io::can_fold()) {
    // 0x8005 with its x^16 term, times x^16: the remainder modulo that is
    // this CRC's in the low half of the reflected register.
    static const archive_io::FoldConstants constants =
        archive_io::fold_constants(uint64_t{0x18005} << 16);
    const size_t body = n & ~size_t{15};
    crc = static_cast<uint16_t>(archive_io::fold_crc(crc, data, body, constants));
    data += body;
    n -= body;
  }
  return crc16_by_table(data, n, crc);
}

}  // namespace arc
