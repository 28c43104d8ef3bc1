#include "tools/arc/decode_stream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/arc/methods.h"

namespace arc {
namespace {

constexpr uint8_t kRepeat = 0x90;
constexpr uint8_t kCrunchWidth = 12;
constexpr int kSquashWidth = 13;
constexpr uint32_t kClearCode = 256;
constexpr uint32_t kFirstEntry = 257;
constexpr int kStartWidth = 9;
constexpr int kMaxNodes = 256;
constexpr int kEndSymbol = 256;

const char kReadFailed[] = "the archive cannot be read";
const char kTooLong[] = "data longer than stated";

// The room for pieces of a stretch of `n` bytes: a piece, or less when the
// whole stretch is shorter (a mail message is a few kilobytes, and room
// that is never used still costs its clearing). At least one byte.
size_t piece_room(size_t piece, uint64_t n) {
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(piece, n)));
}

// RLE90 never more than doubles its input (each 0x90 becomes two bytes), so
// a valid packed stream for `length` bytes is at most this long.
uint64_t packed_limit(uint64_t length) {
  return 2 * length + 2;
}

// A stretch of the source read a piece at a time.
class PieceReader {
 public:
  explicit PieceReader(const StoredBytes& in)
      : source_(in.source),
        offset_(in.offset),
        size_(in.size),
        buffer_(piece_room(in.piece, in.size)) {}

  // The next byte; false at the end of the stretch or when a read failed
  // (status() tells which).
  bool next(uint8_t* byte) {
    if (pos_ == len_ && !fill()) return false;
    *byte = buffer_[pos_++];
    return true;
  }

  // The next piece of bytes (up to a piece), handed out whole; false at the
  // end or on a failed read.
  bool next_piece(const uint8_t** data, size_t* n) {
    if (pos_ == len_ && !fill()) return false;
    *data = buffer_.data() + pos_;
    *n = len_ - pos_;
    pos_ = len_;
    return true;
  }

  const Status& status() const { return status_; }

 private:
  bool fill() {
    if (done_ >= size_ || !status_.ok()) return false;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - done_));
    const Status read = source_.read_at(offset_ + done_, buffer_.data(), n);
    if (!read.ok()) {
      status_ = read.with_message(kReadFailed);
      return false;
    }
    done_ += n;
    pos_ = 0;
    len_ = n;
    return true;
  }

  archive_io::Source& source_;
  uint64_t offset_;
  uint64_t size_;
  uint64_t done_ = 0;
  Bytes buffer_;
  size_t pos_ = 0;
  size_t len_ = 0;
  Status status_;
};

// Output gathered into pieces before it is handed on, counted against a
// limit that the stage checks with left() before it puts.
class PieceWriter {
 public:
  PieceWriter(ByteOutput* next, uint64_t limit, size_t piece)
      : next_(next), limit_(limit), buffer_(piece_room(piece, limit)) {}

  uint64_t left() const { return limit_ - written_; }

  Status put(const uint8_t* data, size_t n) {
    return put_pieces(n, [&](uint8_t* to, uint64_t done, size_t take) {
      std::memcpy(to, data + done, take);
    });
  }

  Status put_copies(uint8_t value, uint64_t n) {
    return put_pieces(n, [&](uint8_t* to, uint64_t, size_t take) {
      std::memset(to, value, take);
    });
  }

  // The n bytes of `stack`, last first.
  Status put_reversed(const uint8_t* stack, size_t n) {
    return put_pieces(n, [&](uint8_t* to, uint64_t done, size_t take) {
      for (size_t k = 0; k < take; ++k) to[k] = stack[n - 1 - done - k];
    });
  }

  Status flush() {
    if (used_ == 0) return Status::Ok();
    const size_t n = used_;
    used_ = 0;
    return next_->put(buffer_.data(), n);
  }

 private:
  // Puts n bytes into the pieces, `write(to, done, take)` filling `take`
  // bytes at `to` with those from `done` on; a full piece is handed on.
  template <typename Write>
  Status put_pieces(uint64_t n, Write write) {
    written_ += n;
    uint64_t done = 0;
    while (done < n) {
      const size_t take =
          static_cast<size_t>(std::min<uint64_t>(n - done, buffer_.size() - used_));
      write(buffer_.data() + used_, done, take);
      used_ += take;
      done += take;
      if (used_ == buffer_.size()) {
        Status status = flush();
        if (!status.ok()) return status;
      }
    }
    return Status::Ok();
  }

