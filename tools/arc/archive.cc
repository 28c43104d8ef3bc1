#include "tools/arc/archive.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "tools/arc/crc16.h"
#include "tools/arc/decode_stream.h"
#include "tools/archive_io/shrinkage.h"

namespace arc {
namespace {

const uint8_t kEndMark[2] = {kMarker, kEndOfArchive};
// Headers are read this many bytes at a time while the members are small
// (a header follows the one before within a quarter of that), so that they
// share one read; the header after a larger member is read alone, a little.
constexpr size_t kWindowSize = 16384;
constexpr size_t kJumpWindowSize = 512;

uint16_t read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, static_cast<uint16_t>(v));
  put16(p + 2, static_cast<uint16_t>(v >> 16));
}

std::string at_offset(size_t offset) {
  return " at offset " + std::to_string(offset);
}

std::string name_of_field(const uint8_t* field) {
  size_t length = 0;
  while (length < kMaxNameLength && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

// The archive's bytes seen through a window that moves forward as the
// headers are walked.
class HeaderWindow {
 public:
  // No larger than the archive: a small one never touches a whole window.
  explicit HeaderWindow(Source& source)
      : source_(source),
        buffer_(static_cast<size_t>(std::min<uint64_t>(kWindowSize, source.size()))) {}

  // The bytes at [offset, offset + n), all within the archive; null when
  // the read fails.
  const uint8_t* at(size_t offset, size_t n) {
    const bool sparse = offset > last_ + kWindowSize / 4;
    last_ = offset;
    if (offset < start_ || offset + n > start_ + length_) {
      const size_t want = sparse ? kJumpWindowSize : kWindowSize;
      const size_t left = static_cast<size_t>(source_.size()) - offset;
      length_ = left < want ? left : want;
      start_ = offset;
      if (!source_.read_at(offset, buffer_.data(), length_).ok()) {
        length_ = 0;
        return nullptr;
      }
    }
    return buffer_.data() + (offset - start_);
  }

 private:
  Source& source_;
  Bytes buffer_;
  size_t start_ = 0;
  size_t length_ = 0;
  size_t last_ = 0;  // the offset asked for before
};

const char kReadFailed[] = "the archive cannot be read";

// Reads the header at `offset` (the marker already checked) into *member.
Status read_header(HeaderWindow& window, size_t size, size_t offset, Member* member) {
  const uint8_t* h = window.at(offset, 2);
  if (h == nullptr) return Status::Make(Fault::kIo, kReadFailed);
  const uint8_t method = h[1];
  const size_t header_size = method == kStoredOld ? kOldHeaderSize : kHeaderSize;
  if (size - offset < header_size) {
    return damaged("archive ends inside a member header" + at_offset(offset));
  }
  h = window.at(offset, header_size);
  if (h == nullptr) return Status::Make(Fault::kIo, kReadFailed);
  member->method = method;
  member->name = name_of_field(h + 2);
  member->stored_size = read32(h + 15);
  member->date = read16(h + 19);
  member->time = read16(h + 21);
  member->crc = read16(h + 23);
  member->length = method == kStoredOld ? member->stored_size : read32(h + 25);
  member->offset = offset;
  member->data_offset = offset + header_size;
  if (member->stored_size > size - member->data_offset) {
    return damaged(printable_name(member->name) + ": data runs past the end of the archive");
  }
  return Status::Ok();
}

}  // namespace

Status walk_directory(Source& archive, const std::function<void(Member&)>& each,
                      size_t* end_offset) {
  HeaderWindow window(archive);
  const size_t size = static_cast<size_t>(archive.size());
  size_t offset = 0;
  for (;;) {
    if (offset >= size) {
      if (offset == 0) return damaged("not an ARC archive (it is empty)");
      return damaged("archive ends before its end mark" + at_offset(offset));
    }
    const uint8_t* marker = window.at(offset, 1);
    if (marker == nullptr) return Status::Make(Fault::kIo, kReadFailed);
    if (marker[0] != kMarker) {
      if (offset == 0) return damaged("not an ARC archive");
      return damaged("no member header" + at_offset(offset));
    }
    if (size - offset < 2) {
      return damaged("archive ends inside a member header" + at_offset(offset));
    }
    const uint8_t* head = window.at(offset, 2);
    if (head == nullptr) return Status::Make(Fault::kIo, kReadFailed);
    if (head[1] == kEndOfArchive) {
      if (end_offset != nullptr) *end_offset = offset;
      return Status::Ok();
    }
    Member member;
    Status status = read_header(window, size, offset, &member);
    if (!status.ok()) return status;
    offset = member.end();
    each(member);
  }
}

Status read_directory(Source& archive, Directory* directory) {
  directory->items.clear();
  return walk_directory(
      archive, [directory](Member& member) { directory->items.push_back(std::move(member)); },
      &directory->end_offset);
}

Status read_directory(ByteView archive, Directory* directory) {
  MemorySource source(archive.data, archive.size);
  return read_directory(source, directory);
}

namespace {

// Counts and takes the CRC of the bytes on their way to the caller.
class CheckedOutput : public ByteOutput {
 public:
  explicit CheckedOutput(ByteOutput* next) : next_(next) {}
  Status put(const uint8_t* data, size_t n) override {
    crc_ = crc16(data, n, crc_);
    count_ += n;
    return next_->put(data, n);
  }
  uint16_t crc() const { return crc_; }
  uint64_t count() const { return count_; }

 private:
  ByteOutput* next_;
  uint16_t crc_ = 0;
  uint64_t count_ = 0;
};

}  // namespace

Status unpack_member_to(Source& archive, const Member& member, ByteOutput* out) {
  CheckedOutput checked(out);
  Status status =
      decode_stream(member.method, StoredBytes{archive, member.data_offset, member.stored_size},
                    member.length, &checked);
  if (!status.ok()) {
    return status.with_message(printable_name(member.name) + ": " + status.message);
  }
  if (checked.count() != member.length) {
    return damaged(printable_name(member.name) + ": data shorter than stated");
  }
  if (checked.crc() != member.crc) {
    return damaged(printable_name(member.name) + ": bad CRC, the member is damaged");
  }
  return Status::Ok();
}

Status unpack_member(Source& archive, const Member& member, Bytes* out) {
  out->clear();
  BytesOutput output(out);
  return unpack_member_to(archive, member, &output);
}

Status unpack_member(ByteView archive, const Member& member, Bytes* out) {
  MemorySource source(archive.data, archive.size);
  return unpack_member(source, member, out);
}

std::string printable_name(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

Bytes pack_member(const std::string& name, uint16_t date, uint16_t time, ByteView data) {
  // Crunched when that is strictly smaller, stored otherwise. Packed alone is
  // never written: mail routers tell an ARC bag by its first member's method
  // byte and know only stored (2) and crunched (8), so a bag whose first
  // member came out packed would no longer be taken for an archive after
  // the router itself put a rewritten interior bag back into it.
  uint8_t method = kStored;
  ByteView body = data;
  const Bytes crunched = archive_io::will_not_shrink(data.data, data.size)
                             ? Bytes()
                             : crunch_packed(encode_packed(data));
  if (!crunched.empty() && crunched.size() < body.size) {
    method = kCrunched;
    body = crunched;
  }

  Bytes out =
      member_header(name, method, date, time, crc16(data.data, data.size), body.size, data.size);
  out.insert(out.end(), body.data, body.data + body.size);
  return out;
}

Bytes member_header(const std::string& name, uint8_t method, uint16_t date, uint16_t time,
                    uint16_t crc, size_t stored_size, size_t length) {
  Bytes out(kHeaderSize, 0);
  out[0] = kMarker;
  out[1] = method;
  std::memcpy(&out[2], name.data(), name.size() < kMaxNameLength ? name.size() : kMaxNameLength);
  put32(&out[15], static_cast<uint32_t>(stored_size));
  put16(&out[19], date);
  put16(&out[21], time);
  put16(&out[23], crc);
  put32(&out[25], static_cast<uint32_t>(length));
  return out;
}

const char kChanged[] = "the file changed while it was being added";

namespace {

constexpr size_t kInputPiece = 256 * 1024;

// Reads all of `input` in pieces, handing each to `take`.
Status read_pieces(Source& input, const std::function<Status(const uint8_t*, size_t)>& take) {
  // No larger than the file: a message never touches a whole piece.
  Bytes piece(static_cast<size_t>(std::min<uint64_t>(kInputPiece, input.size())));
  for (uint64_t done = 0; done < input.size();) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputPiece, input.size() - done));
    if (!input.read_at(done, piece.data(), n).ok()) {
      return Status::Make(Fault::kIo, "the file cannot be read");
    }
    Status status = take(piece.data(), n);
    if (!status.ok()) return status;
    done += n;
  }
  return Status::Ok();
}

}  // namespace

