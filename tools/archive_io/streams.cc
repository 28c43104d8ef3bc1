/*
 * Supplies the buffered copy between any Source and Sink, the refusals inherited by a sink that
 * cannot go back, and the in-memory pair. Outcomes travel as a Status, and a copy stops at its
 * first fault with the earlier chunks already written. The positioned calls on memory check their
 * range before touching a byte, so a refused one changes nothing.
 */
#include "tools/archive_io/streams.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace archive_io {

namespace {

constexpr size_t kCopyBuffer = 256 * 1024;

}  // namespace

Status Sink::copy_from(Source& from, uint64_t offset, uint64_t n) {
  if (n == 0) return Status::Ok();
  // A short copy gets a buffer of just its size; 600 KiB goes through in chunks of 256, 256 and
  // 88.
  const size_t room = static_cast<size_t>(std::min<uint64_t>(n, kCopyBuffer));
  std::unique_ptr<uint8_t[]> buf(new uint8_t[room]);
  while (n > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, room));
    Status st = from.read_at(offset, buf.get(), chunk);
    if (st.ok()) st = write(buf.get(), chunk);
    if (!st.ok()) return st;
    offset += chunk;
    n -= chunk;
  }
  return Status::Ok();
}

Status Sink::write_back(uint64_t, const void*, size_t) {
  return Status::Make(Fault::kIo, "the output cannot be written back");
}

Status Sink::cut_to(uint64_t) {
  return Status::Make(Fault::kIo, "the output cannot be cut back");
}

Status MemorySource::read_at(uint64_t offset, void* buf, size_t n) {
  // Subtracting after the first test avoids a sum that could wrap: with 10 bytes, offset 8 and n
  // 3, 3 > 2 is refused.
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

Status VectorSink::write_back(uint64_t offset, const void* buf, size_t n) {
  if (offset > bytes_.size() || n > bytes_.size() - offset) {
    return Status::Make(Fault::kIo, "written back past the end of the output");
  }
  if (n > 0) std::memcpy(bytes_.data() + offset, buf, n);
  return Status::Ok();
}

Status VectorSink::cut_to(uint64_t length) {
  if (length > bytes_.size()) return Status::Make(Fault::kIo, "cut past the end of the output");
  // The bound above means that resize never adds bytes and the cast loses nothing.
  bytes_.resize(static_cast<size_t>(length));
  return Status::Ok();
}

}  // namespace archive_io
