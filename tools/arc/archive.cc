#include "tools/arc/archive.h"

#include <cstring>

#include "tools/arc/crc16.h"

namespace arc {
namespace {

const uint8_t kEndMark[2] = {kMarker, kEndOfArchive};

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

// Reads the header at `offset` (the marker already checked) into *member.
Status read_header(ByteView archive, size_t offset, Member* member) {
  const uint8_t* h = archive.data + offset;
  const uint8_t method = h[1];
  const size_t header_size = method == kStoredOld ? kOldHeaderSize : kHeaderSize;
  if (archive.size - offset < header_size) {
    return Status::error("archive ends inside a member header" + at_offset(offset));
  }
  member->method = method;
  member->name = name_of_field(h + 2);
  member->stored_size = read32(h + 15);
  member->date = read16(h + 19);
  member->time = read16(h + 21);
  member->crc = read16(h + 23);
  member->length = method == kStoredOld ? member->stored_size : read32(h + 25);
  member->offset = offset;
  member->data_offset = offset + header_size;
  if (member->stored_size > archive.size - member->data_offset) {
    return Status::error(member->name + ": data runs past the end of the archive");
  }
  return Status::ok();
}

}  // namespace

Status read_directory(ByteView archive, Directory* directory) {
  directory->items.clear();
  size_t offset = 0;
  for (;;) {
    if (offset >= archive.size) {
      if (offset == 0) return Status::error("not an ARC archive (it is empty)");
      return Status::error("archive ends before its end mark" + at_offset(offset));
    }
    if (archive.data[offset] != kMarker) {
      if (offset == 0) return Status::error("not an ARC archive");
      return Status::error("no member header" + at_offset(offset));
    }
    if (archive.size - offset < 2) {
      return Status::error("archive ends inside a member header" + at_offset(offset));
    }
    if (archive.data[offset + 1] == kEndOfArchive) {
      directory->end_offset = offset;
      return Status::ok();
    }
    Member member;
    Status status = read_header(archive, offset, &member);
    if (!status.is_ok()) return status;
    offset = member.end();
    directory->items.push_back(std::move(member));
  }
}

Status unpack_member(ByteView archive, const Member& member, Bytes* out) {
  Status status = decode_method(member.method, archive.sub(member.data_offset, member.stored_size),
                                member.length, out);
  if (!status.is_ok()) return Status::error(member.name + ": " + status.message());
  if (crc16(out->data(), out->size()) != member.crc) {
    return Status::error(member.name + ": bad CRC, the member is damaged");
  }
  return Status::ok();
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
  // Stored unless a coded form is strictly smaller; packing is the first
  // stage of crunching, so both come from one RLE90 pass.
  const Bytes packed = encode_packed(data);
  const Bytes crunched = crunch_packed(packed);
  uint8_t method = kStored;
  ByteView body = data;
  if (packed.size() < body.size) {
    method = kPacked;
    body = packed;
  }
  if (crunched.size() < body.size) {
    method = kCrunched;
    body = crunched;
  }

  Bytes out(kHeaderSize + body.size, 0);
  out[0] = kMarker;
  out[1] = method;
  std::memcpy(&out[2], name.data(), name.size() < kMaxNameLength ? name.size() : kMaxNameLength);
  put32(&out[15], static_cast<uint32_t>(body.size));
  put16(&out[19], date);
  put16(&out[21], time);
  put16(&out[23], crc16(data.data, data.size));
  put32(&out[25], static_cast<uint32_t>(data.size));
  if (body.size > 0) std::memcpy(&out[kHeaderSize], body.data, body.size);
  return out;
}

std::vector<ByteView> plan_with_member(ByteView archive, const Directory& directory,
                                       const std::string& name, ByteView new_member) {
  std::vector<ByteView> pieces;
  bool placed = false;
  for (const Member& item : directory.items) {
    if (!item.is_info_item()) {
      if (same_name(item.name, name)) continue;
      if (!placed && item.name > name) {
        pieces.push_back(new_member);
        placed = true;
      }
    }
    pieces.push_back(archive.sub(item.offset, item.end() - item.offset));
  }
  if (!placed) pieces.push_back(new_member);
  pieces.push_back(ByteView(kEndMark, sizeof kEndMark));
  return pieces;
}

}  // namespace arc
