// A reflected CRC taken sixteen bytes at a time by carry-less
// multiplication, for the processors that have it (x86-64 with PCLMULQDQ).
//
// The message is folded 128 bits at a time: each step multiplies the
// running 128-bit value by x^k modulo the CRC's polynomial (k = 512 plus or
// minus 32 over four values side by side, 128 plus or minus 32 over one)
// and adds the next bytes; the last 128 bits are reduced to 64, then to 32
// and to the register by Barrett reduction. The constants come from the
// polynomial, so one routine serves any CRC of 32 bits, and a CRC of 16
// bits too: its polynomial times x^16 is of degree 32, and the remainder
// modulo that is the 16-bit remainder times x^16, which in the reflected
// register is the 16-bit register in the low half.
#pragma once
#include <cstddef>
#include <cstdint>

namespace archive_io {

struct FoldConstants {
  uint64_t by544, by480;  // x^(512+32), x^(512-32) mod P, reflected, shifted left once
  uint64_t by160, by96;   // x^(128+32), x^(128-32)
  uint64_t by64;          // x^64
  uint64_t poly;          // P reflected, 33 bits
  uint64_t mu;            // x^64 divided by P, reflected, 33 bits
};

// The constants of a polynomial of degree 32, written with its x^32 term
// (0x104C11DB7 for the CRC-32 of ZIP).
FoldConstants fold_constants(uint64_t poly);

// True when this processor can fold.
bool can_fold();

// The reflected register after `n` more bytes, n a multiple of 16 and at
// least 64. Only to be called when can_fold().
uint32_t fold_crc(uint32_t reg, const uint8_t* data, size_t n, const FoldConstants& k);

}  // namespace archive_io
