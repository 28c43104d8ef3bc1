// RLE90, the run-length stage of ARC's packed, squeezed and crunched methods.
//
// A byte other than 0x90 stands for itself and becomes the previous byte.
// "90 00" stands for one 0x90 byte (which becomes the previous byte); "90 n"
// with n >= 1 repeats the previous byte n - 1 more times.
//
// The encoder writes what `arc` writes: a run of 3 to 255 equal bytes c as
// "c 90 n", shorter runs as they are, longer runs split into pieces of at
// most 255, and every 0x90 as "90 00".
#pragma once
#include <cstddef>

#include "tools/arc/bytes.h"

namespace arc {

Bytes rle90_encode(ByteView in);

enum class PastLimit {
  kFail,  // more output than `limit` means damaged data
  kStop,  // output stops at `limit`: the input may carry junk at its end
};

// Appends the decoded bytes to *out. Fails when the input ends inside a
// "90 n" pair, when a repeat comes before any byte, or (kFail) when *out
// would grow past `limit` bytes, since a member never decodes to more than
// its length.
Status rle90_decode(ByteView in, size_t limit, Bytes* out, PastLimit past = PastLimit::kFail);

}  // namespace arc
