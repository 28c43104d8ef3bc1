// Decoders for the compression methods the 1.x line of ZIP programs wrote:
// shrink (method 1), reduce (methods 2 to 5, compression factors 1 to 4) and
// implode (method 6).
//
// The decoders know nothing of archives or files: they pull compressed
// bytes through a ReadFn and push decoded bytes through a WriteFn, and stop
// when exactly `size` bytes (the member's recorded length) have been
// produced. They hold a fixed amount of memory whatever the data: a window
// of 8 KiB at most and the tables of the method. Damaged data gives
// kCorrupt with a reason, never a crash or a loop: every code is checked
// against the tables, and input that ends before `size` bytes came out is
// damage too. The CRC is the caller's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zipmethods {

// Supplies up to `cap` further compressed bytes into `buf` and stores how
// many in *got: 0 means the compressed data is at its end. Returns false
// when the bytes could not be read.
using ReadFn = std::function<bool(uint8_t* buf, size_t cap, size_t* got)>;
// Takes `n` decoded bytes; returns false when they could not be written,
// which stops the decoder.
using WriteFn = std::function<bool(const uint8_t* buf, size_t n)>;

// kUnsupported: sound data that would need more than the decoder holds
// (an LZMA dictionary past its ceiling).
enum class Outcome { kOk, kCorrupt, kUnsupported, kReadFailed, kWriteFailed };

struct Result {
  Outcome outcome = Outcome::kOk;
  std::string why;  // for kCorrupt and kUnsupported: what was wrong, for people

  bool ok() const { return outcome == Outcome::kOk; }
};

// Method 1.
Result unshrink(const ReadFn& in, uint64_t size, const WriteFn& out);

// Methods 2 to 5: `factor` is the method minus 1 (1 to 4).
Result unreduce(int factor, const ReadFn& in, uint64_t size, const WriteFn& out);

// Method 6: `big_window` is general purpose flag bit 1 (an 8 KiB window,
// else 4 KiB), `literal_tree` flag bit 2 (three code trees, else two).
Result explode(bool big_window, bool literal_tree, const ReadFn& in, uint64_t size,
               const WriteFn& out);

}  // namespace zipmethods