Status plan_member(Source& input, MemberPlan* plan) {
  const uint64_t size = input.size();
  bool will_not_shrink = false;
  if (!archive_io::will_not_shrink(input, &will_not_shrink).ok()) {
    return Status::Make(Fault::kIo, "the file cannot be read");
  }
  const bool crunch = !will_not_shrink;
  *plan = MemberPlan();
  plan->length = size;
  if (size > kHeldLength) {
    // Crunched (or stored) as it is written: the CRC and the stored size
    // come then, and the stored size is at most the length.
    plan->method = crunch ? kCrunched : kStored;
    plan->stored_size = size;
    return Status::Ok();
  }
  archive_io::ReadBuffer raw(static_cast<size_t>(size));
  if (!input.read_at(0, raw.data(), raw.size()).ok()) {
    return Status::Make(Fault::kIo, "the file cannot be read");
  }
  plan->crc = crc16(raw.data(), raw.size(), 0);
  Bytes codes;
  if (crunch) {
    Cruncher cruncher;
    cruncher.feed(raw.data(), raw.size(), &codes);
    cruncher.finish(&codes);
  }
  plan->method = crunch && codes.size() < size ? kCrunched : kStored;
  plan->data = plan->method == kCrunched ? archive_io::ReadBuffer(codes.begin(), codes.end())
                                         : std::move(raw);
  plan->stored_size = plan->data.size();
  plan->held = true;
  return Status::Ok();
}

