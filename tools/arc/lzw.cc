#include "tools/arc/lzw.h"

#include <algorithm>


namespace arc {
namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kFirstEntry = 257;
constexpr int kStartWidth = 9;

uint32_t max_code(int width) {
  return (1u << width) - 1;
}

// The zero bits that complete the group of eight codes in which the current
// width's last code lies, given the bits written since that width began.
uint64_t group_padding(uint64_t bits_in_width, int width) {
  const uint64_t group = 8u * static_cast<uint64_t>(width);
  const uint64_t rest = bits_in_width % group;
  return rest == 0 ? 0 : group - rest;
}

class CodeWriter {
 public:
  explicit CodeWriter(Bytes* out) : out_(out) {}

  void put(uint32_t code, int width) {
    buffer_ |= static_cast<uint64_t>(code) << pending_;
    pending_ += width;
    bits_in_width_ += static_cast<uint64_t>(width);
    while (pending_ >= 8) {
      out_->push_back(static_cast<uint8_t>(buffer_));
      buffer_ >>= 8;
      pending_ -= 8;
    }
  }

  // Ends the current width's last group of codes with zero bits. Groups are
  // whole bytes, so afterwards nothing is pending.
  void end_width(int width) {
    uint64_t padding = group_padding(bits_in_width_, width);
    while (padding > 0) {
      const int step = padding > 16 ? 16 : static_cast<int>(padding);
      put(0, step);
      padding -= static_cast<uint64_t>(step);
    }
    bits_in_width_ = 0;
  }

  void finish() {
    if (pending_ > 0) out_->push_back(static_cast<uint8_t>(buffer_));
    buffer_ = 0;
    pending_ = 0;
  }

 private:
  Bytes* out_;
  uint64_t buffer_ = 0;
  int pending_ = 0;
  uint64_t bits_in_width_ = 0;
};

// The encoder's table: (prefix code, next byte) to code, open addressing
// with at least four slots per entry, which keeps the probe runs short. It
// starts small and doubles as entries come, up to four slots for every
// entry the widest code allows: a short file (most messages) never touches
// the memory of a full table. What it finds never depends on its size.
class Dictionary {
 public:
  explicit Dictionary(int max_bits) : max_slots_(1u << (max_bits + 2)) {
    resize(std::min(kFirstSlots, max_slots_));
  }

  // The code for the key, or -1.
  int find(uint32_t key) const {
    for (uint32_t slot = hash(key);; slot = (slot + 1) & mask_) {
      if (keys_[slot] == key) return codes_[slot];
      if (keys_[slot] == kEmpty) return -1;
    }
  }

  void insert(uint32_t key, uint32_t code) {
    if ((count_ + 1) * 4 > mask_ + 1 && mask_ + 1 < max_slots_) grow();
    place(key, static_cast<uint16_t>(code));
    ++count_;
  }

  void clear() {
    std::fill(keys_.begin(), keys_.end(), kEmpty);
    count_ = 0;
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;  // keys are at most 21 bits
  static constexpr uint32_t kFirstSlots = 1024;

  uint32_t hash(uint32_t key) const { return (key * 2654435761u) >> shift_; }

  void place(uint32_t key, uint16_t code) {
    uint32_t slot = hash(key);
    while (keys_[slot] != kEmpty) slot = (slot + 1) & mask_;
    keys_[slot] = key;
    codes_[slot] = code;
  }

  void resize(uint32_t slots) {
    mask_ = slots - 1;
    shift_ = 32;
    for (uint32_t n = slots; n > 1; n >>= 1) --shift_;
    keys_.assign(slots, kEmpty);
    codes_.assign(slots, 0);
  }

  void grow() {
    std::vector<uint32_t> keys;
    std::vector<uint16_t> codes;
    keys.swap(keys_);
    codes.swap(codes_);
    resize((mask_ + 1) * 2);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != kEmpty) place(keys[i], codes[i]);
    }
  }

  const uint32_t max_slots_;
  int shift_ = 0;
  uint32_t mask_ = 0;
  uint32_t count_ = 0;
  std::vector<uint32_t> keys_;
  std::vector<uint16_t> codes_;
};

class Encoder {
 public:
  Encoder(int max_bits, Bytes* out)
      : max_bits_(max_bits), max_entries_(1u << max_bits), writer_(out), dictionary_(max_bits) {}

  // Encodes n more bytes; the codes they complete go to the writer's bytes.
  void feed(const uint8_t* data, size_t n) {
    size_t i = 0;
    if (!started_) {
      if (n == 0) return;
      prefix_ = data[0];
      started_ = true;
      i = 1;
    }
    uint32_t prefix = prefix_;
    for (; i < n; ++i) {
      const uint8_t c = data[i];
      const uint32_t key = prefix << 8 | c;
      const int found = dictionary_.find(key);
      if (found >= 0) {
        prefix = static_cast<uint32_t>(found);
        continue;
      }
      emit(prefix);
      if (next_entry_ < max_entries_) {
        dictionary_.insert(key, next_entry_++);
      } else {
        clear();  // the table is full: start it afresh
      }
      prefix = c;
    }
    prefix_ = prefix;
  }

  // Ends the stream: the last code and its last bits.
  void finish() {
    if (!started_) return;
    emit(prefix_);
    writer_.finish();
  }

 private:
  // Writes a code at the current width, then widens when the next entry no
  // longer fits, just as the decoder does after reading the code.
  void emit(uint32_t code) {
    writer_.put(code, width_);
    if (next_entry_ > max_code(width_) && width_ < max_bits_) {
      writer_.end_width(width_);
      ++width_;
    }
  }

  void clear() {
    writer_.put(kClearCode, width_);
    writer_.end_width(width_);
    width_ = kStartWidth;
    next_entry_ = kFirstEntry;
    dictionary_.clear();
  }

  const int max_bits_;
  const uint32_t max_entries_;
  CodeWriter writer_;
  Dictionary dictionary_;
  int width_ = kStartWidth;
  uint32_t next_entry_ = kFirstEntry;
  bool started_ = false;
  uint32_t prefix_ = 0;
};

}  // namespace

Bytes lzw_encode(ByteView in, int max_bits) {
  Bytes out;
  out.reserve(in.size / 2 + 16);
  Encoder encoder(max_bits, &out);
  encoder.feed(in.data, in.size);
  encoder.finish();
  return out;
}

struct LzwEncoder::State {
  State(int max_bits) : encoder(max_bits, &codes) {}
  Bytes codes;
  Encoder encoder;
};

LzwEncoder::LzwEncoder(int max_bits) : state_(new State(max_bits)) {}
LzwEncoder::~LzwEncoder() = default;

void LzwEncoder::feed(const uint8_t* data, size_t n, Bytes* out) {
  state_->encoder.feed(data, n);
  out->insert(out->end(), state_->codes.begin(), state_->codes.end());
  state_->codes.clear();
}

void LzwEncoder::finish(Bytes* out) {
  state_->encoder.finish();
  out->insert(out->end(), state_->codes.begin(), state_->codes.end());
  state_->codes.clear();
}

}  // namespace arc
