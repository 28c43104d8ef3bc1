// Decoding of a member's data in pieces: the stored bytes are read from the
// archive a piece at a time and the decoded bytes handed on a piece at a
// time, so a member costs the same small memory whatever its length (a
// small archive may hold a member that unpacks to a GiB).
//
// The stages are those of methods.h, chained: crunched is LZW into RLE90,
// squeezed Huffman into RLE90, packed RLE90 alone, squashed LZW alone. The
// LZW stage keeps a string table of (prefix code, last byte) and spells a
// code out through a small stack, so it never looks back at its output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/arc/bytes.h"
#include "tools/archive_io/streams.h"

namespace arc {

// Where decoded bytes go, in pieces of any size.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  virtual Status put(const uint8_t* data, size_t n) = 0;
};

// Appends what it is given to a Bytes.
class BytesOutput : public ByteOutput {
 public:
  explicit BytesOutput(Bytes* out) : out_(out) {}
  Status put(const uint8_t* data, size_t n) override {
    out_->insert(out_->end(), data, data + n);
    return Status::Ok();
  }

 private:
  Bytes* out_;
};

// Where a decoder's input lies: `size` bytes at `offset` in `source`. The
// decoder reads them `piece` bytes at a time and hands its output on in
// pieces of at most that size; the programs take the default, and the
// tests tiny pieces, so that codes, pairs and trees straddle the cuts.
constexpr size_t kDecodePiece = 64 * 1024;
struct StoredBytes {
  archive_io::Source& source;
  uint64_t offset;
  uint64_t size;
  size_t piece = kDecodePiece;
};

// The methods ARC members name, one row each: the number, the word a
// listing shows, and the decoder of its stored bytes into `length` bytes
// (nullptr for a method that is listed but refused). A new method is a row
// and its decoder.
struct ArcMethod {
  uint8_t number;
  const char* name;
  Status (*decode)(const StoredBytes& in, uint64_t length, ByteOutput* out);
};
// The row of a method, nullptr for a number no row has.
const ArcMethod* arc_method(uint8_t number);

// Decodes a member's stored bytes, kept by `method`, handing the decoded
// bytes to *out. Fails as decode_method does (with the same messages) on
// damaged data, on more than `length` decoded bytes and on a method it
// cannot decode; a failed read of the source is a Fault::kIo. Checks
// neither that exactly `length` bytes came out nor the CRC: that is the
// caller's.
Status decode_stream(uint8_t method, const StoredBytes& in, uint64_t length, ByteOutput* out);

// The stages decode_stream chains, each on its own. Every one fails on
// more than `limit` bytes out (the RLE90 stage may instead stop there), and
// reports a failed read of the source as a Fault::kIo.

enum class PastLimit {
  kFail,  // more output than `limit` means damaged data
  kStop,  // output stops at `limit`: the input may carry junk at its end
};

// RLE90: a byte other than 0x90 stands for itself and becomes the previous
// byte; "90 00" is one 0x90 byte (which becomes the previous byte); "90 n"
// with n >= 1 repeats the previous byte n - 1 more times. Fails when the
// input ends inside a "90 n" pair and on a repeat before any byte.
Status unpack_rle90(const StoredBytes& in, uint64_t limit, PastLimit past, ByteOutput* out);

// Huffman decoding of squeezed data (the bytes come out still
// RLE90-packed). The data starts with a 16-bit node count N (0 to 256) and
// N nodes of two signed 16-bit values, taken for bit 0 and bit 1. A value
// >= 0 is the index of the next node; a value < 0 is a leaf for byte
// -(v + 1), and -257 is the end symbol. Bits are read least significant
// first. `arc` may cut the end symbol short, so the end of the data ends
// the stream too. Fails on a truncated or inconsistent tree.
Status unsqueeze(const StoredBytes& in, uint64_t limit, ByteOutput* out);

// LZW of 9 up to `max_bits` bits (12 or 13), coded as lzw.h describes.
// Fails on a code that names no entry yet.
Status lzw_decode(const StoredBytes& in, int max_bits, uint64_t limit, ByteOutput* out);

}  // namespace arc
