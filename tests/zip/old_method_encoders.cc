/*
 * Packs data with the old shrink and reduce methods and lays out members that are already packed
 * as a version 1.0 archive. shrink passes its input through a Shrinker, which keeps a table of
 * strings and sends their codes to a BitWriter. reduce works in two passes: reduce_runs replaces
 * repeats, then each byte of that result is coded by the byte before it. make_old_zip compresses
 * nothing, so a caller must fill in both the plain and the packed bytes of a member.
 */
#include "old_method_encoders.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <unordered_map>

namespace ziptest {

// Packs values from the low bit up: bits(5, 3) and then bits(1, 1) leave 1101 in binary, or 13, in
// the accumulator. n must stay below 32 because of the shift of 1u.
void BitWriter::bits(uint32_t value, int n) {
  acc_ |= static_cast<uint64_t>(value & ((1u << n) - 1)) << count_;
  count_ += n;
  while (count_ >= 8) {
    out_.push_back(static_cast<uint8_t>(acc_));
    acc_ >>= 8;
    count_ -= 8;
  }
}

// Sends the highest bit first, the reverse of bits(): code(6, 3) puts out 1, 1, 0.
void BitWriter::code(uint32_t code, int len) {
  for (int i = len - 1; i >= 0; --i) bits((code >> i) & 1, 1);
}

void BitWriter::bytes(const Bytes& b) {
  for (uint8_t c : b) bits(c, 8);
}

// The last byte is filled up with zero bits; nothing is added when the count is already at a byte
// boundary.
Bytes BitWriter::finish() {
  if (count_ > 0) out_.push_back(static_cast<uint8_t>(acc_));
  count_ = 0;
  acc_ = 0;
  return out_;
}

namespace {

constexpr uint32_t kTableSize = 8192;
// Codes 0 to 255 are the single bytes and 256 introduces a control code, so strings start at 257.
constexpr uint32_t kFirstFree = 257;
constexpr uint32_t kClearFrom = kTableSize - 256;

class Shrinker {
 public:
  Shrinker() : prefix_(kTableSize, 0), children_(kTableSize, 0), used_(kTableSize, false) {}

  // Extends w while the longer string is known, then sends w and enters the longer one. ABAB sends
  // 65 and 66, entering AB as 257 and BA as 258, and then ends with 257.
  Bytes run(const Bytes& data) {
    if (data.empty()) return {};
    uint32_t w = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
      const auto found = strings_.find(key(w, data[i]));
      if (found != strings_.end()) {
        w = found->second;
        continue;
      }
      send(w);
      add(w, data[i]);
      w = data[i];
    }
    send(w);
    return out_.finish();
  }

 private:
  // Prefixes stay below 8192, so prefix and byte fit in 21 bits and no two pairs share a key.
  static uint32_t key(uint32_t prefix, uint8_t c) { return (prefix << 8) | c; }

  // Control code 1 widens the codes, itself sent at the old width. The first code of 512 or more
  // goes out as 256 and 1 in 9 bits, then the code in 10. The width never shrinks again, not even
  // after a clear.
  void send(uint32_t code) {
    while (code >= (1u << width_)) {
      out_.bits(256, width_);
      out_.bits(1, width_);
      ++width_;
    }
    out_.bits(code, width_);
  }

  void add(uint32_t w, uint8_t c) {
    // A clear is sent once the table is nearly full, at the first code that
    // is no leaf; only when none comes in time does the table fill up.
    const bool survives = w < kFirstFree || children_[w] > 0;
    // w is about to become the prefix of a new string. If it were a leaf, the clear would remove
    // it and the new entry would hang on a free code.
    if (next_ >= kClearFrom && survives) {
      out_.bits(256, width_);
      out_.bits(2, width_);
      clear_leaves();
    }
    if (next_ == kTableSize) return;  // full: nothing is added
    prefix_[next_] = w;
    suffix_[next_] = c;
    used_[next_] = true;
    // The count is kept for single bytes too, but only codes from 257 up are ever removed.
    ++children_[w];
    strings_[key(w, c)] = next_;
    while (next_ < kTableSize && used_[next_]) ++next_;
  }

