// Methods 2 to 5: bytes chosen from follower sets, then runs copied from
// earlier output behind the byte 144.
#include <cstring>

#include "tools/zip/old_methods.h"
#include "tools/zip/old_methods_io.h"

namespace zipmethods {
namespace {

constexpr uint8_t kDle = 144;
constexpr uint32_t kMaxFollowers = 32;

// The bits an index into a set of n followers takes: enough for n - 1,
// at least one.
int index_width(uint32_t n) {
  int width = 1;
  while ((1u << width) < n) ++width;
  return width;
}

// The first stage: each byte drawn from the follower set of the one
// before, or sent as it is.
class Followers {
 public:
  explicit Followers(BitReader& bits) : bits_(bits) {}

  // Reads the 256 sets, the one of byte 255 first. False on bad data or
  // the end of the input (bad() tells).
  bool read_sets() {
    for (int b = 255; b >= 0; --b) {
      uint32_t n = 0;
      if (!bits_.bits(6, &n)) return false;
      if (n > kMaxFollowers) return fail();
      count_[b] = n;
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t v = 0;
        if (!bits_.bits(8, &v)) return false;
        sets_[b][i] = static_cast<uint8_t>(v);
      }
    }
    return true;
  }

  bool next(uint8_t* out) {
    const uint32_t n = count_[last_];
    uint32_t v = 1;
    if (n > 0 && !bits_.bits(1, &v)) return false;
    if (v == 1) {
      if (!bits_.bits(8, &v)) return false;
    } else {
      if (!bits_.bits(index_width(n), &v)) return false;
      if (v >= n) return fail();
      v = sets_[last_][v];
    }
    last_ = static_cast<uint8_t>(v);
    *out = last_;
    return true;
  }

  bool bad() const { return bad_; }

 private:
  bool fail() {
    bad_ = true;
    return false;
  }

  BitReader& bits_;
  uint8_t sets_[256][kMaxFollowers] = {};
  uint32_t count_[256] = {};
  uint8_t last_ = 0;
  bool bad_ = false;
};

Status stopped(const Followers& followers, const BitReader& bits) {
  if (followers.bad()) return corrupt("reduced data has a bad follower set");
  if (bits.failed()) return bits.status();
  return corrupt("reduced data ends too early");
}

}  // namespace

Status unreduce(int factor, const ReadFn& in, uint64_t size, const WriteFn& out) {
  if (factor < 1 || factor > 4) return corrupt("no such reduce factor");
  BitReader bits(in);
  Output output(out, size);
  Followers followers(bits);
  if (size > 0 && !followers.read_sets()) return stopped(followers, bits);
  const int low_bits = 8 - factor;
  const uint32_t len_mask = (1u << low_bits) - 1;
  int state = 0;
  uint32_t v = 0;
  uint32_t len = 0;
  while (!output.full()) {
    uint8_t c = 0;
    if (!followers.next(&c)) return stopped(followers, bits);
    bool written = true;
    switch (state) {
      case 0:
        if (c == kDle) {
          state = 1;
        } else {
          written = output.put(c);
        }
        break;
      case 1:
        if (c == 0) {
          written = output.put(kDle);
          state = 0;
        } else {
          v = c;
          len = c & len_mask;
          state = len == len_mask ? 2 : 3;
        }
        break;
      case 2:
        len += c;
        state = 3;
        break;
      default:
        written = output.copy((v >> low_bits) * 256 + c + 1, len + 3);
        state = 0;
        break;
    }
    if (!written) return output.status();
  }
  if (!output.finish()) return output.status();
  return Status::Ok();
}

}  // namespace zipmethods
