#include "tools/zip/old_methods_io.h"

#include <cstring>

namespace zipmethods {

bool BitReader::refill() {
  if (!status_.ok()) return false;
  size_t got = 0;
  status_ = in_(buf_.get(), kBufSize, &got);
  if (!status_.ok()) return false;
  pos_ = 0;
  len_ = got > kBufSize ? kBufSize : got;
  return len_ > 0;
}

bool BitReader::bits(int n, uint32_t* v) {
  while (count_ < n) {
    if (pos_ == len_ && !refill()) return false;
    acc_ |= static_cast<uint64_t>(buf_[pos_++]) << count_;
    count_ += 8;
  }
  *v = static_cast<uint32_t>(acc_ & ((uint64_t{1} << n) - 1));
  acc_ >>= n;
  count_ -= n;
  return true;
}

Output::Output(const WriteFn& out, uint64_t size)
    : out_(out), size_(size), window_(new uint8_t[kWindow]), chunk_(new uint8_t[kChunk]) {
  std::memset(window_.get(), 0, kWindow);
}

bool Output::put(uint8_t b) {
  if (total_ == size_) return true;
  window_[total_ % kWindow] = b;
  ++total_;
  chunk_[used_++] = b;
  if (used_ < kChunk) return true;
  used_ = 0;
  status_ = out_(chunk_.get(), kChunk);
  return status_.ok();
}

bool Output::copy(uint32_t distance, uint64_t length) {
  // A distance of exactly kWindow reads the slot it then writes: the read
  // comes first, so it still holds the byte from kWindow back (or a zero).
  for (uint64_t i = 0; i < length && total_ < size_; ++i) {
    if (!put(window_[(total_ + kWindow - distance) % kWindow])) return false;
  }
  return true;
}

bool Output::finish() {
  const size_t n = used_;
  used_ = 0;
  if (n > 0) status_ = out_(chunk_.get(), n);
  return status_.ok();
}

}  // namespace zipmethods
