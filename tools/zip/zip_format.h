// The fixed parts of the ZIP records this module reads and writes, and
// little-endian field access. Internal to the container code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zipcore {
namespace format {

constexpr uint32_t kLocalSignature = 0x04034b50;         // "PK\3\4"
constexpr uint32_t kCentralSignature = 0x02014b50;       // "PK\1\2"
constexpr uint32_t kEndSignature = 0x06054b50;           // "PK\5\6"
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;  // "PK\6\7"
constexpr uint32_t kZip64EndSignature = 0x06064b50;      // "PK\6\6"

constexpr size_t kLocalSize = 30;    // local file header without name and extra field
constexpr size_t kCentralSize = 46;  // central directory record without its texts
constexpr size_t kEndSize = 22;      // end of central directory record without comment
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kMaxComment = 0xFFFF;

// Offsets of the local header fields used here.
constexpr size_t kLocalFlags = 6;
constexpr size_t kLocalMethod = 8;
constexpr size_t kLocalNameLength = 26;
constexpr size_t kLocalExtraLength = 28;

// Offset of the local header position inside a central directory record.
constexpr size_t kCentralLocalOffset = 42;
// The extra field that holds a record's ZIP64 sizes and offset.
constexpr uint16_t kZip64ExtraTag = 1;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodShrunk = 1;
constexpr uint16_t kMethodReducedFirst = 2;  // factor 1; 3, 4, 5 are factors 2, 3, 4
constexpr uint16_t kMethodImploded = 6;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kMethodBzip2 = 12;
constexpr uint16_t kMethodLzma = 14;
// Implode's flags: an 8 KiB window (else 4 KiB), three code trees (else two).
constexpr uint16_t kFlagImplodeBigWindow = 0x0002;
constexpr uint16_t kFlagImplodeLiteralTree = 0x0004;

// Version needed to extract, as the published format assigns it.
constexpr uint16_t kVersionStored = 10;
constexpr uint16_t kVersionDeflated = 20;
// Version made by: 2.0, host system 0 (MS-DOS and FAT file systems).
constexpr uint16_t kVersionMadeBy = 20;
// External attributes: the DOS archive bit.
constexpr uint32_t kDosArchiveAttribute = 0x20;

inline uint16_t get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t get64(const uint8_t* p) {
  return static_cast<uint64_t>(get32(p)) | (static_cast<uint64_t>(get32(p + 4)) << 32);
}
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace format
}  // namespace zipcore