namespace {

// The file crunched as it is read, the codes written as they come, until
// they reach `room` bytes (then *fits is false: crunching does not pay,
// and reading stops). The CRC of what was read comes back in *crc, the
// codes' length in *written.
Status crunch_into(Source& input, uint64_t room, archive_io::Sink* out, bool* fits, uint16_t* crc,
                   uint64_t* written) {
  Cruncher cruncher;
  Bytes codes;
  *written = 0;
  *crc = 0;
  const auto put = [&]() {
    *written += codes.size();
    if (*written >= room) return Status::Ok();
    return codes.empty() ? Status::Ok() : out->write(codes.data(), codes.size());
  };
  Bytes piece(static_cast<size_t>(std::min<uint64_t>(kInputPiece, input.size())));
  for (uint64_t done = 0; done < input.size() && *written < room;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kInputPiece, input.size() - done));
    if (!input.read_at(done, piece.data(), n).ok()) {
      return Status::Make(Fault::kIo, "the file cannot be read");
    }
    *crc = crc16(piece.data(), n, *crc);
    codes.clear();
    cruncher.feed(piece.data(), n, &codes);
    Status status = put();
    if (!status.ok()) return status;
    done += n;
  }
  if (*written < room) {
    codes.clear();
    cruncher.finish(&codes);
    Status status = put();
    if (!status.ok()) return status;
  }
  *fits = *written < room;
  return Status::Ok();
}

