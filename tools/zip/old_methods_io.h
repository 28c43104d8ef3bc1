// The bit reader and the output window the decoders of the old methods
// (unshrink.cc, unreduce.cc, explode.cc) share. Internal to them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "tools/zip/old_methods.h"

namespace zipmethods {

// Reads bits from the low end of each byte first, byte after byte.
class BitReader {
 public:
  explicit BitReader(const ReadFn& in) : in_(in), buf_(new uint8_t[kBufSize]) {}

  // Stores the next `n` bits (at most 24) in *v, the first read in the
  // lowest bit. Returns false when the data ends first or cannot be read
  // (status() then holds the read's fault).
  bool bits(int n, uint32_t* v);
  bool failed() const { return !status_.ok(); }
  const Status& status() const { return status_; }

 private:
  static constexpr size_t kBufSize = 4096;
  bool refill();

  const ReadFn& in_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
  Status status_;
};

// The bytes produced so far: the last 8 KiB kept for copies, everything
// passed on to the WriteFn in chunks. It takes no byte beyond `size`.
class Output {
 public:
  static constexpr uint32_t kWindow = 8192;

  Output(const WriteFn& out, uint64_t size);

  bool full() const { return total_ == size_; }
  // The WriteFn's fault, once put, copy or finish has returned false.
  const Status& status() const { return status_; }
  uint64_t remaining() const { return size_ - total_; }
  // Adds a byte; false when the WriteFn failed.
  bool put(uint8_t b);
  // Adds `length` bytes copied from `distance` (1 to kWindow) back, bytes
  // before the start reading as zeros; a copy that would go past `size`
  // stops there. False when the WriteFn failed.
  bool copy(uint32_t distance, uint64_t length);
  // Passes on what is still held; false when the WriteFn failed.
  bool finish();

 private:
  static constexpr size_t kChunk = 4096;

  const WriteFn& out_;
  uint64_t size_;
  uint64_t total_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  std::unique_ptr<uint8_t[]> chunk_;
  size_t used_ = 0;
  Status status_;
};

}  // namespace zipmethods
