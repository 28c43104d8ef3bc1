/*
 * Builds ZIP and ARC images as strings, with stored data only and no archiver involved. make_zip
 * writes a local header and the data for each member, then the central records, then the end
 * record, and notes where each began so that put16 and put32 can overwrite chosen fields
 * afterwards. make_arc writes headers and data in a single pass and closes with an end mark.
 * Checksums are worked out from the data as given, so a later patch to a size or an offset leaves
 * them as they were.
 */
#include "handmade_archives.h"

#include <zlib.h>

namespace reliability {

namespace {

// 1994-06-16 14:05:00 as a DOS date and time.
constexpr uint16_t kDosDate = ((1994 - 1980) << 9) | (6 << 5) | 16;
constexpr uint16_t kDosTime = (14 << 11) | (5 << 5);

uint32_t crc32_of(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// ARC's CRC-16 (polynomial 0xA001, bit-reversed, starting at 0).
uint16_t crc16_of(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char c : data) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xA001 : 0);
  }
  return crc;
}

void add16(std::string* b, uint16_t v) {
  b->push_back(static_cast<char>(v & 0xFF));
  b->push_back(static_cast<char>(v >> 8));
}

void add32(std::string* b, uint32_t v) {
  add16(b, static_cast<uint16_t>(v & 0xFFFF));
  add16(b, static_cast<uint16_t>(v >> 16));
}

// The fields a local header and a central record share, from "version
// needed" to the name length.
void add_common(std::string* b, const Member& m) {
  add16(b, 10);  // version needed: 1.0
  add16(b, 0);   // flags
  add16(b, 0);   // stored
  add16(b, kDosTime);
  add16(b, kDosDate);
  add32(b, crc32_of(m.data));
  add32(b, static_cast<uint32_t>(m.data.size()));
  add32(b, static_cast<uint32_t>(m.data.size()));
  add16(b, static_cast<uint16_t>(m.name.size()));
  add16(b, 0);  // no extra field
}

}  // namespace

// Overwrites in place and never grows the string: `at` and the byte after it must lie inside it.
void put16(std::string* bytes, size_t at, uint16_t v) {
  (*bytes)[at] = static_cast<char>(v & 0xFF);
  (*bytes)[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string* bytes, size_t at, uint32_t v) {
  put16(bytes, at, static_cast<uint16_t>(v & 0xFFFF));
  put16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

HandmadeZip make_zip(const std::vector<Member>& members) {
  HandmadeZip z;
  std::string& b = z.bytes;
  for (const Member& m : members) {
    z.local_at.push_back(b.size());
    add32(&b, 0x04034b50);
    add_common(&b, m);
    b += m.name + m.data;
  }
  const size_t directory_at = b.size();
  for (size_t i = 0; i < members.size(); ++i) {
    z.central_at.push_back(b.size());
    add32(&b, 0x02014b50);
    add16(&b, 20);  // made by
    add_common(&b, members[i]);
    add16(&b, 0);     // comment length
    add16(&b, 0);     // disk
    add16(&b, 0);     // internal attributes
    add32(&b, 0x20);  // external attributes: archive
    add32(&b, static_cast<uint32_t>(z.local_at[i]));
    b += members[i].name;
  }
  // Taken before the end record is begun, so end_at - directory_at is exactly the size of the
  // central records.
  z.end_at = b.size();
  add32(&b, 0x06054b50);
  add16(&b, 0);
  add16(&b, 0);
  add16(&b, static_cast<uint16_t>(members.size()));
  add16(&b, static_cast<uint16_t>(members.size()));
  add32(&b, static_cast<uint32_t>(z.end_at - directory_at));
  add32(&b, static_cast<uint32_t>(directory_at));
  add16(&b, 0);
  return z;
}

std::string make_arc(const std::vector<Member>& members) {
  std::string b;
  for (const Member& m : members) {
    b.push_back('\x1a');
    b.push_back('\x02');  // stored
    // The name field has 13 bytes; the cut to 12 leaves at least one zero byte after the longest
    // name.
    std::string name = m.name.substr(0, 12);
    name.resize(13, '\0');
    b += name;
    add32(&b, static_cast<uint32_t>(m.data.size()));
    add16(&b, kDosDate);
    add16(&b, kDosTime);
    add16(&b, crc16_of(m.data));
    add32(&b, static_cast<uint32_t>(m.data.size()));
    b += m.data;
  }
  // The length is given because the second byte is zero, where a plain literal would end.
  b += std::string("\x1a\x00", 2);
  return b;
}

}  // namespace reliability
