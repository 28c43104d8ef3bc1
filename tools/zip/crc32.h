// The CRC-32 of ZIP members (the reflected polynomial 0xEDB88320, as zlib's
// crc32() computes it), taken sixteen bytes at a time by carry-less
// multiplication where the processor has it (archive_io/crc_fold.h), and by
// zlib otherwise.
//
// crc32(crc32(0, a), b) is the CRC of a followed by b; crc32(0, nothing) is
// 0, as with zlib.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zipcore {

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t n);

// The same, always by zlib: the reference the fast form is tested against.
uint32_t crc32_by_zlib(uint32_t crc, const uint8_t* data, size_t n);

// True when crc32() uses carry-less multiplication on this processor.
bool crc32_is_folded();

}  // namespace zipcore
