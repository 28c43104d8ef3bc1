// Reading a ZIP archive's directory: the end record and the central
// directory, checked against the size of the file.
//
// Archive::open() finds the end record as the usual readers do: searching
// back over a comment and whatever trails the archive (transfer padding,
// junk), taking only a record whose central directory is really there. A
// stub in front of the archive (a self-extractor whose offsets were not
// adjusted) shifts every offset: the shift is the difference between where
// the directory really starts and where the end record says, and it is
// added to every member's offset, as Info-ZIP's unzip does. ZIP64 records
// (the ZIP64 end record and the ZIP64 extra field) are read. Archives
// spread over several disks are refused. The whole central directory is
// read in one read and every record parsed, with each field bounded by what
// is really there. It never reads a member's data; what it promises is that
// every member's local header offset lies before the central directory. Sizes are taken
// from the central directory, so members written with data descriptors
// (general purpose flag bit 3) read as well as any other.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zip/byte_io.h"

namespace zipcore {

struct Member {
  std::string name;  // as stored, folders included
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t dos_time = 0;  // packed DOS date (high half) and time (low half)
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_offset = 0;   // of its local header, from the start of the file (shift added)
  uint32_t record_offset = 0;  // of its record inside Archive::directory()
  uint32_t record_length = 0;
  bool zip64 = false;  // its record holds a field that only its ZIP64 extra field gives

  bool encrypted() const;
  // A folder entry ("SUB/"), which holds no file.
  bool is_directory() const;
};

class Archive {
 public:
  static Status open(Source& source, Archive* out);

  const std::vector<Member>& members() const { return members_; }
  // The central directory's raw bytes, as read.
  const std::vector<uint8_t>& directory() const { return directory_; }
  // Where the central directory really starts in the file.
  uint64_t directory_offset() const { return directory_offset_; }
  // How many bytes in front of the archive its offsets did not count (a
  // self-extractor's stub): 0 for an archive whose offsets are right.
  uint64_t offset_shift() const { return shift_; }
  const std::string& comment() const { return comment_; }

  // The first member whose stored name equals `name`, letter case not
  // counting; nullptr when there is none.
  const Member* find(std::string_view name) const;
  // The first file member stored under `name` itself, without folders;
  // failing that, the first file member whose name alone (its stored name
  // without folders) equals `name`. Letter case does not count.
  const Member* find_by_name_alone(std::string_view name) const;

 private:
  // The directory is read into memory whole; larger than this, it is
  // refused rather than allocated (some hundred thousand members).
  static constexpr uint64_t kMaxDirectory = 64u << 20;

  Status parse_directory(uint64_t count);
  Status check_shift(Source& source) const;

  std::vector<Member> members_;
  std::vector<uint8_t> directory_;
  uint64_t directory_offset_ = 0;
  uint64_t shift_ = 0;
  std::string comment_;
};

// The part of a stored name after its last "/" or "\".
std::string_view name_alone(std::string_view stored_name);
// The name with each control character (a stored line break, say) shown as
// "?", so that it stays on one line of a listing or a list file.
std::string printable_name(std::string_view stored_name);
// ASCII letters compared without regard to case; other bytes as they are.
bool same_name(std::string_view a, std::string_view b);
// A short name for a compression method ("Stored", "DeflatN", "BZip2", ...),
// at most 7 characters, for listings and messages.
std::string method_name(uint16_t method, uint16_t flags);

}  // namespace zipcore
