#include "tools/zip/zip_extract.h"

#include <cstdio>

#include "tools/zip/zip_format.h"
#include "tools/zip/zip_methods.h"

namespace zipcore {
namespace {

using format::get16;
using format::get32;

// Where the member's compressed bytes lie, from its local header.
Status locate_data(Source& bytes, const Archive& archive, const Member& m, uint64_t* start) {
  uint8_t header[format::kLocalSize];
  Status st = bytes.read_at(m.local_offset, header, sizeof header);
  if (!st.ok()) return st;
  if (get32(header) != format::kLocalSignature) return damaged(m, "local header is missing");
  if (get16(header + format::kLocalMethod) != m.method ||
      (get16(header + format::kLocalFlags) & format::kFlagEncrypted) !=
          (m.flags & format::kFlagEncrypted)) {
    return damaged(m, "local header disagrees with the central directory");
  }
  *start = static_cast<uint64_t>(m.local_offset) + format::kLocalSize +
           get16(header + format::kLocalNameLength) + get16(header + format::kLocalExtraLength);
  if (*start > archive.directory_offset() ||
      m.compressed_size > archive.directory_offset() - *start) {
    return damaged(m, "data runs past the end of the member data (truncated?)");
  }
  return Status::Ok();
}

}  // namespace

Status check_decodable(const Member& m) {
  if (m.encrypted()) {
    return Status::Make(
        Fault::kUnsupported,
        m.name + ": encrypted (" + method_name(m.method, m.flags) + "), which is not supported");
  }
  const MethodRow* row = method_row(m.method);
  if (row == nullptr || row->decode == nullptr) {
    return Status::Make(Fault::kUnsupported,
                        m.name + ": compression method " + std::to_string(m.method) + " (" +
                            method_name(m.method, m.flags) + ") is not supported");
  }
  return Status::Ok();
}

Status extract_member(Source& bytes, const Archive& archive, const Member& m, Sink& out) {
  Status st = check_decodable(m);
  if (!st.ok()) return st;
  uint64_t start = 0;
  st = locate_data(bytes, archive, m, &start);
  if (!st.ok()) return st;
  // A member that claims more than its data can give is damaged, and no
  // room is reserved for a length that its data cannot give. Methods with
  // no useful bound have their length checked as they decode.
  const MethodRow& row = *method_row(m.method);
  const uint64_t most = most_length(row, m.compressed_size);
  if (m.uncompressed_size > most) return damaged(m, "recorded length is more than its data holds");
  st = out.reserve(m.uncompressed_size);
  if (!st.ok()) return st;
  uint32_t crc = 0;
  st = row.decode(bytes, m, start, out, &crc);
  if (!st.ok()) return st;
  if (crc != m.crc32) {
    char text[80];
    std::snprintf(text, sizeof text, "CRC error (recorded %08x, data gives %08x)",
                  static_cast<unsigned>(m.crc32), static_cast<unsigned>(crc));
    return damaged(m, text);
  }
  return Status::Ok();
}

}  // namespace zipcore
