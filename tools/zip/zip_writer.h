// Writing an archive with one member added or replaced.
//
// encode_member() decides how a file's bytes are kept: deflated when that
// makes them smaller, stored otherwise, and stored at once when a sample
// shows that a long file will not shrink. write_updated_archive() then writes
// a whole new archive to a sink in one pass: the old archive's members in
// their order, each copied as it stands (local header, compressed data and
// any data descriptor, byte for byte), with the new member in the place of
// the member Archive::find_by_name_alone() gives for its name (the one
// pkunzip -o takes out), under that member's stored name, or after the last
// one; other members of that name are other files and are kept. A
// replaced member's entry comment stays with the new member. A new
// central directory follows, whose old records are copied with only their
// local header offsets changed. The old archive's comment is kept. As the old members
// pass through, each local header is checked against the central
// directory, so a damaged archive is reported instead of copied.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/zip/byte_io.h"
#include "tools/zip/implode.h"
#include "tools/zip/zip_archive.h"

namespace zipcore {

struct EncodedMember {
  uint16_t method = 0;  // 0 stored, 6 imploded or 8 deflated
  uint16_t flags = 0;   // general purpose flags: implode's window and trees
  uint32_t crc32 = 0;
  uint32_t uncompressed_size = 0;
  // The deflated or imploded bytes; empty when the member is stored (then
  // the data is the file's bytes as they are) or deflated as it is written
  // (streamed).
  std::vector<uint8_t> deflated;
  // A long file is never held in memory: it is deflated once, from the
  // file, as the archive is written. Its CRC and deflated length are
  // learnt then: write_updated_archive fills them in (and makes the member
  // stored when deflating did not pay after all).
  bool streamed = false;
  // An imploded file too long to hold: its imploder, which has read it once
  // for its code trees, CRC and length, and writes it in a second pass.
  std::shared_ptr<zipmethods::LongImplode> long_implode;
  // The deflated length of a streamed member, once written; the imploded
  // length of a long imploded one.
  uint32_t streamed_size = 0;
  // A stored file that was read whole to be encoded: its bytes, written as
  // they are instead of reading (and checking) the file a second time.
  archive_io::ReadBuffer held;

  uint32_t compressed_size() const;
};

// How a file is compressed: deflated, or (for archives the 1.x line of ZIP
// programs must still read) imploded; stored in either case when that is
// no smaller. An imploded or stored member needs version 1.0 to extract.
enum class Encoding { kDeflate, kImplode };

// Encodes a file's bytes; kTooLarge from 4 GiB on.
Status encode_member(const uint8_t* data, size_t len, EncodedMember* out,
                     Encoding how = Encoding::kDeflate);
// A file of kJudgedFrom bytes or more that a sample shows will not shrink
// (archive_io/shrinkage.h) is stored without compressing it.
//
// Encodes a file read through a Source, in pieces: a file of up to
// kHeldLength bytes is deflated (or imploded) in memory, and kept in
// `held` when it is stored. A longer one is deflated as it is written, or
// imploded in two readings (implode's code trees come before its codes and
// are made from them all), the second of which must find the bytes of the
// first: the memory used stays bounded whatever the file's length.
constexpr size_t kHeldLength = 4u << 20;
Status encode_member(Source& input, EncodedMember* out, Encoding how = Encoding::kDeflate);

struct NewMember {
  std::string name;               // stored as given, unless it replaces a member
  uint32_t dos_time = 0;          // packed DOS date and time
  const uint8_t* data = nullptr;  // the file's bytes (used when stored)
  size_t len = 0;
  // How it is kept; a streamed one is completed as it is written.
  EncodedMember* encoded = nullptr;
  // The file itself, when it is read as it is written instead of from
  // `data`: it must be the Source the member was encoded from, unchanged
  // (a file that changed in between, or while a streamed member is read,
  // fails with kIo and is not written).
  Source* input = nullptr;
  std::string comment{};  // its entry comment; a replaced member keeps its own instead
};

// Writes the new archive to `out`. `old_bytes` and `old` are null when
// there is no old archive.
Status write_updated_archive(Source* old_bytes, const Archive* old, const NewMember& added,
                             Sink& out);

}  // namespace zipcore
