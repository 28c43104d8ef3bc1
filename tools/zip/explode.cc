// Method 6: LZ77 with a 4 or 8 KiB window, its literals, lengths and
// distances sent through code trees stored in front of the data.
#include <vector>

#include "tools/zip/implode.h"
#include "tools/zip/old_methods.h"
#include "tools/zip/old_methods_io.h"

namespace zipmethods {
namespace {

constexpr int kMaxCodeLength = kImplodeMaxCodeLength;

// A code tree: each value's code from its length, as the format builds
// them, decoded one bit at a time with the top bit first.
class Tree {
 public:
  // Reads the tree for `values` values. Returns false on bad data or the
  // end of the input; *why says what was bad ("" when the input ended).
  bool read(BitReader& bits, uint32_t values, std::string* why) {
    uint32_t n = 0;
    if (!bits.bits(8, &n)) return ended(why);
    std::vector<int> lengths;
    for (uint32_t i = 0; i <= n; ++i) {
      uint32_t b = 0;
      if (!bits.bits(8, &b)) return ended(why);
      const uint32_t count = (b >> 4) + 1;
      if (lengths.size() + count > values) return bad(why, "a code tree holds too many values");
      lengths.insert(lengths.end(), count, static_cast<int>(b & 15) + 1);
    }
    if (lengths.size() != values) return bad(why, "a code tree holds too few values");
    return build(lengths, why);
  }

  // Stores the next value in *value; false on a bit string that is no code
  // or the end of the input.
  bool decode(BitReader& bits, uint32_t* value, std::string* why) const {
    uint32_t code = 0;
    for (int len = 1; len <= kMaxCodeLength; ++len) {
      uint32_t bit = 0;
      if (!bits.bits(1, &bit)) return ended(why);
      code = (code << 1) | bit;
      if (count_[len] > 0 && code >= first_[len] && code - first_[len] < count_[len]) {
        *value = values_[offset_[len] + (code - first_[len])];
        return true;
      }
    }
    return bad(why, "imploded data holds a bit string that is no code");
  }

 private:
  static bool ended(std::string* why) {
    why->clear();
    return false;
  }
  static bool bad(std::string* why, const char* text) {
    *why = text;
    return false;
  }

  // Values of one length get consecutive codes in the walk's order, so a
  // length's codes are its first code and a count, its values kept in
  // that order.
  bool build(const std::vector<int>& lengths, std::string* why) {
    std::vector<uint32_t> walk;
    std::vector<uint32_t> codes;
    if (!tree_codes(lengths, &walk, &codes)) return bad(why, "a code tree has more codes than fit");
    int previous = 0;
    for (const uint32_t v : walk) {
      const int len = lengths[v];
      if (len != previous) {
        previous = len;
        first_[len] = codes[v];
        offset_[len] = static_cast<uint32_t>(values_.size());
      }
      values_.push_back(v);
      ++count_[len];
    }
    return true;
  }

  uint32_t first_[kMaxCodeLength + 1] = {};
  uint32_t count_[kMaxCodeLength + 1] = {};
  uint32_t offset_[kMaxCodeLength + 1] = {};
  std::vector<uint32_t> values_;
};

Status stopped(const BitReader& bits, const std::string& why) {
  if (!why.empty()) return corrupt(why);
  if (bits.failed()) return bits.status();
  return corrupt("imploded data ends too early");
}

}  // namespace

Status explode(bool big_window, bool literal_tree, const ReadFn& in, uint64_t size,
               const WriteFn& out) {
  BitReader bits(in);
  Output output(out, size);
  std::string why;
  Tree literals;
  Tree lengths;
  Tree distances;
  if (size == 0) return Status::Ok();
  if (literal_tree && !literals.read(bits, 256, &why)) return stopped(bits, why);
  if (!lengths.read(bits, 64, &why) || !distances.read(bits, 64, &why)) return stopped(bits, why);
  const int low_bits = big_window ? 7 : 6;
  const uint32_t min_length = literal_tree ? 3 : 2;
  while (!output.full()) {
    uint32_t flag = 0;
    if (!bits.bits(1, &flag)) return stopped(bits, why);
    bool written = true;
    if (flag == 1) {
      uint32_t c = 0;
      const bool got = literal_tree ? literals.decode(bits, &c, &why) : bits.bits(8, &c);
      if (!got) return stopped(bits, why);
      written = output.put(static_cast<uint8_t>(c));
    } else {
      uint32_t low = 0;
      uint32_t high = 0;
      uint32_t len = 0;
      if (!bits.bits(low_bits, &low) || !distances.decode(bits, &high, &why) ||
          !lengths.decode(bits, &len, &why)) {
        return stopped(bits, why);
      }
      uint32_t extra = 0;
      if (len == 63 && !bits.bits(8, &extra)) return stopped(bits, why);
      written = output.copy(((high << low_bits) | low) + 1, len + min_length + extra);
    }
    if (!written) return output.status();
  }
  if (!output.finish()) return output.status();
  return Status::Ok();
}

}  // namespace zipmethods
