// Decoders for the compression methods the 1.x line of ZIP programs wrote:
// shrink (method 1), reduce (methods 2 to 5, compression factors 1 to 4) and
// implode (method 6).
//
// The decoders know nothing of archives or files: they pull compressed
// bytes through a ReadFn and push decoded bytes through a WriteFn, and stop
// when exactly `size` bytes (the member's recorded length) have been
// produced. They hold a fixed amount of memory whatever the data: a window
// of 8 KiB at most and the tables of the method. Damaged data gives
// a Fault::kDamaged status with a reason, never a crash or a loop: every
// code is checked against the tables, and input that ends before `size`
// bytes came out is damage too. A failed read or write gives the status
// the ReadFn or WriteFn gave. The CRC is the caller's business.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "tools/archive_io/status.h"

namespace zipmethods {

using archive_io::Fault;
using archive_io::Status;

// Supplies up to `cap` further compressed bytes into `buf` and stores how
// many in *got: 0 means the compressed data is at its end. A fault when
// the bytes could not be read.
using ReadFn = std::function<Status(uint8_t* buf, size_t cap, size_t* got)>;
// Takes `n` decoded bytes; a fault when they could not be written, which
// stops the decoder.
using WriteFn = std::function<Status(const uint8_t* buf, size_t n)>;

// Damaged data, and why, in words for people.
inline Status corrupt(std::string why) {
  return Status::Make(Fault::kDamaged, std::move(why));
}

// Method 1.
Status unshrink(const ReadFn& in, uint64_t size, const WriteFn& out);

// Methods 2 to 5: `factor` is the method minus 1 (1 to 4).
Status unreduce(int factor, const ReadFn& in, uint64_t size, const WriteFn& out);

// Method 6: `big_window` is general purpose flag bit 1 (an 8 KiB window,
// else 4 KiB), `literal_tree` flag bit 2 (three code trees, else two).
Status explode(bool big_window, bool literal_tree, const ReadFn& in, uint64_t size,
               const WriteFn& out);

}  // namespace zipmethods
