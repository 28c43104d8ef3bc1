// Whether a file is worth compressing, judged from a small sample of it.
//
// Compressing a file that will not shrink (an archive of compressed
// members, above all) costs far more than copying it, only to find at the
// end that the compressed form is no smaller, or a few per cent smaller.
// A file of kJudgedFrom bytes or more is therefore judged first: up to
// kSampleWindows windows of kSampleWindow bytes (one window, the whole
// file, when it is shorter than two) are read, each at the start of an
// equal part of the file (so the first is its start, and its very end,
// where an archive keeps its directory, is not taken), and the length a
// Lempel-Ziv coder with Huffman-coded literals would give them is
// estimated: repeats of four bytes or more, found through a small hash
// table, cost a fixed 24 bits, every other byte the sample's byte entropy
// per byte. The file is kept as it is when that saves less than 1/8:
// compressed data comes out near 0%, ordinary text near 50% and more. A
// shorter file is compressed and the result compared with it; the
// estimate of a short sample also leans towards compressing, as few bytes
// show less entropy than the source they come from.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/archive_io/status.h"
#include "tools/archive_io/streams.h"

namespace archive_io {

constexpr size_t kJudgedFrom = 1024;
constexpr size_t kSampleWindow = 4096;
constexpr int kSampleWindows = 4;
constexpr size_t kSampleMax = kSampleWindow * kSampleWindows;

// The estimated length, in bits, of `n` sample bytes compressed (at most
// kSampleMax are looked at).
uint64_t estimated_bits(const uint8_t* sample, size_t n);

// True when the estimate for the sample saves less than 1/8 of its length.
bool sample_will_not_shrink(const uint8_t* sample, size_t n);

// The windows of a file of `length` bytes (at least kJudgedFrom).
struct SampleWindows {
  int count = 0;
  size_t length = 0;  // of each window
  uint64_t offsets[kSampleWindows] = {};
};
SampleWindows sample_windows(uint64_t length);

// The judgement of a whole file, held in memory or read through a Source:
// false for a file shorter than kJudgedFrom, which is to be compressed and
// compared.
bool will_not_shrink(const uint8_t* data, size_t len);
Status will_not_shrink(Source& input, bool* result);

}  // namespace archive_io
