// ZIP and ARC archives written byte by byte, for bags that no honest node
// would send: any member name, stored data only, and the offsets of every
// field a test may want to falsify afterwards.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct Member {
  std::string name;  // stored as given, any bytes
  std::string data;
};

// A ZIP archive of stored members (version 1.0 needed, no extra fields).
struct HandmadeZip {
  std::string bytes;
  std::vector<size_t> local_at;    // offset of each member's local header
  std::vector<size_t> central_at;  // offset of each member's central record
  size_t end_at = 0;               // offset of the end record
};
HandmadeZip make_zip(const std::vector<Member>& members);

// Field offsets inside a central record and the end record.
constexpr size_t kCentralCompressedSize = 20;
constexpr size_t kCentralUncompressedSize = 24;
constexpr size_t kCentralLocalOffset = 42;
constexpr size_t kEndEntries = 10;  // the total on this disk is at 8
constexpr size_t kEndDirectorySize = 12;
constexpr size_t kEndDirectoryOffset = 16;

// An ARC archive of stored members (method 2); a name is cut to 12 bytes.
std::string make_arc(const std::vector<Member>& members);

void put16(std::string* bytes, size_t at, uint16_t v);
void put32(std::string* bytes, size_t at, uint32_t v);

}  // namespace reliability
