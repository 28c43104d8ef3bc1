#include "tools/zip/zip_extract.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "tools/zip/crc32.h"
#include "tools/zip/library_methods.h"
#include "tools/zip/old_methods.h"
#include "tools/zip/zip_format.h"

namespace zipcore {
namespace {

using format::get16;
using format::get32;

constexpr size_t kChunk = 64 * 1024;

// The room for pieces of `n` bytes: a chunk, or less for a shorter member
// (a mail message is a few kilobytes). At least one byte.
size_t chunk_for(uint64_t n) {
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(kChunk, n)));
}

Status damaged(const Member& m, const std::string& why) {
  return Status::Make(Fault::kDamaged, m.name + ": " + why);
}

// Where the member's compressed bytes lie, from its local header.
Status locate_data(Source& bytes, const Archive& archive, const Member& m, uint64_t* start) {
  uint8_t header[format::kLocalSize];
  Status st = bytes.read_at(m.local_offset, header, sizeof header);
  if (!st.ok()) return st;
  if (get32(header) != format::kLocalSignature) return damaged(m, "local header is missing");
  if (get16(header + format::kLocalMethod) != m.method ||
      (get16(header + format::kLocalFlags) & format::kFlagEncrypted) !=
          (m.flags & format::kFlagEncrypted)) {
    return damaged(m, "local header disagrees with the central directory");
  }
  *start = static_cast<uint64_t>(m.local_offset) + format::kLocalSize +
           get16(header + format::kLocalNameLength) + get16(header + format::kLocalExtraLength);
  if (*start > archive.directory_offset() ||
      m.compressed_size > archive.directory_offset() - *start) {
    return damaged(m, "data runs past the end of the member data (truncated?)");
  }
  return Status::Ok();
}

Status copy_stored(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  if (m.compressed_size != m.uncompressed_size) {
    return damaged(m, "stored member with differing sizes");
  }
  const size_t chunk = chunk_for(m.compressed_size);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[chunk]);
  uint64_t done = 0;
  while (done < m.compressed_size) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, m.compressed_size - done));
    Status st = bytes.read_at(start + done, buf.get(), n);
    if (st.ok()) st = out.write(buf.get(), n);
    if (!st.ok()) return st;
    *crc = crc32(*crc, buf.get(), n);
    done += n;
  }
  return Status::Ok();
}

// Owns a zlib inflate stream.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  bool ok() const { return ok_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

Status inflate_member(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  Inflater inflater;
  if (!inflater.ok()) return Status::Make(Fault::kIo, "out of memory for inflating");
  z_stream* z = inflater.get();
  // Room for a short member's bytes only; one byte more out than its
  // recorded length, so that data longer than that is seen.
  const size_t in_chunk = chunk_for(m.compressed_size);
  const size_t out_chunk = chunk_for(std::min<uint64_t>(m.uncompressed_size, kChunk - 1) + 1);
  std::unique_ptr<uint8_t[]> in(new uint8_t[in_chunk]);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[out_chunk]);
  uint64_t read = 0;
  uint64_t written = 0;
  for (;;) {
    if (z->avail_in == 0 && read < m.compressed_size) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(in_chunk, m.compressed_size - read));
      Status st = bytes.read_at(start + read, in.get(), n);
      if (!st.ok()) return st;
      read += n;
      z->next_in = in.get();
      z->avail_in = static_cast<uInt>(n);
    }
    z->next_out = buf.get();
    z->avail_out = static_cast<uInt>(out_chunk);
    const uInt input_before = z->avail_in;
    // With all of the data given, Z_FINISH: a stream that then ends in this
    // step needs no 32 KB window kept behind it (one that does not goes on
    // as with Z_NO_FLUSH).
    const int rc = inflate(z, read == m.compressed_size ? Z_FINISH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      return damaged(m, "compressed data is corrupt");
    }
    const size_t produced = out_chunk - z->avail_out;
    if (written + produced > m.uncompressed_size) {
      return damaged(m, "data is longer than its recorded size");
    }
    if (produced > 0) {
      Status st = out.write(buf.get(), produced);
      if (!st.ok()) return st;
      *crc = crc32(*crc, buf.get(), produced);
      written += produced;
    }
    if (rc == Z_STREAM_END) {
      if (written != m.uncompressed_size)
        return damaged(m, "data is shorter than its recorded size");
      return Status::Ok();
    }
    // A step that neither consumed nor produced anything means the stream
    // was cut short; without this check a truncated stream would spin here.
    if (produced == 0 && z->avail_in == input_before && z->avail_in == 0 &&
        read == m.compressed_size) {
      return damaged(m, "compressed data ends too early");
    }
    if (produced == 0 && z->avail_in == input_before && z->avail_in != 0) {
      return damaged(m, "compressed data is corrupt");
    }
  }
}

