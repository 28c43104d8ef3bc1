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

// Decodes the `stored_size` bytes of a member's data found at `offset` in
// `source`, kept by `method`, handing the decoded bytes to *out. Fails as
// decode_method does (with the same messages) on damaged data, on more
// than `length` decoded bytes and on a method it cannot decode; a failed
// read of the source is a Fault::kIo. Checks neither that exactly `length`
// bytes came out nor the CRC: that is the caller's.
Status decode_stream(uint8_t method, archive_io::Source& source, uint64_t offset,
                     uint64_t stored_size, uint64_t length, ByteOutput* out);

}  // namespace arc
