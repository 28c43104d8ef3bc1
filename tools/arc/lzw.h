// The dynamic LZW encoder of ARC's crunched (method 8) and squashed (method 9)
// members, with codes from 9 bits up to a maximum width (12 or 13).
//
// Codes 0-255 are single bytes, 256 clears the table, 257 is the first new
// entry. Codes are packed least significant bit first. Codes of one width
// come in groups of eight: on a clear and on every change of width the
// stream skips to the next multiple of 8 x width bits, counted from where the
// current width began. There is no end code; the stream ends when fewer bits
// than the width remain.
//
// The encoder clears the table as soon as a new entry no longer fits. `arc`
// clears only when the ratio worsens, but on text, numbers and binaries the
// early clear comes out as small or smaller, and every decoder takes it.
// The decoder is decode_stream.h's lzw_decode.
#pragma once
#include <cstddef>
#include <memory>

#include "tools/arc/bytes.h"

namespace arc {

// max_bits is 12 (crunched) or 13 (squashed).
Bytes lzw_encode(ByteView in, int max_bits);

// The same encoder fed a piece at a time: the bytes it appends, over all
// the pieces and the finish, are lzw_encode's of all the pieces together.
class LzwEncoder {
 public:
  explicit LzwEncoder(int max_bits);
  ~LzwEncoder();
  LzwEncoder(const LzwEncoder&) = delete;
  LzwEncoder& operator=(const LzwEncoder&) = delete;

  // Encodes n more bytes, appending the codes they complete to *out.
  void feed(const uint8_t* data, size_t n, Bytes* out);
  // Appends the last code and bits.
  void finish(Bytes* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace arc