bool is_old_method(uint16_t method) {
  return method >= format::kMethodShrunk && method <= format::kMethodImploded;
}

bool is_library_method(uint16_t method) {
  return method == format::kMethodBzip2 || method == format::kMethodLzma;
}

// Shrunk, reduced, imploded, bzip2 and LZMA members, through their
// decoders: compressed bytes pulled from the member's data only, decoded
// bytes pushed to `out`.
Status decode_other_method(Source& bytes, const Member& m, uint64_t start, Sink& out,
                           uint32_t* crc) {
  uint64_t read = 0;
  Status io;
  const zipmethods::ReadFn in = [&](uint8_t* buf, size_t cap, size_t* got) {
    *got = static_cast<size_t>(std::min<uint64_t>(cap, m.compressed_size - read));
    if (*got == 0) return true;
    io = bytes.read_at(start + read, buf, *got);
    read += *got;
    return io.ok();
  };
  const zipmethods::WriteFn sink = [&](const uint8_t* buf, size_t n) {
    io = out.write(buf, n);
    *crc = crc32(*crc, buf, n);
    return io.ok();
  };
  zipmethods::Result r;
  if (m.method == format::kMethodShrunk) {
    r = zipmethods::unshrink(in, m.uncompressed_size, sink);
  } else if (m.method == format::kMethodBzip2) {
    r = zipmethods::bunzip2(in, m.uncompressed_size, sink);
  } else if (m.method == format::kMethodLzma) {
    r = zipmethods::unlzma(in, m.uncompressed_size, sink);
  } else if (m.method == format::kMethodImploded) {
    r = zipmethods::explode((m.flags & format::kFlagImplodeBigWindow) != 0,
                            (m.flags & format::kFlagImplodeLiteralTree) != 0, in,
                            m.uncompressed_size, sink);
  } else {
    r = zipmethods::unreduce(m.method - format::kMethodReducedFirst + 1, in, m.uncompressed_size,
                             sink);
  }
  if (r.outcome == zipmethods::Outcome::kCorrupt) {
    return damaged(m, "compressed data is corrupt (" + r.why + ")");
  }
  if (r.outcome == zipmethods::Outcome::kUnsupported) {
    return Status::Make(Fault::kUnsupported, m.name + ": " + r.why);
  }
  return r.ok() ? Status::Ok() : io;
}

}  // namespace

Status check_decodable(const Member& m) {
  if (m.encrypted()) {
    return Status::Make(
        Fault::kUnsupported,
        m.name + ": encrypted (" + method_name(m.method, m.flags) + "), which is not supported");
  }
  if (m.method != format::kMethodStored && m.method != format::kMethodDeflated &&
      !is_old_method(m.method) && !is_library_method(m.method)) {
    return Status::Make(Fault::kUnsupported,
                        m.name + ": compression method " + std::to_string(m.method) + " (" +
                            method_name(m.method, m.flags) + ") is not supported");
  }
  return Status::Ok();
}

Status extract_member(Source& bytes, const Archive& archive, const Member& m, Sink& out) {
  Status st = check_decodable(m);
  if (!st.ok()) return st;
  uint64_t start = 0;
  st = locate_data(bytes, archive, m, &start);
  if (!st.ok()) return st;
  // Deflate gives at most 1032 bytes for one byte of data, and stored data is
  // its own length: a member that claims more is damaged, and no room is
  // reserved for a length that its data cannot give.
  // A shrink code of 13 bits can stand for a string of thousands of bytes,
  // so the old methods get a bound that only rules out the absurd. bzip2
  // and LZMA have no useful bound (a long run shrinks to almost nothing):
  // their length is checked as they decode.
  const uint64_t per_byte = is_old_method(m.method) ? 8192 : 1032;
  const uint64_t most = m.method == format::kMethodStored ? m.compressed_size
                        : is_library_method(m.method)     ? UINT64_MAX
                                                          : (m.compressed_size + 1) * per_byte;
  if (m.uncompressed_size > most) return damaged(m, "recorded length is more than its data holds");
  st = out.reserve(m.uncompressed_size);
  if (!st.ok()) return st;
  uint32_t crc = 0;
  if (m.method == format::kMethodStored) {
    st = copy_stored(bytes, m, start, out, &crc);
  } else if (m.method == format::kMethodDeflated) {
    st = inflate_member(bytes, m, start, out, &crc);
  } else {
    st = decode_other_method(bytes, m, start, out, &crc);
  }
  if (!st.ok()) return st;
  if (crc != m.crc32) {
    char text[80];
    std::snprintf(text, sizeof text, "CRC error (recorded %08x, data gives %08x)",
                  static_cast<unsigned>(m.crc32), static_cast<unsigned>(crc));
    return damaged(m, text);
  }
  return Status::Ok();
}

}  // namespace zipcore