  void clear_leaves() {
    // Only leaves of the table as it was are removed: a prefix whose last
    // child goes now stays.
    std::vector<uint32_t> leaves;
    for (uint32_t code = kFirstFree; code < kTableSize; ++code) {
      if (used_[code] && children_[code] == 0) leaves.push_back(code);
    }
    for (uint32_t code : leaves) {
      used_[code] = false;
      strings_.erase(key(prefix_[code], suffix_[code]));
      --children_[prefix_[code]];
    }
    // The search for a free code starts over, since the clear leaves gaps anywhere in the table.
    next_ = kFirstFree;
    while (next_ < kTableSize && used_[next_]) ++next_;
  }

  BitWriter out_;
  int width_ = 9;
  uint32_t next_ = kFirstFree;
  std::vector<uint32_t> prefix_;
  std::array<uint8_t, kTableSize> suffix_{};
  // Number of strings that extend each code; a used code with 0 is a leaf.
  std::vector<uint32_t> children_;
  std::vector<bool> used_;
  std::unordered_map<uint32_t, uint32_t> strings_;
};

constexpr uint8_t kDle = 144;

// The run stage: copies as DLE sequences, 144 itself as 144 0.
Bytes reduce_runs(const Bytes& data, int factor) {
  // The factor splits one byte between length and distance. Factor 4 leaves 4 bits for the length,
  // so mask is 15, max_distance 4096 and max_length 273.
  const int low_bits = 8 - factor;
  const uint32_t mask = (1u << low_bits) - 1;
  const uint32_t max_distance = ((255u >> low_bits) << 8) + 256;
  const uint32_t max_length = mask + 255 + 3;
  Bytes out;
  for (size_t i = 0; i < data.size();) {
    uint32_t best = 0;
    uint32_t best_distance = 0;
    // Tries each distance from the nearest out. A copy may overlap its own output, so a run of
    // equal bytes matches at distance 1.
    for (uint32_t d = 1; d <= max_distance && d <= i; ++d) {
      uint32_t n = 0;
      while (n < max_length && i + n < data.size() && data[i + n] == data[i + n - d]) ++n;
      // V may not be 0 (that is 144 itself): a length-3 copy from less than
      // 256 back cannot be said.
      if (n == 3 && d <= 256) continue;
      // Strictly greater, so the nearest of equally long matches wins.
      if (n > best) {
        best = n;
        best_distance = d;
      }
    }
    if (best < 3) {
      out.push_back(data[i]);
      if (data[i] == kDle) out.push_back(0);
      ++i;
      continue;
    }
    const uint32_t len = best - 3;
    const uint32_t far = best_distance - 1;
    out.push_back(kDle);
    // With factor 4, length 20 and distance 300, len is 17 and far is 299, and the copy is written
    // as 144, 31, 2, 43.
    out.push_back(static_cast<uint8_t>(((far >> 8) << low_bits) | std::min(len, mask)));
    // A full length field announces this byte, so it is written even when the remainder is 0.
    if (len >= mask) out.push_back(static_cast<uint8_t>(len - mask));
    out.push_back(static_cast<uint8_t>(far & 255));
    i += best;
  }
  return out;
}

// Bits needed for an index below n, at least 1: sizes 1 and 2 give 1, size 5 gives 3.
int index_width(size_t n) {
  int width = 1;
  while ((1u << width) < n) ++width;
  return width;
}

}  // namespace

Bytes shrink(const Bytes& data) {
  return Shrinker().run(data);
}

