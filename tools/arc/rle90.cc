#include "tools/arc/rle90.h"

namespace arc {
namespace {

constexpr uint8_t kRepeat = 0x90;
constexpr size_t kMaxRun = 255;
constexpr size_t kMinRun = 3;  // shorter runs cost no more written out

size_t run_length(ByteView in, size_t at) {
  size_t end = at + 1;
  while (end < in.size && end - at < kMaxRun && in.data[end] == in.data[at]) ++end;
  return end - at;
}

}  // namespace

Bytes rle90_encode(ByteView in) {
  Bytes out;
  out.reserve(in.size + in.size / 16 + 16);
  size_t i = 0;
  while (i < in.size) {
    const uint8_t c = in.data[i];
    if (c == kRepeat) {
      // Each 0x90 is written on its own as "90 00", runs of it included.
      out.push_back(kRepeat);
      out.push_back(0);
      ++i;
      continue;
    }
    const size_t run = run_length(in, i);
    out.push_back(c);
    if (run >= kMinRun) {
      out.push_back(kRepeat);
      out.push_back(static_cast<uint8_t>(run));
      i += run;
    } else {
      ++i;
    }
  }
  return out;
}

void Rle90Encoder::end_run(Bytes* out) {
  if (run_ >= kMinRun) {
    out->push_back(byte_);
    out->push_back(kRepeat);
    out->push_back(static_cast<uint8_t>(run_));
  } else {
    out->insert(out->end(), run_, byte_);
  }
  run_ = 0;
}

void Rle90Encoder::feed(const uint8_t* data, size_t n, Bytes* out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = data[i];
    if (run_ > 0 && c == byte_ && run_ < kMaxRun) {
      ++run_;
      continue;
    }
    if (run_ > 0) end_run(out);
    if (c == kRepeat) {
      // Each 0x90 is written on its own as "90 00", runs of it included.
      out->push_back(kRepeat);
      out->push_back(0);
      continue;
    }
    byte_ = c;
    run_ = 1;
  }
}

void Rle90Encoder::finish(Bytes* out) {
  if (run_ > 0) end_run(out);
}

}  // namespace arc
