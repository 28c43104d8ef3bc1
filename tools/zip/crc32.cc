/*
 * Folds the longest run of whole 16-byte blocks and leaves the tail, or all of a short input, to
 * zlib.
 */
#include "tools/zip/crc32.h"

#include <zlib.h>

#include "tools/archive_io/crc_fold.h"

namespace zipcore {

uint32_t crc32_by_zlib(uint32_t crc, const uint8_t* data, size_t n) {
  return static_cast<uint32_t>(crc32_z(crc, data, n));
}

bool crc32_is_folded() { return archive_io::can_fold(); }

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t n) {
  if (n < 64 || !archive_io::can_fold()) return crc32_by_zlib(crc, data, n);
  static const archive_io::FoldConstants constants = archive_io::fold_constants(0x104C11DB7);
  const size_t body = n & ~size_t{15};
  // zlib inverts the CRC on entry and exit, so the bare register is inverted on both sides; 100
  // bytes split into 96 and 4.
  const uint32_t reg = archive_io::fold_crc(~crc, data, body, constants);
  return crc32_by_zlib(~reg, data + body, n - body);
}

}  // namespace zipcore