// The size of a follower set is written in 6 bits, so max_followers must not exceed 63.
Bytes reduce(const Bytes& data, int factor, int max_followers) {
  const Bytes stage = reduce_runs(data, factor);
  std::vector<std::vector<uint8_t>> sets(256);
  {
    std::vector<std::array<uint32_t, 256>> counts(256);
    for (auto& c : counts) c.fill(0);
    // The first byte counts as following a 0; the coding pass below must start the same way to use
    // the same sets.
    uint8_t last = 0;
    for (uint8_t c : stage) {
      ++counts[last][c];
      last = c;
    }
    for (int b = 0; b < 256; ++b) {
      std::vector<uint8_t> order;
      for (int c = 0; c < 256; ++c) {
        if (counts[b][c] > 0) order.push_back(static_cast<uint8_t>(c));
      }
      // Most frequent first, so the cut keeps the best ones. The stable sort leaves ties in byte
      // order, which makes the output repeatable.
      std::stable_sort(order.begin(), order.end(),
                       [&](uint8_t x, uint8_t y) { return counts[b][x] > counts[b][y]; });
      if (order.size() > static_cast<size_t>(max_followers)) order.resize(max_followers);
      sets[b] = order;
    }
  }
  BitWriter out;
  // The sets are written from byte 255 down to 0, ahead of the coded data.
  for (int b = 255; b >= 0; --b) {
    out.bits(static_cast<uint32_t>(sets[b].size()), 6);
    out.bytes(sets[b]);
  }
  uint8_t last = 0;
  for (uint8_t c : stage) {
    const std::vector<uint8_t>& set = sets[last];
    const auto at = std::find(set.begin(), set.end(), c);
    // Without a set there is no flag bit. That happens only when max_followers is 0, since
    // otherwise the set of last holds at least one follower.
    if (set.empty()) {
      out.bits(c, 8);
    } else if (at == set.end()) {
      out.bits(1, 1);
      out.bits(c, 8);
    } else {
      out.bits(0, 1);
      // In a set of 5 the index takes 3 bits, so with the flag the byte costs 4 bits instead of 9.
      out.bits(static_cast<uint32_t>(at - set.begin()), index_width(set.size()));
    }
    last = c;
  }
  return out.finish();
}

namespace {

void put16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes* b, uint32_t v) {
  put16(b, static_cast<uint16_t>(v));
  put16(b, static_cast<uint16_t>(v >> 16));
}

// The fields local headers and central records share, from "version
// needed" to the extra field's length.
void common_fields(Bytes* b, const OldMember& m) {
  put16(b, 10);
  put16(b, m.flags);
  put16(b, m.method);
  put16(b, 0x6000);  // 12:00:00
  put16(b, 0x5873);  // 2024-03-19
  // The checksum is taken over the plain bytes, not the packed ones.
  put32(b, static_cast<uint32_t>(crc32_z(0, m.data.data(), m.data.size())));
  put32(b, static_cast<uint32_t>(m.compressed.size()));
  put32(b, static_cast<uint32_t>(m.data.size()));
  put16(b, static_cast<uint16_t>(m.name.size()));
  put16(b, 0);
}

}  // namespace

Bytes make_old_zip(const std::vector<OldMember>& members) {
  Bytes out;
  Bytes dir;
  for (const OldMember& m : members) {
    // Taken before the header is written, because the directory record must point at its first
    // byte.
    const uint32_t offset = static_cast<uint32_t>(out.size());
    put32(&out, 0x04034b50);
    common_fields(&out, m);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.insert(out.end(), m.compressed.begin(), m.compressed.end());
    put32(&dir, 0x02014b50);
    put16(&dir, 10);  // made by 1.0, MS-DOS
    common_fields(&dir, m);
    put16(&dir, 0);  // comment
    put16(&dir, 0);  // disk
    put16(&dir, 0);  // internal attributes
    put32(&dir, 0x20);
    put32(&dir, offset);
    dir.insert(dir.end(), m.name.begin(), m.name.end());
  }
  // The directory starts where the members end, so this must be read before dir is appended.
  const uint32_t dir_offset = static_cast<uint32_t>(out.size());
  out.insert(out.end(), dir.begin(), dir.end());
  put32(&out, 0x06054b50);
  put16(&out, 0);
  put16(&out, 0);
  // The count is written twice: entries on this disk, then entries in all.
  put16(&out, static_cast<uint16_t>(members.size()));
  put16(&out, static_cast<uint16_t>(members.size()));
  put32(&out, static_cast<uint32_t>(dir.size()));
  put32(&out, dir_offset);
  put16(&out, 0);
  return out;
}

}  // namespace ziptest
