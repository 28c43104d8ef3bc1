// Internal to the decoders: output appended to a Bytes through a count of
// the bytes used, in room that grows by doubling, so that decoding a byte
// costs no capacity check of its own. Never grows past a limit. The Bytes
// is cut back to the bytes used when the OutputBuffer goes away.
#pragma once
#include <algorithm>
#include <cstddef>

#include "tools/arc/bytes.h"

namespace arc {

class OutputBuffer {
 public:
  OutputBuffer(Bytes* out, size_t limit) : out_(out), used_(out->size()), limit_(limit) {}
  ~OutputBuffer() { out_->resize(used_); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Bytes that may still be added before the limit.
  size_t left() const { return limit_ - used_; }
  size_t used() const { return used_; }

  // Makes room for n more bytes (n <= left()) and returns where they go.
  uint8_t* reserve(size_t n) {
    if (used_ + n > out_->size()) grow(used_ + n);
    return out_->data() + used_;
  }
  void commit(size_t n) { used_ += n; }
  uint8_t* data() { return out_->data(); }

 private:
  void grow(size_t needed) {
    size_t room = std::max({needed, 2 * out_->size(), size_t{4096}});
    out_->resize(std::min(room, std::max(needed, limit_)));
  }

  Bytes* out_;
  size_t used_;
  size_t limit_;
};

}  // namespace arc
