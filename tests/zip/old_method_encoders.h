// Encoders for the tests of the old methods' decoders: shrink and reduce,
// which pkzip never writes, and archives whose members hold such data.
// Outside decoders (unzip, 7z, lsar) check what the shrink encoder makes;
// nothing outside decodes reduce.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::vector<uint8_t>;

// Bits from the low end of each byte first; code() sends a code with its
// top bit first, as implode's trees want.
class BitWriter {
 public:
  void bits(uint32_t value, int n);
  void code(uint32_t code, int len);
  void bytes(const Bytes& b);  // whole bytes, 8 bits each
  Bytes finish();              // the last byte padded with zeros

 private:
  Bytes out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Shrinks `data`: widening when a code needs it and, when the table is
// nearly full, a partial clear as soon as the code just sent is no leaf (so
// it survives the clear and the next string can be built on it).
Bytes shrink(const Bytes& data);

// Reduces `data` with compression factor 1 to 4: runs of 3 or more bytes
// found within the factor's distance are copies; each byte's follower set
// holds its (up to) `max_followers` most frequent followers.
Bytes reduce(const Bytes& data, int factor, int max_followers = 32);

// A member of an archive made byte by byte, version 1.0 needed.
struct OldMember {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  Bytes data;        // what it holds
  Bytes compressed;  // as written
};

Bytes make_old_zip(const std::vector<OldMember>& members);

}  // namespace ziptest
