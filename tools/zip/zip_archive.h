// Reading a ZIP archive's directory: the end record and the central
// directory, checked against the size of the file.
//
// Archive::open() finds the end record, refuses ZIP64 and archives spread
// over several disks, reads the whole central directory in one read and
// parses every record, with each field bounded by what is really there. It
// never reads a member's data; what it promises is that every member's
// local header offset lies before the central directory. Sizes are taken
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
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint32_t local_offset = 0;   // of its local header, from the start of the file
  uint32_t record_offset = 0;  // of its record inside Archive::directory()
  uint32_t record_length = 0;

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
  uint64_t directory_offset() const { return directory_offset_; }
  const std::string& comment() const { return comment_; }

  // The first member whose stored name equals `name`, letter case not
  // counting; nullptr when there is none.
  const Member* find(std::string_view name) const;
  // The first file member stored under `name` itself, without folders;
  // failing that, the first file member whose name alone (its stored name
  // without folders) equals `name`. Letter case does not count.
  const Member* find_by_name_alone(std::string_view name) const;

 private:
  Status parse_directory(uint16_t count);

  std::vector<Member> members_;
  std::vector<uint8_t> directory_;
  uint64_t directory_offset_ = 0;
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
