// Method 1: LZW over bytes with codes of 9 to 13 bits, widened and partly
// cleared on command.
#include <vector>

#include "tools/zip/old_methods.h"
#include "tools/zip/old_methods_io.h"

namespace zipmethods {
namespace {

constexpr uint32_t kControl = 256;
constexpr uint32_t kFirstFree = 257;
constexpr uint32_t kTableSize = 8192;
constexpr int kMaxWidth = 13;
constexpr size_t kLoop = static_cast<size_t>(-1);

class Table {
 public:
  Table() : prefix_(kTableSize, 0), suffix_(kTableSize, 0), used_(kTableSize, false) {
    for (uint32_t c = 0; c < 256; ++c) {
      suffix_[c] = static_cast<uint8_t>(c);
      used_[c] = true;
    }
  }

  bool known(uint32_t code) const { return code < kTableSize && used_[code]; }
  // The lowest free code, kTableSize when the table is full.
  uint32_t next_free() const { return next_free_; }

  void add(uint32_t prefix, uint8_t suffix) {
    if (next_free_ == kTableSize) return;  // full: nothing is added
    prefix_[next_free_] = static_cast<uint16_t>(prefix);
    suffix_[next_free_] = suffix;
    used_[next_free_] = true;
    advance_from(next_free_ + 1);
  }

  // Removes every string that is no prefix of another; their codes become
  // free, to be given out again lowest first.
  void clear_leaves() {
    std::vector<bool> is_prefix(kTableSize, false);
    for (uint32_t c = kFirstFree; c < kTableSize; ++c) {
      if (used_[c]) is_prefix[prefix_[c]] = true;
    }
    for (uint32_t c = kFirstFree; c < kTableSize; ++c) {
      if (used_[c] && !is_prefix[c]) used_[c] = false;
    }
    advance_from(kFirstFree);
  }

  // Writes the string of a known code into `buf`, ending right before
  // `end`, and returns where it starts; kTableSize when its chain is longer
  // than that (a loop, which only damaged data gives).
  size_t expand(uint32_t code, std::vector<uint8_t>& buf, size_t end) const {
    size_t at = end;
    for (;;) {
      if (at == 0) return kLoop;
      buf[--at] = suffix_[code];
      if (code < 256) return at;
      code = prefix_[code];
    }
  }

 private:
  void advance_from(uint32_t c) {
    while (c < kTableSize && used_[c]) ++c;
    next_free_ = c;
  }

  std::vector<uint16_t> prefix_;
  std::vector<uint8_t> suffix_;
  std::vector<bool> used_;
  uint32_t next_free_ = kFirstFree;
};

Status input_ended(const BitReader& bits) {
  return bits.failed() ? bits.status() : corrupt("shrunk data ends too early");
}

}  // namespace

Status unshrink(const ReadFn& in, uint64_t size, const WriteFn& out) {
  BitReader bits(in);
  Output output(out, size);
  Table table;
  std::vector<uint8_t> buf(kTableSize + 1);
  int width = 9;
  bool have_prev = false;
  uint32_t prev = 0;
  while (!output.full()) {
    uint32_t code = 0;
    if (!bits.bits(width, &code)) return input_ended(bits);
    if (code == kControl) {
      uint32_t what = 0;
      if (!bits.bits(width, &what)) return input_ended(bits);
      if (what == 1 && width < kMaxWidth) {
        ++width;
      } else if (what == 2) {
        table.clear_leaves();
      } else {
        return corrupt("bad control code in shrunk data");
      }
      continue;
    }
    size_t start = 0;
    if (table.known(code)) {
      start = table.expand(code, buf, buf.size());
    } else if (have_prev && code == table.next_free()) {
      // Not known yet: the previous string plus its own first byte.
      start = table.expand(prev, buf, buf.size() - 1);
      if (start != kLoop) buf.back() = buf[start];
    } else {
      return corrupt("shrunk data uses an unknown code");
    }
    if (start == kLoop) return corrupt("shrunk data loops");
    if (have_prev) table.add(prev, buf[start]);
    for (size_t i = start; i < buf.size(); ++i) {
      if (!output.put(buf[i])) return output.status();
    }
    prev = code;
    have_prev = true;
  }
  if (!output.finish()) return output.status();
  return Status::Ok();
}

}  // namespace zipmethods
