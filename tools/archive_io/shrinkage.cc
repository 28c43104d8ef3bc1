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

uint64_t estimated_bits(const uint8_t* sample, size_t n) {
  if (n > kSampleMax) n = kSampleMax;
  uint16_t last[1u << kHashBits];
  std::memset(last, 0xFF, sizeof last);
  uint32_t counts[256] = {};
  uint64_t repeats = 0;
  size_t literals = 0;
  size_t i = 0;
  while (i + 4 <= n) {
    const uint32_t v = load32(sample + i);
    const uint32_t h = (v * 2654435761u) >> (32 - kHashBits);
    const uint16_t before = last[h];
    last[h] = static_cast<uint16_t>(i);
    if (before != kNone && load32(sample + before) == v) {
      size_t len = 4;
      while (i + len < n && len < kLongestRepeat && sample[before + len] == sample[i + len]) ++len;
      ++repeats;
      i += len;
      continue;
    }
    ++counts[sample[i++]];
    ++literals;
  }
  for (; i < n; ++i, ++literals) ++counts[sample[i]];
  double literal_bits = 0;
  for (uint32_t c : counts) {
    if (c != 0) literal_bits += c * std::log2(static_cast<double>(literals) / c);
  }
  return static_cast<uint64_t>(std::ceil(literal_bits)) + repeats * kRepeatBits;
}

bool sample_will_not_shrink(const uint8_t* sample, size_t n) {
  if (n > kSampleMax) n = kSampleMax;
  const uint64_t bits = uint64_t{n} * 8;
  return estimated_bits(sample, n) > bits - bits / 8;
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
