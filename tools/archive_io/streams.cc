#include "tools/archive_io/streams.h"

#include <cstring>

namespace archive_io {

Status MemorySource::read_at(uint64_t offset, void* buf, size_t n) {
  if (offset > len_ || n > len_ - offset) {
    return Status::Make(Fault::kIo, "read past the end of the data");
  }
  if (n > 0) std::memcpy(buf, data_ + offset, n);
  return Status::Ok();
}

Status VectorSink::write(const void* buf, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  bytes_.insert(bytes_.end(), p, p + n);
  return Status::Ok();
}

}  // namespace archive_io
