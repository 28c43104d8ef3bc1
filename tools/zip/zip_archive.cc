#include "tools/zip/zip_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/zip/zip_format.h"
#include "tools/zip/zip_methods.h"

namespace zipcore {
namespace {

using format::get16;
using format::get32;

Status damaged(const std::string& why) {
  return Status::Make(Fault::kDamaged, why);
}

// The fields of the end of central directory record, widened by a ZIP64
// end record when there is one.
struct EndRecord {
  uint64_t position = 0;       // of the end record
  uint64_t directory_end = 0;  // where the directory ends: the end record or the ZIP64 records
  uint32_t disk = 0;
  uint32_t directory_disk = 0;
  uint64_t entries_here = 0;
  uint64_t entries_total = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
  std::string comment;
};

constexpr uint64_t kAllOnes32 = 0xFFFFFFFF;
constexpr size_t kZip64EndSize = 56;  // ZIP64 end record without extensible data

// Reads the ZIP64 end record a locator right before the end record points
// to, and takes its counts, size and offset. The locator's offset is
// shifted by a stub in front as much as any other; when nothing is there,
// the record is looked for right before the locator.
Status read_zip64_end(Source& source, uint64_t locator_at, EndRecord* end) {
  uint8_t locator[format::kZip64LocatorSize];
  Status st = source.read_at(locator_at, locator, sizeof locator);
  if (!st.ok()) return st;
  uint8_t record[kZip64EndSize];
  uint64_t at = format::get64(locator + 8);
  bool found = at + kZip64EndSize <= locator_at && source.read_at(at, record, sizeof record).ok() &&
               get32(record) == format::kZip64EndSignature;
  if (!found && locator_at >= kZip64EndSize) {
    at = locator_at - kZip64EndSize;
    found = source.read_at(at, record, sizeof record).ok() &&
            get32(record) == format::kZip64EndSignature;
  }
  if (!found) return damaged("damaged archive: its ZIP64 end record is missing");
  end->directory_end = at;
  end->disk = get32(record + 16);
  end->directory_disk = get32(record + 20);
  end->entries_here = format::get64(record + 24);
  end->entries_total = format::get64(record + 32);
  end->directory_size = format::get64(record + 40);
  end->directory_offset = format::get64(record + 48);
  return Status::Ok();
}

// The end record whose signature is at `p`, `position` in the file.
EndRecord parse_end_record(const uint8_t* p, uint64_t position) {
  EndRecord end;
  end.position = position;
  end.directory_end = position;
  end.disk = get16(p + 4);
  end.directory_disk = get16(p + 6);
  end.entries_here = get16(p + 8);
  end.entries_total = get16(p + 10);
  end.directory_size = get32(p + 12);
  end.directory_offset = get32(p + 16);
  end.comment.assign(reinterpret_cast<const char*>(p + format::kEndSize), get16(p + 20));
  return end;
}

// Whether the directory the end record describes is there: it ends where
// the end record (or the ZIP64 records) begin and starts with a directory
// record. It may start later than recorded, by the length of a stub put in
// front of the archive; *shift is then that difference.
bool directory_fits(Source& source, const EndRecord& end, uint64_t* shift) {
  if (end.directory_size > end.directory_end) return false;
  const uint64_t start = end.directory_end - end.directory_size;
  if (start < end.directory_offset) return false;
  *shift = start - end.directory_offset;
  // An empty archive has nothing a stub could shift.
  if (end.entries_total == 0) return end.directory_size == 0 && *shift == 0;
  uint8_t sig[4];
  return source.read_at(start, sig, sizeof sig).ok() && get32(sig) == format::kCentralSignature;
}

// The archive seen with its last bytes (its tail) read once: the reads
// that find the end record and the directory, which lie mostly or wholly
// in the tail, are served from it, so that a small archive is read by one
// call.
class TailedSource : public Source {
 public:
  explicit TailedSource(Source& inner) : inner_(inner) {}

  // Reads the last `want` bytes (all, in a shorter archive) as the tail.
  Status load(size_t want) {
    const uint64_t size = inner_.size();
    const size_t len = static_cast<size_t>(std::min<uint64_t>(size, want));
    at_ = size - len;
    tail_.resize(len);
    return inner_.read_at(at_, tail_.data(), len);
  }
  const std::vector<uint8_t>& tail() const { return tail_; }
  uint64_t tail_at() const { return at_; }

