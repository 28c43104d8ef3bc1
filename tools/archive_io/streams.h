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
  // For a source read once, piece by piece, whose bytes must all be of one
  // moment: watch() starts looking out for changes and changed() tells
  // whether the source was written to since (a file whose length or change
  // time moved; see dos::FileStamp for what cannot be seen). A fault from
  // watch() means it cannot tell. Bytes in memory never change.
  virtual Status watch() { return Status::Ok(); }
  virtual bool changed() { return false; }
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
  // Going back, for a writer that learns what a header holds only after
  // the data that follows it. write_back() writes n bytes over bytes
  // already written, `offset` bytes from the sink's start, and leaves the
  // next write() where it was; cut_to() drops what was written from
  // `length` bytes on (no more than were written), and the next write()
  // goes there. This form fails: a sink that cannot go back does not.
  virtual Status write_back(uint64_t offset, const void* buf, size_t n);
  virtual Status cut_to(uint64_t length);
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
  Status write_back(uint64_t offset, const void* buf, size_t n) override;
  Status cut_to(uint64_t length) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace archive_io
