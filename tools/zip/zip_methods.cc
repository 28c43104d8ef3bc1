#include "tools/zip/zip_methods.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <memory>

#include "tools/zip/crc32.h"
#include "tools/zip/library_methods.h"
#include "tools/zip/old_methods.h"
#include "tools/zip/zip_format.h"

namespace zipcore {

Status damaged(const Member& m, const std::string& why) {
  return Status::Make(Fault::kDamaged, m.name + ": " + why);
}

namespace {

constexpr size_t kChunk = 64 * 1024;

// The room for pieces of `n` bytes: a chunk, or less for a shorter member
// (a mail message is a few kilobytes). At least one byte.
size_t chunk_for(uint64_t n) {
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(kChunk, n)));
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

// The methods whose decoders pull compressed bytes from the member's data
// only and push decoded bytes to `out` (old_methods.h, library_methods.h):
// `decode` runs one of them over the two ends.
template <typename Decode>
Status through_pipes(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc,
                     Decode decode) {
  uint64_t read = 0;
  const zipmethods::ReadFn in = [&](uint8_t* buf, size_t cap, size_t* got) {
    *got = static_cast<size_t>(std::min<uint64_t>(cap, m.compressed_size - read));
    if (*got == 0) return Status::Ok();
    read += *got;
    return bytes.read_at(start + read - *got, buf, *got);
  };
  const zipmethods::WriteFn sink = [&](const uint8_t* buf, size_t n) {
    *crc = crc32(*crc, buf, n);
    return out.write(buf, n);
  };
  Status st = decode(in, m.uncompressed_size, sink);
  if (st.fault == Fault::kDamaged)
    return damaged(m, "compressed data is corrupt (" + st.message + ")");
  // Sound data that needs more than the decoder holds (an LZMA dictionary
  // past its ceiling): said of the member.
  if (st.fault == Fault::kUnsupported) return Status::Make(Fault::kUnsupported, m.name + ": " + st.message);
  return st;
}

Status unshrink(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  return through_pipes(bytes, m, start, out, crc, zipmethods::unshrink);
}

Status unreduce(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  const int factor = m.method - format::kMethodReducedFirst + 1;
  return through_pipes(
      bytes, m, start, out, crc,
      [factor](const zipmethods::ReadFn& in, uint64_t size, const zipmethods::WriteFn& to) {
        return zipmethods::unreduce(factor, in, size, to);
      });
}

Status explode(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  const bool big_window = (m.flags & format::kFlagImplodeBigWindow) != 0;
  const bool literal_tree = (m.flags & format::kFlagImplodeLiteralTree) != 0;
  return through_pipes(
      bytes, m, start, out, crc,
      [=](const zipmethods::ReadFn& in, uint64_t size, const zipmethods::WriteFn& to) {
        return zipmethods::explode(big_window, literal_tree, in, size, to);
      });
}

Status bunzip2(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  return through_pipes(bytes, m, start, out, crc, zipmethods::bunzip2);
}

Status unlzma(Source& bytes, const Member& m, uint64_t start, Sink& out, uint32_t* crc) {
  return through_pipes(bytes, m, start, out, crc, zipmethods::unlzma);
}

const char* const kDeflateLevels[] = {"DeflatN", "DeflatX", "DeflatF", "DeflatS"};

// Deflate gives at most 1032 bytes for one byte of data. A shrink code of
// 13 bits can stand for a string of thousands of bytes, so the old
// methods get a bound that only rules out the absurd.
constexpr uint64_t kDeflateMost = 1032;
constexpr uint64_t kOldMost = 8192;

const MethodRow kMethods[] = {
    {0, "Stored", nullptr, copy_stored, "Storing", format::kVersionStored, kOwnLength},
    {1, "Shrunk", nullptr, unshrink, nullptr, 10, kOldMost},
    {2, "Reduce1", nullptr, unreduce, nullptr, 10, kOldMost},
    {3, "Reduce2", nullptr, unreduce, nullptr, 10, kOldMost},
    {4, "Reduce3", nullptr, unreduce, nullptr, 10, kOldMost},
    {5, "Reduce4", nullptr, unreduce, nullptr, 10, kOldMost},
    {6, "Implode", nullptr, explode, "Imploding", format::kVersionStored, kOldMost},
    {7, "Tokeniz", nullptr, nullptr, nullptr, 10, kUnbounded},
    {8, "DeflatN", kDeflateLevels, inflate_member, "Deflating", format::kVersionDeflated,
     kDeflateMost},
    {9, "Defl64", nullptr, nullptr, nullptr, 21, kUnbounded},
    {10, "DCLImpl", nullptr, nullptr, nullptr, 25, kUnbounded},
    {12, "BZip2", nullptr, bunzip2, nullptr, 46, kUnbounded},
    {14, "LZMA", nullptr, unlzma, nullptr, 63, kUnbounded},
    {18, "Terse", nullptr, nullptr, nullptr, 63, kUnbounded},
    {19, "LZ77", nullptr, nullptr, nullptr, 63, kUnbounded},
    {93, "Zstd", nullptr, nullptr, nullptr, 63, kUnbounded},
    {95, "XZ", nullptr, nullptr, nullptr, 63, kUnbounded},
    {96, "JPEG", nullptr, nullptr, nullptr, 63, kUnbounded},
    {97, "WavPack", nullptr, nullptr, nullptr, 63, kUnbounded},
    {98, "PPMd", nullptr, nullptr, nullptr, 63, kUnbounded},
    {99, "AES", nullptr, nullptr, nullptr, 51, kUnbounded},
};

}  // namespace

const MethodRow* method_row(uint16_t number) {
  for (const MethodRow& row : kMethods) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

uint64_t most_length(const MethodRow& row, uint64_t compressed) {
  if (row.most_per_byte == kOwnLength) return compressed;
  if (row.most_per_byte == kUnbounded) return UINT64_MAX;
  return (compressed + 1) * row.most_per_byte;
}

}  // namespace zipcore
