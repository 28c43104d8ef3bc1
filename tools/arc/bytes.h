// Byte buffers and the outcome type shared by the ARC codecs and container.
//
// ByteView is a non-owning look at bytes held elsewhere; Bytes owns them.
// Status carries either success or one message that says what is wrong, in
// words fit to show a user ("data runs past the end of the archive").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

class Status {
 public:
  static Status ok() { return Status(); }
  static Status error(std::string message) { return Status(std::move(message)); }

  bool is_ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace arc
