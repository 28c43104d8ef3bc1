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

// The same encoder fed a piece at a time: what it appends over all the
// pieces and the finish is rle90_encode's of all the pieces together (a
// run may go on from one piece into the next).
class Rle90Encoder {
 public:
  void feed(const uint8_t* data, size_t n, Bytes* out);
  void finish(Bytes* out);

 private:
  void end_run(Bytes* out);

  uint8_t byte_ = 0;
  size_t run_ = 0;  // copies of byte_ not yet written; 0 when none
};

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