// The file copied as it stands, with its CRC.
Status copy_into(Source& input, archive_io::Sink* out, uint16_t* crc) {
  *crc = 0;
  return read_pieces(input, [&](const uint8_t* data, size_t n) {
    *crc = crc16(data, n, *crc);
    return out->write(data, n);
  });
}

// The data of a file too long to hold, read once as it is written (twice
// when crunching it does not pay and it is stored instead).
Status write_streamed_member(Source& input, MemberPlan* plan, uint64_t data_at,
                             archive_io::Sink* out) {
  if (!input.watch().ok()) return Status::Make(Fault::kIo, "the file cannot be read");
  Status status = Status::Ok();
  bool fits = false;
  if (plan->method == kCrunched) {
    uint64_t written = 0;
    status = crunch_into(input, plan->length, out, &fits, &plan->crc, &written);
    if (status.ok() && fits) plan->stored_size = written;
  }
  if (status.ok() && !fits) {
    plan->method = kStored;
    plan->stored_size = plan->length;
    status = out->cut_to(data_at);
    if (status.ok()) status = copy_into(input, out, &plan->crc);
  }
  // A failed read of a file that was written to is the change itself.
  if (input.changed()) return Status::Make(Fault::kDamaged, kChanged);
  return status;
}

}  // namespace

Status write_member(Source& input, MemberPlan* plan, uint64_t data_at, archive_io::Sink* out) {
  if (input.size() != plan->length) return Status::Make(Fault::kDamaged, kChanged);
  if (!plan->held) return write_streamed_member(input, plan, data_at, out);
  if (plan->data.size() != plan->stored_size) return Status::Make(Fault::kDamaged, kChanged);
  return plan->data.empty() ? Status::Ok() : out->write(plan->data.data(), plan->data.size());
}

namespace {

// Appends a stretch of the old archive, joining it to the last piece when it
// continues it.
void add_old_stretch(std::vector<Piece>* pieces, size_t offset, size_t size) {
  if (!pieces->empty() && pieces->back().from_archive &&
      pieces->back().offset + pieces->back().size == offset) {
    pieces->back().size += size;
    return;
  }
  Piece piece;
  piece.from_archive = true;
  piece.offset = offset;
  piece.size = size;
  pieces->push_back(piece);
}

Piece new_bytes(ByteView bytes) {
  Piece piece;
  piece.bytes = bytes;
  return piece;
}

}  // namespace

std::vector<Piece> plan_with_member(const Directory& directory, const std::string& name,
                                    ByteView new_member) {
  std::vector<Piece> pieces;
  bool placed = false;
  bool replaced = false;
  for (const Member& item : directory.items) {
    if (!item.is_info_item()) {
      // Only the first member of the name is the one replaced (the one that
      // extraction takes); a later one of that name is another file and stays.
      if (!replaced && same_name(item.name, name)) {
        replaced = true;
        // The new member takes its place unless it stands already: a later
        // member of exactly that name does not sort after it, and would
        // otherwise come first and be the one extraction takes.
        if (!placed) {
          pieces.push_back(new_bytes(new_member));
          placed = true;
        }
        continue;
      }
      if (!placed && item.name > name) {
        pieces.push_back(new_bytes(new_member));
        placed = true;
      }
    }
    add_old_stretch(&pieces, item.offset, item.end() - item.offset);
  }
  if (!placed) pieces.push_back(new_bytes(new_member));
  pieces.push_back(new_bytes(ByteView(kEndMark, sizeof kEndMark)));
  return pieces;
}

Bytes assemble(ByteView archive, const std::vector<Piece>& pieces) {
  Bytes out;
  for (const Piece& piece : pieces) {
    const ByteView bytes = piece.from_archive ? archive.sub(piece.offset, piece.size) : piece.bytes;
    out.insert(out.end(), bytes.data, bytes.data + bytes.size);
  }
  return out;
}

}  // namespace arc
