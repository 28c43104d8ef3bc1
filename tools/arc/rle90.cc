#include "tools/arc/rle90.h"

#include <cstring>

#include "tools/arc/output_buffer.h"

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

Status rle90_decode(ByteView in, size_t limit, Bytes* out, PastLimit past) {
  OutputBuffer output(out, limit);
  // Puts n copies of a byte (or, from `source`, n literal bytes) out; at the
  // limit either fails or, for kStop, fills up to it and reports the end.
  enum class Put { kDone, kLimit };
  const auto put = [&output](const uint8_t* source, uint8_t value, size_t n) {
    const size_t take = n <= output.left() ? n : output.left();
    // At a limit of 0 nothing is reserved and the output may have no
    // storage at all: no copy then, not even an empty one from null.
    if (take > 0) {
      uint8_t* to = output.reserve(take);
      if (source != nullptr) {
        std::memcpy(to, source, take);
      } else {
        std::memset(to, value, take);
      }
      output.commit(take);
    }
    return take == n ? Put::kDone : Put::kLimit;
  };
  const auto past_limit = [past]() {
    return past == PastLimit::kFail ? damaged("data longer than stated") : Status::Ok();
  };

  bool have_previous = false;
  uint8_t previous = 0;
  size_t i = 0;
  while (i < in.size) {
    // The literal bytes up to the next 0x90 go out in one piece.
    const uint8_t* start = in.data + i;
    const void* found = std::memchr(start, kRepeat, in.size - i);
    const size_t literals = found != nullptr
                                ? static_cast<size_t>(static_cast<const uint8_t*>(found) - start)
                                : in.size - i;
    if (literals > 0) {
      if (put(start, 0, literals) == Put::kLimit) return past_limit();
      previous = start[literals - 1];
      have_previous = true;
      i += literals;
      continue;
    }
    if (i + 1 >= in.size) return damaged("packed data ends inside a repeat");
    const uint8_t count = in.data[i + 1];
    i += 2;
    if (count == 0) {
      if (put(nullptr, kRepeat, 1) == Put::kLimit) return past_limit();
      previous = kRepeat;
      have_previous = true;
      continue;
    }
    if (!have_previous) return damaged("packed data repeats before its first byte");
    if (put(nullptr, previous, count - 1u) == Put::kLimit) return past_limit();
  }
  return Status::Ok();
}

}  // namespace arc
