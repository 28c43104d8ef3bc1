// The compression methods a ZIP member may name, one row each: its
// number, the word a listing shows, its decoder, whether pkzip writes it
// (and the word it says then),
// the version needed to extract what is written with it, and how many
// bytes one byte of its data can give at the most. A new method is a row
// and its decoder.
#pragma once
#include <cstdint>
#include <string>

#include "tools/zip/byte_io.h"
#include "tools/zip/zip_archive.h"

namespace zipcore {

// Decodes the member's compressed_size bytes, found at `start` in
// `bytes`, into `out`, and gives the CRC-32 of what it wrote. Stops with
// a damaged() fault when the data is damaged or would give more than the
// member's uncompressed_size; a failed read or write is the Source's or
// the Sink's fault. Checks neither the length nor the CRC at the end.
using Decoder = Status (*)(Source& bytes, const Member& m, uint64_t start, Sink& out,
                           uint32_t* crc);

// For most_per_byte: the data is its own length (stored), or no bound is
// known (a long run may shrink to almost nothing).
constexpr uint64_t kOwnLength = 0;
constexpr uint64_t kUnbounded = UINT64_MAX;

struct MethodRow {
  uint16_t number;
  // At most 7 characters; `by_level`, when not null, holds four names
  // chosen by general purpose flag bits 1 and 2 (deflate's level class).
  const char* name;
  const char* const* by_level;
  Decoder decode;           // nullptr: listed and refused by name
  const char* writing;      // what pkzip says as it writes it, nullptr: it does not
  uint16_t version_needed;  // to extract a member written with it
  uint64_t most_per_byte;   // or kOwnLength, kUnbounded
};

// The row of a method, nullptr for a number no row has.
const MethodRow* method_row(uint16_t number);

// The most bytes `compressed` bytes of the method's data can give.
uint64_t most_length(const MethodRow& row, uint64_t compressed);

// "NAME: why", a fault of kind kDamaged.
Status damaged(const Member& m, const std::string& why);

}  // namespace zipcore