  ByteOutput* next_;
  uint64_t limit_;
  uint64_t written_ = 0;
  Bytes buffer_;
  size_t used_ = 0;
};

// The RLE90 stage, taking packed bytes in pieces of any size. A "90 n"
// pair may be split between two pieces.
class Rle90Output : public ByteOutput {
 public:
  Rle90Output(ByteOutput* next, uint64_t limit, PastLimit past, size_t piece)
      : writer_(next, limit, piece), past_(past) {}

  Status put(const uint8_t* data, size_t n) override {
    size_t i = 0;
    while (i < n && !stopped_) {
      if (in_repeat_) {
        in_repeat_ = false;
        const uint8_t count = data[i++];
        if (count == 0) {
          Status status = emit(nullptr, kRepeat, 1);
          if (!status.ok()) return status;
          previous_ = kRepeat;
          have_previous_ = true;
          continue;
        }
        if (!have_previous_) return damaged("packed data repeats before its first byte");
        Status status = emit(nullptr, previous_, count - 1u);
        if (!status.ok()) return status;
        continue;
      }
      // The literal bytes up to the next 0x90 go out in one piece.
      const uint8_t* start = data + i;
      const void* found = std::memchr(start, kRepeat, n - i);
      const size_t literals =
          found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - start)
                           : n - i;
      if (literals > 0) {
        Status status = emit(start, 0, literals);
        if (!status.ok()) return status;
        previous_ = start[literals - 1];
        have_previous_ = true;
        i += literals;
        continue;
      }
      in_repeat_ = true;
      ++i;
    }
    return Status::Ok();
  }

  // After the last piece: hands on what is left.
  Status finish() {
    if (!stopped_ && in_repeat_) return damaged("packed data ends inside a repeat");
    return writer_.flush();
  }

 private:
  // Puts n copies of a byte (or, from `source`, n literal bytes) out; at
  // the limit either fails or, for kStop, fills up to it and stops.
  Status emit(const uint8_t* source, uint8_t value, uint64_t n) {
    const uint64_t take = std::min(n, writer_.left());
    if (take > 0) {
      Status status = source != nullptr ? writer_.put(source, static_cast<size_t>(take))
                                        : writer_.put_copies(value, take);
      if (!status.ok()) return status;
    }
    if (take == n) return Status::Ok();
    if (past_ == PastLimit::kFail) return damaged(kTooLong);
    stopped_ = true;
    return Status::Ok();
  }

  PieceWriter writer_;
  PastLimit past_;
  bool have_previous_ = false;
  uint8_t previous_ = 0;
  bool in_repeat_ = false;
  bool stopped_ = false;
};

uint32_t max_code(int width) {
  return (1u << width) - 1;
}

// LZW codes read least significant bit first from a stretch of known length.
class BitReader {
 public:
  BitReader(PieceReader& in, uint64_t bytes) : in_(in), total_bits_(bytes * 8) {}

  bool has_code(int width) const {
    return total_bits_ - position_ >= static_cast<uint64_t>(width);
  }

  // A code of `width` bits; has_code(width) must hold.
  uint32_t read(int width) {
    while (count_ < width) {
      uint8_t byte = 0;
      in_.next(&byte);  // a failed read is seen in in_.status()
      buffer_ |= static_cast<uint64_t>(byte) << count_;
      count_ += 8;
    }
    const uint32_t code = static_cast<uint32_t>(buffer_) & max_code(width);
    buffer_ >>= width;
    count_ -= width;
    position_ += static_cast<uint64_t>(width);
    return code;
  }

  // Skips the rest of the current width's last group of eight codes.
  void end_width(int width) {
    const uint64_t group = 8u * static_cast<uint64_t>(width);
    const uint64_t rest = (position_ - width_start_) % group;
    uint64_t skip = rest == 0 ? 0 : group - rest;
    if (skip > total_bits_ - position_) skip = total_bits_ - position_;
    while (skip > 0) {
      const int step = static_cast<int>(std::min<uint64_t>(skip, 16));
      read(step);
      skip -= static_cast<uint64_t>(step);
    }
    width_start_ = position_;
  }

