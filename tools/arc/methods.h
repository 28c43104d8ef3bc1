// ARC's member methods, from raw bytes to stored bytes and back.
//
//   1, 2  stored                     3  packed (RLE90)
//   4     squeezed (RLE90, Huffman)  5-7  old crunch (refused)
//   8     crunched (RLE90, then LZW of 9-12 bits behind a width byte of 12)
//   9     squashed (LZW of 9-13 bits, no RLE90, no width byte)
// Methods 20 and up are information items of later archivers, not members.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/arc/bytes.h"
#include "tools/arc/lzw.h"
#include "tools/arc/rle90.h"

namespace arc {

enum Method : uint8_t {
  kEndOfArchive = 0,
  kStoredOld = 1,
  kStored = 2,
  kPacked = 3,
  kSqueezed = 4,
  kOldCrunchFirst = 5,
  kOldCrunchLast = 7,
  kCrunched = 8,
  kSquashed = 9,
  kFirstInfoItem = 20,
};

// The word a listing shows for a method ("Stored", "Crunched", ...).
const char* method_name(uint8_t method);

Bytes encode_packed(ByteView raw);
Bytes encode_crunched(ByteView raw);
// The crunched form of data already packed with encode_packed.
Bytes crunch_packed(ByteView packed);
Bytes encode_squashed(ByteView raw);

// The crunched form of raw bytes given a piece at a time: what it appends
// over all the pieces and the finish is encode_crunched's of them all.
class Cruncher {
 public:
  Cruncher();
  void feed(const uint8_t* data, size_t n, Bytes* out);
  void finish(Bytes* out);

 private:
  void start(Bytes* out);

  bool started_ = false;
  Rle90Encoder packer_;
  LzwEncoder coder_;
  Bytes packed_;
};

// Decodes a member's stored bytes into *out, which must come out exactly
// `length` bytes long. The CRC is the caller's to check. Methods 5-7, 20 and
// up and unknown ones fail with a message naming the method.
Status decode_method(uint8_t method, ByteView stored, size_t length, Bytes* out);

}  // namespace arc
