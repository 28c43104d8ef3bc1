// The ARC container: reading the sequence of member headers, unpacking one
// member with its CRC checked, encoding a new member, and planning an
// archive with one member added or replaced.
//
// An archive is a plain sequence of members, each a 0x1A marker, a method
// byte and a header (29 bytes; 25 for method 1, which has no length field),
// then its data; the bytes 1A 00 end it. Anything after the end mark is
// ignored. Numbers are little-endian; dates and times are DOS packed values.
//
// The archive is read through a Source, so a large one need not be held in
// memory: the headers are read a window at a time and a member's data only
// when it is unpacked. A byte buffer is a Source too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/arc/bytes.h"
#include "tools/arc/decode_stream.h"
#include "tools/arc/methods.h"
#include "tools/archive_io/streams.h"

namespace arc {

constexpr uint8_t kMarker = 0x1A;
constexpr size_t kHeaderSize = 29;
constexpr size_t kOldHeaderSize = 25;  // method 1
constexpr size_t kNameField = 13;
constexpr size_t kMaxNameLength = 12;
constexpr size_t kMaxMemberLength = 0xFFFFFFFF;  // sizes are 32-bit fields

// Where an archive's bytes come from: the kit's Source; a byte buffer is
// read through a MemorySource.
using archive_io::MemorySource;
using archive_io::Source;

struct Member {
  uint8_t method = 0;
  std::string name;  // the name field up to its first NUL (junk after it is dropped)
  uint32_t stored_size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t crc = 0;
  uint32_t length = 0;     // original length (the stored size for method 1)
  size_t offset = 0;       // where the header starts
  size_t data_offset = 0;  // where the data starts

  bool is_info_item() const { return method >= kFirstInfoItem; }
  size_t end() const { return data_offset + stored_size; }
};

struct Directory {
  std::vector<Member> items;  // members and information items, in archive order
  size_t end_offset = 0;      // where the end mark starts
};

// Walks the headers up to the end mark. Fails, saying where, on a missing
// marker, a header cut short, data running past the end of the archive, an
// archive that ends before its end mark, or a failed read.
Status read_directory(Source& archive, Directory* directory);
Status read_directory(ByteView archive, Directory* directory);
// The same walk, handing each header to `each` in archive order (it may
// take the member away) instead of keeping them all: a reader that wants
// one member of a thousand keeps one. *end_offset, when it is not null, is
// where the end mark starts.
Status walk_directory(Source& archive, const std::function<void(Member&)>& each,
                      size_t* end_offset);

// Unpacks one member into *out and checks its length and CRC. Messages name
// the member (as printable_name shows it): "HELLO.TXT: bad CRC, the member
// is damaged".
Status unpack_member(Source& archive, const Member& member, Bytes* out);
// The same, handing the bytes to *out in pieces as they are decoded, so a
// member of any length takes little memory. A fault (damage found late, a
// bad CRC) can come after bytes went out: the caller must then throw them
// away. A fault of *out is returned as it is, with the member's name before
// its message.
Status unpack_member_to(Source& archive, const Member& member, ByteOutput* out);
Status unpack_member(ByteView archive, const Member& member, Bytes* out);

// The name with control characters shown as "?", fit for a console line:
// no name can break a line or forge one.
std::string printable_name(const std::string& name);

// ASCII letters compared without regard to case, every other byte exactly.
bool same_name(const std::string& a, const std::string& b);

// The header and data of a new member: crunched when that comes out smaller,
// stored otherwise (never packed: see pack_member). `name` has at most 12 characters; `data` has at
// most kMaxMemberLength bytes.
Bytes pack_member(const std::string& name, uint16_t date, uint16_t time, ByteView data);

// The 29-byte header of a member (method 2 and up).
Bytes member_header(const std::string& name, uint8_t method, uint16_t date, uint16_t time,
                    uint16_t crc, size_t stored_size, size_t length);

// A member a sample shows will not shrink (archive_io/shrinkage.h: data
// already compressed, an interior bag above all) is stored without
// crunching all of it only to find that out at the end.

// A new member made from a file a piece at a time, so that its length
// costs no memory. plan_member chooses the method as pack_member does.
// A file of up to kHeldLength bytes it reads once, whole, and keeps the
// member's data (the file's bytes when stored, the crunched codes when
// crunched) in the plan. Of a longer one it reads only the sample
// (archive_io/shrinkage.h): the plan is then to crunch it as it is
// written (or store it, when the sample says so), and its CRC and stored
// size (at most its length, meanwhile) are learnt then.
//
// write_member writes the member's data (what pack_member puts after the
// header) to *out, in which it starts `data_at` bytes from the start: the
// held data as it is; a longer file read and crunched once, and stored
// instead (what was written cut away, the file read again) when crunching
// does not pay, with the plan's method, CRC and stored size filled in, so
// that the caller writes the header again. A file whose length is not the
// planned one, or that is written to while it is read (Source::changed),
// fails with kChanged (some of the data may have been written; the caller
// throws it away). A failed read is a Fault::kIo.
constexpr uint64_t kHeldLength = 1u << 20;
struct MemberPlan {
  uint8_t method = kStored;
  uint16_t crc = 0;
  uint64_t stored_size = 0;
  uint64_t length = 0;
  bool held = false;
  archive_io::ReadBuffer data;  // when held: the member's data, stored_size bytes
};
extern const char kChanged[];  // "the file changed while it was being added"
Status plan_member(Source& input, MemberPlan* plan);
Status write_member(Source& input, MemberPlan* plan, uint64_t data_at, archive_io::Sink* out);

// One stretch of a planned archive: bytes of the old archive, or new bytes.
struct Piece {
  bool from_archive = false;
  size_t offset = 0;  // from_archive: where the stretch starts in the old archive
  size_t size = 0;    // from_archive: its length
  ByteView bytes;     // otherwise: the bytes themselves

  size_t length() const { return from_archive ? size : bytes.size; }
};

// The pieces, in order, of an archive that holds the old archive's items
// with the first member named `name` (case not counting) taken out and
// `new_member` (from pack_member) put in its place or before the first member
// whose name sorts after `name` in byte order, whichever comes first, then
// the end mark; so the new member is the first of its name. Neighbouring
// items of the old archive make one piece, so they are copied in one go. New
// bytes point into `new_member`, which must outlive the pieces.
std::vector<Piece> plan_with_member(const Directory& directory, const std::string& name,
                                    ByteView new_member);

// The planned archive as one buffer, for an old archive held in memory.
Bytes assemble(ByteView archive, const std::vector<Piece>& pieces);

}  // namespace arc
