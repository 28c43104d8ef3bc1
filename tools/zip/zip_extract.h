// Taking one member's data out of an archive.
//
// Stored, deflated, shrunk, reduced, imploded, bzip2 and LZMA members are
// decoded.
// Everything else and encrypted members are refused with a message naming
// the member and the method. Decoding checks
// the member's local header against the central directory, never reads
// past the member data, stops as soon as the output would exceed the
// recorded size, and checks size and CRC-32 at the end. A fault may come
// after part of the data went to the sink, so callers write into a
// temporary file and keep it only on success.
#pragma once
#include "tools/zip/byte_io.h"
#include "tools/zip/zip_archive.h"

namespace zipcore {

// Whether the member can be decoded at all (method and encryption).
Status check_decodable(const Member& member);

// Decodes the member from the archive's bytes into `out`.
Status extract_member(Source& archive_bytes, const Archive& archive, const Member& member,
                      Sink& out);

}  // namespace zipcore
