// The CRC-16 that ARC archives keep for each member: polynomial 0x8005 taken
// bit-reversed (0xA001), initial value 0, no final XOR, over the
// uncompressed bytes. "123456789" gives 0xBB3D.
#pragma once
#include <cstddef>
#include <cstdint>

namespace arc {

// Continues a CRC over n more bytes; start with crc = 0. Long runs are
// folded by carry-less multiplication where the processor has it
// (archive_io/crc_fold.h), the rest taken eight bytes at a time by tables.
uint16_t crc16(const uint8_t* data, size_t n, uint16_t crc = 0);

// The same, always by the tables: the reference the folded form is tested
// against.
uint16_t crc16_by_table(const uint8_t* data, size_t n, uint16_t crc = 0);

}  // namespace arc
