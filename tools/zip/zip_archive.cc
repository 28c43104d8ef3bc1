#include "tools/zip/zip_archive.h"

#include <algorithm>
#include <cstdio>

#include "tools/zip/zip_format.h"

namespace zipcore {
namespace {

using format::get16;
using format::get32;

Status damaged(const std::string& why) {
  return Status::Make(Fault::kDamaged, why);
}

// The fields of the end of central directory record.
struct EndRecord {
  uint64_t position = 0;
  uint16_t disk = 0;
  uint16_t directory_disk = 0;
  uint16_t entries_here = 0;
  uint16_t entries_total = 0;
  uint32_t directory_size = 0;
  uint32_t directory_offset = 0;
  std::string comment;
};

// Finds the end record in the archive's last bytes. It is the last
// signature whose comment reaches exactly to the end of the file; a
// signature that merely occurs inside a comment does not reach that far.
Status find_end_record(Source& source, EndRecord* end) {
  const uint64_t size = source.size();
  if (size < format::kEndSize) {
    return damaged("not a ZIP archive (too short to hold an end record)");
  }
  const size_t tail_len =
      static_cast<size_t>(std::min<uint64_t>(size, format::kEndSize + format::kMaxComment));
  std::vector<uint8_t> tail(tail_len);
  Status st = source.read_at(size - tail_len, tail.data(), tail_len);
  if (!st.ok()) return st;
  for (size_t i = tail_len - format::kEndSize + 1; i-- > 0;) {
    const uint8_t* p = tail.data() + i;
    if (get32(p) != format::kEndSignature) continue;
    const uint16_t comment_len = get16(p + 20);
    if (i + format::kEndSize + comment_len != tail_len) continue;
    end->position = size - tail_len + i;
    end->disk = get16(p + 4);
    end->directory_disk = get16(p + 6);
    end->entries_here = get16(p + 8);
    end->entries_total = get16(p + 10);
    end->directory_size = get32(p + 12);
    end->directory_offset = get32(p + 16);
    end->comment.assign(reinterpret_cast<const char*>(p + format::kEndSize), comment_len);
    // A ZIP64 archive puts its locator right before the end record.
    if (i >= format::kZip64LocatorSize &&
        get32(p - format::kZip64LocatorSize) == format::kZip64LocatorSignature) {
      return Status::Make(Fault::kUnsupported, "the archive uses ZIP64, which is not supported");
    }
    return Status::Ok();
  }
  return damaged("not a ZIP archive, or damaged: no end of central directory record");
}

Status check_end_record(const EndRecord& end) {
  if (end.entries_total == 0xFFFF || end.directory_size == 0xFFFFFFFF ||
      end.directory_offset == 0xFFFFFFFF) {
    return Status::Make(Fault::kUnsupported, "the archive uses ZIP64, which is not supported");
  }
  if (end.disk != 0 || end.directory_disk != 0) {
    return Status::Make(Fault::kUnsupported,
                        "the archive is spread over several disks, which is not supported");
  }
  if (end.entries_here != end.entries_total) {
    return damaged("damaged archive: the end record's member counts disagree");
  }
  // The directory must end where the end record begins; anything else means
  // bytes were lost or added, and no offset in the archive can be trusted.
  if (static_cast<uint64_t>(end.directory_offset) + end.directory_size != end.position) {
    return damaged(
        "damaged or truncated archive: the central directory is not where the end record says");
  }
  return Status::Ok();
}

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool Member::encrypted() const {
  return (flags & format::kFlagEncrypted) != 0;
}

bool Member::is_directory() const {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

Status Archive::open(Source& source, Archive* out) {
  *out = Archive();
  EndRecord end;
  Status st = find_end_record(source, &end);
  if (!st.ok()) return st;
  st = check_end_record(end);
  if (!st.ok()) return st;
  out->directory_offset_ = end.directory_offset;
  out->comment_ = end.comment;
  out->directory_.resize(end.directory_size);
  st = source.read_at(end.directory_offset, out->directory_.data(), end.directory_size);
  if (!st.ok()) return st;
  return out->parse_directory(end.entries_total);
}

Status Archive::parse_directory(uint16_t count) {
  const uint8_t* base = directory_.data();
  const size_t size = directory_.size();
  size_t pos = 0;
  members_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (size - pos < format::kCentralSize || get32(base + pos) != format::kCentralSignature) {
      return damaged("damaged archive: central directory record " + std::to_string(i + 1) +
                     " is missing or broken");
    }
    const uint8_t* p = base + pos;
    const size_t name_len = get16(p + 28);
    const size_t texts_len = name_len + get16(p + 30) + get16(p + 32);
    if (size - pos - format::kCentralSize < texts_len) {
      return damaged("damaged archive: central directory record " + std::to_string(i + 1) +
                     " runs past the directory's end");
    }
    Member m;
    m.name.assign(reinterpret_cast<const char*>(p + format::kCentralSize), name_len);
    m.version_needed = get16(p + 6);
    m.flags = get16(p + 8);
    m.method = get16(p + 10);
    m.dos_time = (static_cast<uint32_t>(get16(p + 14)) << 16) | get16(p + 12);
    m.crc32 = get32(p + 16);
    m.compressed_size = get32(p + 20);
    m.uncompressed_size = get32(p + 24);
    m.local_offset = get32(p + format::kCentralLocalOffset);
    m.record_offset = static_cast<uint32_t>(pos);
    m.record_length = static_cast<uint32_t>(format::kCentralSize + texts_len);
    if (m.compressed_size == 0xFFFFFFFF || m.uncompressed_size == 0xFFFFFFFF ||
        m.local_offset == 0xFFFFFFFF || get16(p + 34) == 0xFFFF) {
      return Status::Make(Fault::kUnsupported, m.name + ": uses ZIP64, which is not supported");
    }
    if (get16(p + 34) != 0) {
      return Status::Make(Fault::kUnsupported,
                          m.name + ": lies on another disk, which is not supported");
    }
    if (static_cast<uint64_t>(m.local_offset) + format::kLocalSize > directory_offset_) {
      return damaged("damaged archive: " + m.name + " starts past the member data");
    }
    pos += m.record_length;
    members_.push_back(std::move(m));
  }
  if (pos != size)
    return damaged("damaged archive: the central directory holds more than its records");
  return Status::Ok();
}

const Member* Archive::find(std::string_view name) const {
  for (const Member& m : members_) {
    if (same_name(m.name, name)) return &m;
  }
  return nullptr;
}

const Member* Archive::find_by_name_alone(std::string_view name) const {
  // A member stored under the name itself comes first: a file of that name
  // added to the archive replaces that member, so what is taken out and what
  // is put back are one member, and no other member's data is overwritten.
  for (const Member& m : members_) {
    if (!m.is_directory() && same_name(m.name, name)) return &m;
  }
  for (const Member& m : members_) {
    if (!m.is_directory() && same_name(name_alone(m.name), name)) return &m;
  }
  return nullptr;
}

std::string_view name_alone(std::string_view stored_name) {
  const size_t cut = stored_name.find_last_of("/\\");
  return cut == std::string_view::npos ? stored_name : stored_name.substr(cut + 1);
}

std::string printable_name(std::string_view stored_name) {
  std::string shown(stored_name);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

std::string method_name(uint16_t method, uint16_t flags) {
  switch (method) {
    case 0:
      return "Stored";
    case 1:
      return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduce" + std::to_string(method - 1);
    case 6:
      return "Implode";
    case 7:
      return "Tokeniz";
    case 8: {
      // Bits 1 and 2 of the flags tell the deflate level class.
      static const char* const kDeflateKinds[] = {"DeflatN", "DeflatX", "DeflatF", "DeflatS"};
      return kDeflateKinds[(flags >> 1) & 3];
    }
    case 9:
      return "Defl64";
    case 10:
      return "DCLImpl";
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 18:
      return "Terse";
    case 19:
      return "LZ77";
    case 93:
      return "Zstd";
    case 95:
      return "XZ";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    case 99:
      return "AES";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "Unk:%03u", static_cast<unsigned>(method) % 1000);
      return text;
    }
  }
}

}  // namespace zipcore
