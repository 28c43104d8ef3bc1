// Byte buffers and the outcome type shared by the ARC codecs and container.
//
// ByteView is a non-owning look at bytes held elsewhere; Bytes owns them.
// Status (the archive I/O kit's) carries either success or a message that
// says what is wrong, in words fit to show a user ("data runs past the end
// of the archive").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/archive_io/status.h"

namespace arc {

using Bytes = std::vector<uint8_t>;

struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  ByteView() = default;
  ByteView(const uint8_t* d, size_t n) : data(d), size(n) {}
  ByteView(const Bytes& b) : data(b.data()), size(b.size()) {}  // NOLINT: views convert freely
  ByteView sub(size_t offset, size_t n) const { return ByteView(data + offset, n); }
};

// The kit's outcome type; the codecs and the container report damaged
// data with damaged(), a failed read of the archive as an I/O fault.
using archive_io::Fault;
using archive_io::Status;

inline Status damaged(std::string message) {
  return Status::Make(Fault::kDamaged, std::move(message));
}

}  // namespace arc