  uint64_t size() const override { return inner_.size(); }
  Status read_at(uint64_t offset, void* buf, size_t n) override {
    const uint64_t end = at_ + tail_.size();
    if (n == 0 || offset > end || n > end - offset || offset + n <= at_) {
      return inner_.read_at(offset, buf, n);
    }
    // The bytes before the tail, if any, from the archive; the rest from the tail.
    const size_t before = offset < at_ ? static_cast<size_t>(at_ - offset) : 0;
    if (before > 0) {
      Status st = inner_.read_at(offset, buf, before);
      if (!st.ok()) return st;
    }
    std::memcpy(static_cast<uint8_t*>(buf) + before, tail_.data() + (offset + before - at_),
                n - before);
    return Status::Ok();
  }

 private:
  Source& inner_;
  std::vector<uint8_t> tail_;
  uint64_t at_ = 0;
};

// Finds the end record: searching back from the end of the file over at
// most a comment's length and the record, the last signature whose comment
// fits in the file and whose directory is where it says (or shifted by a
// stub, see directory_fits). Bytes after the record's comment (transfer
// padding, junk) are tolerated. A signature that fails the test is passed
// over only when it lies in the comment of the record finally taken: an
// archive whose own end record is damaged must not be read as another
// archive stored inside it.
Status find_end_record_in(TailedSource& source, size_t tail_want, EndRecord* end, uint64_t* shift) {
  Status st = source.load(tail_want);
  if (!st.ok()) return st;
  const std::vector<uint8_t>& tail = source.tail();
  const size_t tail_len = tail.size();
  const uint64_t tail_at = source.tail_at();
  Status first_fault = damaged("not a ZIP archive, or damaged: no end of central directory record");
  bool seen = false;
  size_t first_seen = 0;  // where the latest signature that failed lies
  for (size_t i = tail_len - format::kEndSize + 1; i-- > 0;) {
    const uint8_t* p = tail.data() + i;
    if (get32(p) != format::kEndSignature) continue;
    const size_t record_end = i + format::kEndSize + get16(p + 20);
    if (record_end > tail_len) continue;
    if (seen && first_seen >= record_end) break;
    if (!seen) first_seen = i;
    EndRecord candidate = parse_end_record(p, tail_at + i);
    const uint64_t locator_at = candidate.position - format::kZip64LocatorSize;
    uint8_t locator_sig[4];
    if (candidate.position >= format::kZip64LocatorSize &&
        source.read_at(locator_at, locator_sig, sizeof locator_sig).ok() &&
        get32(locator_sig) == format::kZip64LocatorSignature) {
      st = read_zip64_end(source, locator_at, &candidate);
      if (!st.ok()) {
        if (!seen) first_fault = st;
        seen = true;
        continue;
      }
    }
    if (directory_fits(source, candidate, shift)) {
      *end = std::move(candidate);
      return Status::Ok();
    }
    if (!seen) {
      first_fault = damaged(
          "damaged or truncated archive: the central directory is not where the end record says");
    }
    seen = true;
  }
  return first_fault;
}

// The search over a short tail first, which holds the end record of an
// archive without a long comment, and its directory when that is small;
// over the longest tail a comment allows only when that finds nothing. The
// search goes back from the end and takes the first record that fits, so
// the short tail gives what the long one would have given.
constexpr size_t kShortTail = 8192;

Status find_end_record(TailedSource& source, EndRecord* end, uint64_t* shift) {
  const uint64_t size = source.size();
  if (size < format::kEndSize) {
    return damaged("not a ZIP archive (too short to hold an end record)");
  }
  const size_t longest = format::kEndSize + format::kMaxComment;
  if (size > kShortTail) {
    if (find_end_record_in(source, kShortTail, end, shift).ok()) return Status::Ok();
  }
  return find_end_record_in(source, longest, end, shift);
}

Status check_end_record(const EndRecord& end) {
  if (end.disk != 0 || end.directory_disk != 0) {
    return Status::Make(Fault::kUnsupported,
                        "the archive is spread over several disks, which is not supported");
  }
  if (end.entries_here != end.entries_total) {
    return damaged("damaged archive: the end record's member counts disagree");
  }
  return Status::Ok();
}

// The ZIP64 extra field (tag 1) of a directory record: the 64-bit values of
// the fields marked all ones, in their order. False when it is missing or
// too short for them.
bool read_zip64_extra(const uint8_t* extra, size_t len, Member* m, bool* disk_marked) {
  const bool need_size = m->uncompressed_size == kAllOnes32;
  const bool need_packed = m->compressed_size == kAllOnes32;
  const bool need_offset = m->local_offset == kAllOnes32;
  for (size_t at = 0; at + 4 <= len;) {
    const uint16_t tag = get16(extra + at);
    const size_t field_len = get16(extra + at + 2);
    if (at + 4 + field_len > len) return false;
    if (tag == format::kZip64ExtraTag) {
      const uint8_t* q = extra + at + 4;
      size_t left = field_len;
      auto take = [&](uint64_t* v) {
        if (left < 8) return false;
        *v = format::get64(q);
        q += 8;
        left -= 8;
        return true;
      };
      if (need_size && !take(&m->uncompressed_size)) return false;
      if (need_packed && !take(&m->compressed_size)) return false;
      if (need_offset && !take(&m->local_offset)) return false;
      if (*disk_marked) {
        if (left < 4) return false;
        *disk_marked = get32(q) != 0;
      }
      return true;
    }
    at += 4 + field_len;
  }
  return !need_size && !need_packed && !need_offset && !*disk_marked;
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

Status Archive::open(Source& archive, Archive* out) {
  *out = Archive();
  EndRecord end;
  uint64_t shift = 0;
  TailedSource source(archive);
  Status st = find_end_record(source, &end, &shift);
  if (!st.ok()) return st;
  st = check_end_record(end);
  if (!st.ok()) return st;
  out->directory_offset_ = end.directory_end - end.directory_size;
  out->shift_ = shift;
  out->comment_ = end.comment;
  if (end.directory_size > kMaxDirectory) {
    return Status::Make(Fault::kUnsupported, "the central directory is too large to be read");
  }
  out->directory_.resize(static_cast<size_t>(end.directory_size));
  st = source.read_at(out->directory_offset_, out->directory_.data(), out->directory_.size());
  if (!st.ok()) return st;
  st = out->parse_directory(end.entries_total);
  if (st.ok() && shift != 0) st = out->check_shift(source);
  return st;
}

// With a shift, the offsets were computed, not read: they are trusted only
// when the first member's local header is where they put it.
Status Archive::check_shift(Source& source) const {
  const Member* first = nullptr;
  for (const Member& m : members_) {
    if (first == nullptr || m.local_offset < first->local_offset) first = &m;
  }
  uint8_t sig[4];
  if (first == nullptr || (source.read_at(first->local_offset, sig, sizeof sig).ok() &&
                           get32(sig) == format::kLocalSignature)) {
    return Status::Ok();
  }
  return damaged(
      "damaged or truncated archive: the central directory is not where the end record says");
}

Status Archive::parse_directory(uint64_t count) {
  const uint8_t* base = directory_.data();
  const size_t size = directory_.size();
  size_t pos = 0;
  // Each record takes at least kCentralSize bytes: a count beyond that is
  // caught by the loop, and reserving for it would be a waste.
  members_.reserve(static_cast<size_t>(std::min<uint64_t>(count, size / format::kCentralSize)));
  for (uint64_t i = 0; i < count; ++i) {
    if (size - pos < format::kCentralSize || get32(base + pos) != format::kCentralSignature) {
      return damaged("damaged archive: central directory record " + std::to_string(i + 1) +
                     " is missing or broken");
    }
    const uint8_t* p = base + pos;
    const size_t name_len = get16(p + 28);
    const size_t extra_len = get16(p + 30);
    const size_t texts_len = name_len + extra_len + get16(p + 32);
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
    bool other_disk = get16(p + 34) != 0;
    m.zip64 = m.compressed_size == kAllOnes32 || m.uncompressed_size == kAllOnes32 ||
              m.local_offset == kAllOnes32 || get16(p + 34) == 0xFFFF;
    if (m.zip64 &&
        !read_zip64_extra(p + format::kCentralSize + name_len, extra_len, &m, &other_disk)) {
      return damaged("damaged archive: " + m.name + ": its ZIP64 extra field is missing or short");
    }
    if (other_disk) {
      return Status::Make(Fault::kUnsupported,
                          m.name + ": lies on another disk, which is not supported");
    }
    if (m.local_offset > directory_offset_ - shift_) {
      return damaged("damaged archive: " + m.name + " starts past the member data");
    }
    m.local_offset += shift_;
    if (m.local_offset + format::kLocalSize > directory_offset_) {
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
  const MethodRow* row = method_row(method);
  if (row == nullptr) {
    char text[16];
    std::snprintf(text, sizeof text, "Unk:%03u", static_cast<unsigned>(method) % 1000);
    return text;
  }
  return row->by_level != nullptr ? row->by_level[(flags >> 1) & 3] : row->name;
}

}  // namespace zipcore