 private:
  PieceReader& in_;
  uint64_t total_bits_;
  uint64_t position_ = 0;
  uint64_t width_start_ = 0;
  uint64_t buffer_ = 0;
  int count_ = 0;
};

int16_t signed16(uint8_t low, uint8_t high) {
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

// Hands every byte of `in` to *out, in pieces.
Status copy_all(PieceReader& in, ByteOutput* out) {
  const uint8_t* data = nullptr;
  size_t n = 0;
  while (in.next_piece(&data, &n)) {
    Status status = out->put(data, n);
    if (!status.ok()) return status;
  }
  return in.status();
}

// The stretch of `in` from `skip` bytes on.
StoredBytes after(const StoredBytes& in, uint64_t skip) {
  return StoredBytes{in.source, in.offset + skip, in.size - skip, in.piece};
}

}  // namespace

// Every entry is a prefix code and a last byte; a code is spelt out last
// byte first onto a stack, then handed on reversed.
Status lzw_decode(const StoredBytes& stored, int max_bits, uint64_t limit, ByteOutput* out) {
  const uint32_t max_entries = 1u << max_bits;
  std::vector<uint16_t> prefix(max_entries);
  std::vector<uint8_t> last(max_entries);
  std::vector<uint8_t> stack(max_entries + 1);
  PieceReader in(stored);
  PieceWriter writer(out, limit, stored.piece);
  BitReader reader(in, stored.size);
  int width = kStartWidth;
  uint32_t next_entry = kFirstEntry;
  bool have_previous = false;
  uint32_t previous = 0;
  uint8_t previous_first = 0;

  while (reader.has_code(width)) {
    const uint32_t code = reader.read(width);
    if (!in.status().ok()) return in.status();
    if (code == kClearCode) {
      reader.end_width(width);
      if (!in.status().ok()) return in.status();
      width = kStartWidth;
      next_entry = kFirstEntry;
      have_previous = false;
      continue;
    }
    size_t depth = 0;
    uint32_t spell = code;
    if (code >= next_entry) {
      if (code != next_entry || !have_previous) {
        return damaged("compressed data holds a code with no entry");
      }
      // The entry this very code makes: the previous string and its own
      // first byte.
      stack[depth++] = previous_first;
      spell = previous;
    }
    while (spell >= kFirstEntry) {
      stack[depth++] = last[spell];
      spell = prefix[spell];
    }
    stack[depth++] = static_cast<uint8_t>(spell);
    const uint8_t first = stack[depth - 1];
    if (depth > writer.left()) return damaged(kTooLong);
    Status status = writer.put_reversed(stack.data(), depth);
    if (!status.ok()) return status;
    if (have_previous && next_entry < max_entries) {
      prefix[next_entry] = static_cast<uint16_t>(previous);
      last[next_entry] = first;
      ++next_entry;
    }
    have_previous = true;
    previous = code;
    previous_first = first;
    if (next_entry > max_code(width) && width < max_bits) {
      reader.end_width(width);
      if (!in.status().ok()) return in.status();
      ++width;
    }
  }
  return writer.flush();
}

