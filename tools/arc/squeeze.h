// Decoding of ARC's squeezed members (method 4): a Huffman code over the
// RLE90-packed bytes.
//
// The data starts with a 16-bit node count N (0 to 256) and N nodes of two
// signed 16-bit values, taken for bit 0 and bit 1. A value >= 0 is the index
// of the next node; a value < 0 is a leaf for byte -(v + 1), and -257 is the
// end symbol. Bits are read least significant first. `arc` may cut the end
// symbol short, so the end of the data ends the stream too.
#pragma once
#include <cstddef>

#include "tools/arc/bytes.h"

namespace arc {

// Appends the Huffman-decoded bytes (still RLE90-packed) to *out. Fails on a
// truncated or inconsistent tree and when *out would grow past `limit`.
Status unsqueeze(ByteView in, size_t limit, Bytes* out);

}  // namespace arc
