/*
 * Turns raw bytes into ARC's packed, crunched or squashed form and decodes stored bytes back.
 * Crunching runs RLE90, then LZW behind a width byte, in one call or through Cruncher, whose feeds
 * must all precede its finish.
 */
#include "tools/arc/methods.h"

#include <string>

#include "tools/arc/decode_stream.h"
#include "tools/arc/lzw.h"
#include "tools/arc/rle90.h"

namespace arc {
namespace {

constexpr uint8_t kCrunchWidth = 12;
constexpr int kSquashWidth = 13;

}  // namespace

const char* method_name(uint8_t method) {
  const ArcMethod* row = arc_method(method);
  return row != nullptr ? row->name : "Unknown";
}

Bytes encode_packed(ByteView raw) {
  return rle90_encode(raw);
}

Bytes encode_crunched(ByteView raw) {
  return crunch_packed(rle90_encode(raw));
}

Bytes crunch_packed(ByteView packed) {
  Bytes out{kCrunchWidth};
  const Bytes lzw = lzw_encode(packed, kCrunchWidth);
  out.insert(out.end(), lzw.begin(), lzw.end());
  return out;
}

Bytes encode_squashed(ByteView raw) {
  return lzw_encode(raw, kSquashWidth);
}

Cruncher::Cruncher() : coder_(kCrunchWidth) {}

void Cruncher::start(Bytes* out) {
  // Both feed and finish come through here, so the width byte goes out once, ahead of the codes,
  // and empty input still yields the single byte 12.
  if (started_) return;
  started_ = true;
  out->push_back(kCrunchWidth);
}

void Cruncher::feed(const uint8_t* data, size_t n, Bytes* out) {
  start(out);
  // The packer appends, so bytes left from the last piece would be coded twice.
  packed_.clear();
  packer_.feed(data, n, &packed_);
  coder_.feed(packed_.data(), packed_.size(), out);
}

void Cruncher::finish(Bytes* out) {
  start(out);
  packed_.clear();
  // A run may still be held back here; it must reach the coder before the last code is written.
  packer_.finish(&packed_);
  coder_.feed(packed_.data(), packed_.size(), out);
  coder_.finish(out);
}

Status decode_method(uint8_t method, ByteView stored, size_t length, Bytes* out) {
  out->clear();
  // The one decoder there is, the one that works in pieces, over the bytes.
  archive_io::MemorySource source(stored.data, stored.size);
  BytesOutput output(out);
  Status status = decode_stream(method, StoredBytes{source, 0, stored.size}, length, &output);
  if (!status.ok()) return status;
  // Ten bytes decoded without error where twelve were stated still count as damage.
  if (out->size() != length) return damaged("data shorter than stated");
  return Status::Ok();
}

}  // namespace arc
