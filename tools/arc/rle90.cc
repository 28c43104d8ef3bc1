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

Status rle90_decode(ByteView in, size_t limit, Bytes* out, PastLimit past) {
  const auto too_long = [past, limit, out]() {
    if (past == PastLimit::kFail) return Status::error("data longer than stated");
    out->resize(limit);
    return Status::ok();
  };
  bool have_previous = false;
  uint8_t previous = 0;
  size_t i = 0;
  while (i < in.size) {
    const uint8_t c = in.data[i++];
    if (c != kRepeat) {
      if (out->size() >= limit) return too_long();
      out->push_back(c);
      previous = c;
      have_previous = true;
      continue;
    }
    if (i >= in.size) return Status::error("packed data ends inside a repeat");
    const uint8_t count = in.data[i++];
    if (count == 0) {
      if (out->size() >= limit) return too_long();
      out->push_back(kRepeat);
      previous = kRepeat;
      have_previous = true;
      continue;
    }
    if (!have_previous) return Status::error("packed data repeats before its first byte");
    const size_t more = count - 1u;
    if (more > limit - out->size()) {
      out->insert(out->end(), limit - out->size(), previous);
      return too_long();
    }
    out->insert(out->end(), more, previous);
  }
  return Status::ok();
}

}  // namespace arc
