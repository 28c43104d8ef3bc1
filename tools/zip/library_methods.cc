#include "tools/zip/library_methods.h"

#include <bzlib.h>
#include <lzma.h>

#include <algorithm>
#include <memory>
#include <string>

namespace zipmethods {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Feeds a library's stream: input pieces from the ReadFn, output pieces to
// the WriteFn, at most `size` bytes out in all. `step` runs the library
// once over (next_in, avail_in, next_out, avail_out) and says whether the
// stream ended, went on, or is damaged.
enum class Step { kMore, kEnd, kBad };

template <typename StepFn>
Status pump(const ReadFn& in, uint64_t size, const WriteFn& out, const char* name, StepFn step) {
  std::unique_ptr<uint8_t[]> ibuf(new uint8_t[kChunk]);
  std::unique_ptr<uint8_t[]> obuf(new uint8_t[kChunk]);
  const uint8_t* next_in = ibuf.get();
  size_t avail_in = 0;
  bool input_over = false;
  uint64_t written = 0;
  (void)name;
  while (written < size) {
    if (avail_in == 0 && !input_over) {
      size_t got = 0;
      Status st = in(ibuf.get(), kChunk, &got);
      if (!st.ok()) return st;
      next_in = ibuf.get();
      avail_in = got;
      input_over = got == 0;
    }
    const size_t room = static_cast<size_t>(std::min<uint64_t>(kChunk, size - written));
    size_t produced = 0;
    const size_t in_before = avail_in;
    const Step s = step(&next_in, &avail_in, obuf.get(), room, &produced, input_over);
    if (s == Step::kBad) return corrupt("compressed data is corrupt");
    if (produced > 0) {
      Status st = out(obuf.get(), produced);
      if (!st.ok()) return st;
      written += produced;
    }
    if (s == Step::kEnd && written < size) return corrupt("compressed data ends too early");
    if (produced == 0 && avail_in == in_before && input_over) {
      return corrupt("compressed data ends too early");
    }
  }
  return Status::Ok();
}

}  // namespace

Status bunzip2(const ReadFn& in, uint64_t size, const WriteFn& out) {
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) {
    return Status::Make(Fault::kIo, "out of memory for bzip2");
  }
  Status r = pump(in, size, out, "bzip2",
                  [&](const uint8_t** next_in, size_t* avail_in, uint8_t* obuf, size_t room,
                      size_t* produced, bool) {
                    z.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(*next_in));
                    z.avail_in = static_cast<unsigned>(*avail_in);
                    z.next_out = reinterpret_cast<char*>(obuf);
                    z.avail_out = static_cast<unsigned>(room);
                    const int rc = BZ2_bzDecompress(&z);
                    *produced = room - z.avail_out;
                    *avail_in = z.avail_in;
                    *next_in = reinterpret_cast<const uint8_t*>(z.next_in);
                    if (rc == BZ_STREAM_END) return Step::kEnd;
                    return rc == BZ_OK ? Step::kMore : Step::kBad;
                  });
  BZ2_bzDecompressEnd(&z);
  return r;
}

namespace {

// The dictionary an LZMA member may have the decoder hold. liblzma takes
// the whole of the size the member's properties declare and fills it as it
// writes, so the size is taken no larger than the member itself (the data
// can never reach further back than what it has written) and refused past
// this ceiling: 64 MiB is what 7z's largest preset declares, so every member
// 7z makes is read.
constexpr uint32_t kLzmaDictionaryCeiling = 64u << 20;

// Sets the dictionary of `options` to the one the decoder of a member of
// `size` bytes holds; a result that is not ok when that is past the ceiling.
Status bound_lzma_dictionary(uint64_t size, lzma_options_lzma* options) {
  const uint64_t reachable = std::max<uint64_t>(size, LZMA_DICT_SIZE_MIN);
  if (options->dict_size > reachable) options->dict_size = static_cast<uint32_t>(reachable);
  if (options->dict_size <= kLzmaDictionaryCeiling) return Status::Ok();
  const uint64_t mib = (static_cast<uint64_t>(options->dict_size) + (1u << 20) - 1) >> 20;
  return Status::Make(Fault::kUnsupported,
                      "its LZMA dictionary of " + std::to_string(mib) + " MiB is more than the " +
                          std::to_string(kLzmaDictionaryCeiling >> 20) + " MiB that is supported");
}

// Reads ZIP's 4-byte LZMA header and the properties, and sets up a raw
// LZMA1 decoder with them for a member of `size` bytes.
Status start_lzma(const ReadFn& in, uint64_t size, lzma_stream* z) {
  uint8_t head[9];
  for (size_t have = 0; have < sizeof head;) {
    size_t got = 0;
    Status st = in(head + have, sizeof head - have, &got);
    if (!st.ok()) return st;
    if (got == 0) return corrupt("LZMA header cut short");
    have += got;
  }
  if (head[2] != 5 || head[3] != 0) return corrupt("LZMA properties of an unknown length");
  lzma_filter filters[2];
  filters[0].id = LZMA_FILTER_LZMA1;
  filters[0].options = nullptr;
  filters[1].id = LZMA_VLI_UNKNOWN;
  if (lzma_properties_decode(&filters[0], nullptr, head + 4, 5) != LZMA_OK) {
    return corrupt("bad LZMA properties");
  }
  Status bounded = bound_lzma_dictionary(size, static_cast<lzma_options_lzma*>(filters[0].options));
  const lzma_ret rc = bounded.ok() ? lzma_raw_decoder(z, filters) : LZMA_OK;
  free(filters[0].options);
  if (!bounded.ok()) return bounded;
  // Within the ceiling, only a host short of memory fails this way: said
  // as it is, not as damage.
  if (rc == LZMA_MEM_ERROR) {
    return Status::Make(Fault::kUnsupported, "no memory for its LZMA dictionary");
  }
  if (rc != LZMA_OK) return corrupt("bad LZMA properties");
  return Status::Ok();
}

}  // namespace

Status unlzma(const ReadFn& in, uint64_t size, const WriteFn& out) {
  if (size == 0) return Status::Ok();
  lzma_stream z = LZMA_STREAM_INIT;
  Status r = start_lzma(in, size, &z);
  if (r.ok()) {
    r = pump(in, size, out, "LZMA",
             [&](const uint8_t** next_in, size_t* avail_in, uint8_t* obuf, size_t room,
                 size_t* produced, bool input_over) {
               z.next_in = *next_in;
               z.avail_in = *avail_in;
               z.next_out = obuf;
               z.avail_out = room;
               const lzma_ret rc = lzma_code(&z, input_over ? LZMA_FINISH : LZMA_RUN);
               *produced = room - z.avail_out;
               *avail_in = z.avail_in;
               *next_in = z.next_in;
               if (rc == LZMA_STREAM_END) return Step::kEnd;
               return rc == LZMA_OK || rc == LZMA_BUF_ERROR ? Step::kMore : Step::kBad;
             });
  }
  lzma_end(&z);
  return r;
}

}  // namespace zipmethods