Status unsqueeze(const StoredBytes& stored, uint64_t limit, ByteOutput* out) {
  const uint64_t bytes = stored.size;
  PieceReader in(stored);
  if (bytes < 2) return damaged("squeezed data ends before its tree");
  uint8_t low = 0;
  uint8_t high = 0;
  if (!in.next(&low) || !in.next(&high)) return in.status();
  const int node_count = low | high << 8;
  if (node_count > kMaxNodes) return damaged("squeezed data has a tree of more than 256 nodes");
  const uint64_t tree_end = 2 + 4 * static_cast<uint64_t>(node_count);
  if (bytes < tree_end) return damaged("squeezed data ends inside its tree");

  std::vector<int16_t> children(2 * static_cast<size_t>(node_count));
  for (int16_t& child : children) {
    if (!in.next(&low) || !in.next(&high)) return in.status();
    child = signed16(low, high);
    if (child >= node_count) return damaged("squeezed data has a tree link out of range");
    if (child < -(kEndSymbol + 1)) return damaged("squeezed data has a bad leaf");
  }
  if (node_count == 0) return Status::Ok();

  PieceWriter writer(out, limit, stored.piece);
  int node = 0;
  const uint8_t* data = nullptr;
  size_t n = 0;
  while (in.next_piece(&data, &n)) {
    for (size_t i = 0; i < n; ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        const int value = children[2 * node + ((data[i] >> bit) & 1)];
        if (value >= 0) {
          node = value;
          continue;
        }
        const int symbol = -(value + 1);
        if (symbol == kEndSymbol) return writer.flush();
        if (writer.left() == 0) return damaged(kTooLong);
        const uint8_t byte = static_cast<uint8_t>(symbol);
        Status status = writer.put(&byte, 1);
        if (!status.ok()) return status;
        node = 0;
      }
    }
  }
  if (!in.status().ok()) return in.status();
  return writer.flush();
}

Status unpack_rle90(const StoredBytes& stored, uint64_t limit, PastLimit past, ByteOutput* out) {
  PieceReader in(stored);
  Rle90Output rle(out, limit, past, stored.piece);
  Status status = copy_all(in, &rle);
  return status.ok() ? rle.finish() : status;
}

namespace {

Status copy_stored(const StoredBytes& in, uint64_t length, ByteOutput* out) {
  if (in.size != length) return damaged("stored data differs in size from its length");
  PieceReader reader(in);
  return copy_all(reader, out);
}

Status unpack(const StoredBytes& in, uint64_t length, ByteOutput* out) {
  return unpack_rle90(in, length, PastLimit::kFail, out);
}

Status unsqueeze_member(const StoredBytes& in, uint64_t length, ByteOutput* out) {
  // An end symbol cut short leaves padding bits that decode as stray
  // symbols after the last real one (up to a byte of them: at most 8
  // more); the length says where the data ends.
  Rle90Output rle(out, length, PastLimit::kStop, in.piece);
  Status status = unsqueeze(in, packed_limit(length) + 8, &rle);
  return status.ok() ? rle.finish() : status;
}

Status uncrunch(const StoredBytes& in, uint64_t length, ByteOutput* out) {
  if (in.size == 0) return damaged("crunched data is empty");
  uint8_t width = 0;
  Status status = in.source.read_at(in.offset, &width, 1);
  if (!status.ok()) return status.with_message(kReadFailed);
  if (width != kCrunchWidth) {
    return damaged("crunched data with a code width of " + std::to_string(width) + ", not 12");
  }
  Rle90Output rle(out, length, PastLimit::kFail, in.piece);
  status = lzw_decode(after(in, 1), kCrunchWidth, packed_limit(length), &rle);
  return status.ok() ? rle.finish() : status;
}

Status unsquash(const StoredBytes& in, uint64_t length, ByteOutput* out) {
  return lzw_decode(in, kSquashWidth, length, out);
}

// The old hashed crunch variants are listed but refused.
const ArcMethod kMethods[] = {
    {kStoredOld, "Stored", copy_stored},
    {kStored, "Stored", copy_stored},
    {kPacked, "Packed", unpack},
    {kSqueezed, "Squeezed", unsqueeze_member},
    {kOldCrunchFirst, "Crunch5", nullptr},
    {kOldCrunchFirst + 1, "Crunch6", nullptr},
    {kOldCrunchLast, "Crunch7", nullptr},
    {kCrunched, "Crunched", uncrunch},
    {kSquashed, "Squashed", unsquash},
};

}  // namespace

const ArcMethod* arc_method(uint8_t number) {
  for (const ArcMethod& row : kMethods) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

Status decode_stream(uint8_t method, const StoredBytes& in, uint64_t length, ByteOutput* out) {
  const ArcMethod* row = arc_method(method);
  if (row != nullptr && row->decode != nullptr) return row->decode(in, length, out);
  if (row != nullptr) {
    return damaged("method " + std::to_string(method) + " (old crunch) is not supported");
  }
  if (method >= kFirstInfoItem) return damaged("is an information item, not a file");
  return damaged("unknown method " + std::to_string(method));
}

}  // namespace arc
