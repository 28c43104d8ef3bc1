// The encoder of RLE90, the run-length stage of ARC's packed, squeezed and
// crunched methods (decode_stream.h's unpack_rle90 says what the codes mean
// and decodes them).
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

}  // namespace arc
