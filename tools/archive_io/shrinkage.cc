#include "tools/archive_io/shrinkage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace archive_io {
namespace {

constexpr int kHashBits = 12;
constexpr uint16_t kNone = 0xFFFF;
constexpr size_t kLongestRepeat = 258;  // deflate's longest match
constexpr uint64_t kRepeatBits = 24;    // a length and a distance code with their extra bits
static_assert(kSampleMax < kNone, "sample positions fit the hash table's entries");

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

namespace {

// The bits of the sample's bytes coded one by one by their frequencies
// (its order-0 entropy, times its length).
double entropy_bits(const uint8_t* sample, size_t n) {
  // Four tables, so that neighbouring equal bytes do not wait on each
  // other's counts.
  uint32_t counts[4][256] = {};
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++counts[0][sample[i]];
    ++counts[1][sample[i + 1]];
    ++counts[2][sample[i + 2]];
    ++counts[3][sample[i + 3]];
  }
  for (; i < n; ++i) ++counts[0][sample[i]];
  double bits = 0;
  for (int v = 0; v < 256; ++v) {
    const uint32_t c = counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
    if (c != 0) bits += c * std::log2(static_cast<double>(n) / c);
  }
  return bits;
}

// Finds repeats of four bytes or more, each against the last earlier place
// of the same hash. After every 32 places in a row without one, the search
// steps one byte further, as data without repeats is the common case it
// must get through quickly; a repeat brings the step back to one.
void find_repeats(const uint8_t* sample, size_t n, uint64_t* repeats, size_t* covered) {
  uint16_t last[1u << kHashBits];
  std::memset(last, 0xFF, sizeof last);
  *repeats = 0;
  *covered = 0;
  size_t misses = 0;
  size_t i = 0;
  while (i + 4 <= n) {
    const uint32_t v = load32(sample + i);
    const uint32_t h = (v * 2654435761u) >> (32 - kHashBits);
    const uint16_t before = last[h];
    last[h] = static_cast<uint16_t>(i);
    if (before != kNone && load32(sample + before) == v) {
      size_t len = 4;
      while (i + len < n && len < kLongestRepeat && sample[before + len] == sample[i + len]) ++len;
      ++*repeats;
      *covered += len;
      i += len;
      misses = 0;
      continue;
    }
    i += 1 + (misses++ >> 5);
  }
}

}  // namespace

namespace {

// The estimate, cut short once the bytes coded one by one already come to
// `enough` bits or fewer (repeats could only make it smaller).
uint64_t estimate(const uint8_t* sample, size_t n, uint64_t enough) {
  if (n > kSampleMax) n = kSampleMax;
  if (n == 0) return 0;
  const double entropy = entropy_bits(sample, n);
  if (entropy <= static_cast<double>(enough)) return static_cast<uint64_t>(std::ceil(entropy));
  uint64_t repeats = 0;
  size_t covered = 0;
  find_repeats(sample, n, &repeats, &covered);
  const double per_byte = entropy / static_cast<double>(n);
  return static_cast<uint64_t>(std::ceil(per_byte * static_cast<double>(n - covered))) +
         repeats * kRepeatBits;
}

}  // namespace

uint64_t estimated_bits(const uint8_t* sample, size_t n) { return estimate(sample, n, 0); }

bool sample_will_not_shrink(const uint8_t* sample, size_t n) {
  if (n > kSampleMax) n = kSampleMax;
  const uint64_t bits = uint64_t{n} * 8;
  const uint64_t room = bits - bits / 8;
  // Bytes that code short one by one (text, programs) shrink whatever
  // repeats they hold: they are not looked for.
  return estimate(sample, n, room) > room;
}

SampleWindows sample_windows(uint64_t length) {
  SampleWindows w;
  if (length < kJudgedFrom) return w;
  if (length < 2 * kSampleWindow) {
    w.count = 1;
    w.length = static_cast<size_t>(std::min<uint64_t>(length, kSampleWindow));
    return w;
  }
  w.length = kSampleWindow;
  w.count = static_cast<int>(std::min<uint64_t>(kSampleWindows, length / kSampleWindow));
  for (int k = 0; k < w.count; ++k) w.offsets[k] = k * (length / w.count);
  return w;
}

bool will_not_shrink(const uint8_t* data, size_t len) {
  const SampleWindows w = sample_windows(len);
  if (w.count == 0) return false;
  if (w.count == 1) return sample_will_not_shrink(data, w.length);
  uint8_t sample[kSampleMax];
  for (int k = 0; k < w.count; ++k) {
    std::memcpy(sample + k * w.length, data + w.offsets[k], w.length);
  }
  return sample_will_not_shrink(sample, w.count * w.length);
}

Status will_not_shrink(Source& input, bool* result) {
  *result = false;
  const SampleWindows w = sample_windows(input.size());
  if (w.count == 0) return Status::Ok();
  uint8_t sample[kSampleMax];
  for (int k = 0; k < w.count; ++k) {
    Status st = input.read_at(w.offsets[k], sample + k * w.length, w.length);
    if (!st.ok()) return st;
  }
  *result = sample_will_not_shrink(sample, w.count * w.length);
  return Status::Ok();
}

}  // namespace archive_io
