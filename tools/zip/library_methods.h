// Decoders for the methods a library does the work of: bzip2 (method 12,
// through libbz2) and LZMA (method 14, through liblzma). Same interface as
// the old methods' decoders (tools/zip/old_methods.h): compressed bytes
// pulled through a ReadFn, exactly `size` decoded bytes pushed through a
// WriteFn, damage reported as Fault::kDamaged.
//
// Memory: bzip2's block size is one digit of its stream header, 1 to 9
// hundred thousand bytes (libbz2 refuses any other), so its decoder holds
// about 3.6 MB at the most. An LZMA member declares its dictionary, and
// liblzma holds all of it: the dictionary is taken no larger than the
// member's own length and refused (Fault::kUnsupported, saying so) past
// 64 MiB, what 7z's largest preset declares.
#pragma once
#include <cstdint>

#include "tools/zip/old_methods.h"

namespace zipmethods {

// Method 12: one bzip2 stream.
Status bunzip2(const ReadFn& in, uint64_t size, const WriteFn& out);

// Method 14: ZIP's LZMA form: a 2-byte version of the encoder, a 2-byte
// length of the properties (5), the properties, then raw LZMA data, with or
// without an end marker (general purpose flag bit 1 says it has one; the
// decoder stops at `size` either way).
Status unlzma(const ReadFn& in, uint64_t size, const WriteFn& out);

}  // namespace zipmethods
