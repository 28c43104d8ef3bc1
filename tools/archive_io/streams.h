// Where archive bytes come from and go to.
//
// The archive code never opens a file itself: it reads through a Source
// (random access, known size) and writes through a Sink (sequential). The
// programs adapt their files to these (dos_files.h); tests and the code
// that works on bytes in memory use MemorySource and VectorSink.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "tools/archive_io/status.h"

namespace archive_io {

// Bytes a file is read into at once: sizing it leaves its elements
// uninitialised, so a long file is not zeroed first only to be overwritten.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}  // NOLINT: as allocators do
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using ReadBuffer = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at offset; a fault when they cannot all be read.
  virtual Status read_at(uint64_t offset, void* buf, size_t n) = 0;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all n bytes.
  virtual Status write(const void* buf, size_t n) = 0;
  // Told, before the first write, how many bytes will be written in all, so
  // a file can have its space reserved; a fault means they will not fit.
  virtual Status reserve(uint64_t total) {
    (void)total;
    return Status::Ok();
  }
  // Appends n bytes of `from`, starting at `offset`, as write() would. This
  // form reads them through a buffer; a sink over a file copies them from a
  // file source without bringing them into the program.
  virtual Status copy_from(Source& from, uint64_t offset, uint64_t n);
};

// A Source over bytes owned by the caller.
class MemorySource : public Source {
 public:
  MemorySource(const void* data, size_t len)
      : data_(static_cast<const uint8_t*>(data)), len_(len) {}
  explicit MemorySource(const std::vector<uint8_t>& bytes)
      : MemorySource(bytes.data(), bytes.size()) {}
  uint64_t size() const override { return len_; }
  Status read_at(uint64_t offset, void* buf, size_t n) override;

 private:
  const uint8_t* data_;
  size_t len_;
};

// A Sink that appends to a vector.
class VectorSink : public Sink {
 public:
  Status write(const void* buf, size_t n) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace archive_io
