// Fuzz target: the ARC archivers' reading of an archive they are given: the
// headers (read_directory), every member's data (unpack_member), the
// verbose listing and the plan of an archive with a member added; and,
// since every member pkarc writes is read again by pkxarc, the encoders
// with the same bytes taken as a file's contents.
//
// Besides the sanitizers it checks: a member that unpacks gives exactly its
// length and CRC; member lines of the listing are the only lines longer
// than 72 characters with a "%", and show the name in columns 1 to 12; an
// archive planned with a new member reads again, holds the old items with
// the new member in the place of the first of its name (or its sorted place,
// if that comes first), and gives the new data back; and each method's
// encoding of the input decodes to the input.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/dos_text.h"
#include "tools/arc/archive.h"
#include "tools/arc/crc16.h"
#include "tools/arc/listing.h"
#include "tools/arc/methods.h"

namespace {

using namespace arc;

void check_listing(const Directory& directory) {
  std::vector<const Member*> members;
  for (const Member& m : directory.items)
    if (!m.is_info_item()) members.push_back(&m);
  std::vector<std::string> lines = listing_lines("C:\\MAILOUT\\G0001003.ARC", directory);
  size_t next = 0;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    if (line.size() <= 72 || line.find('%') == std::string::npos) continue;
    FUZZ_CHECK(next < members.size());
    std::string shown = printable_name(members[next]->name.substr(0, kMaxNameLength));
    shown.resize(kMaxNameLength, ' ');
    FUZZ_CHECK(line.compare(0, kMaxNameLength, shown) == 0);
    ++next;
  }
  FUZZ_CHECK(next == members.size());
}

// Plans the archive with a member of the given name added and reads it back.
void check_plan(ByteView archive, const Directory& directory, const std::string& name,
                ByteView data) {
  Bytes added = pack_member(name, 0x2821, 0x6000, data);
  Bytes planned = assemble(archive, plan_with_member(directory, name, added));
  std::vector<std::string> want;
  bool placed = false;
  bool replaced = false;
  for (const Member& m : directory.items) {
    if (!m.is_info_item()) {
      // Only the first member of the name is replaced, the new one in its
      // place or before the first name sorting after it, whichever comes
      // first; later ones of the name stay.
      const bool replacing = !replaced && same_name(m.name, name);
      if (!placed && (replacing || m.name > name)) {
        want.push_back(name);
        placed = true;
      }
      if (replacing) {
        replaced = true;
        continue;
      }
    }
    want.push_back(m.name);
  }
  if (!placed) want.push_back(name);

  Directory again;
  FUZZ_CHECK(read_directory(planned, &again).ok());
  FUZZ_CHECK(again.end_offset + 2 == planned.size());
  std::vector<std::string> got;
  // The new member is the first of its name, the one extraction takes.
  const Member* fresh = nullptr;
  for (const Member& m : again.items) {
    got.push_back(m.name);
    if (fresh == nullptr && same_name(m.name, name) && !m.is_info_item()) fresh = &m;
  }
  FUZZ_CHECK(got == want);
  FUZZ_CHECK(fresh != nullptr);
  Bytes out;
  FUZZ_CHECK(unpack_member(planned, *fresh, &out).ok());
  FUZZ_CHECK(out == Bytes(data.data, data.data + data.size));
}

void check_round_trips(ByteView data) {
  const Bytes raw(data.data, data.data + data.size);
  const struct {
    uint8_t method;
    Bytes stored;
  } codings[] = {
      {kPacked, encode_packed(data)},
      {kCrunched, encode_crunched(data)},
      {kSquashed, encode_squashed(data)},
  };
  for (const auto& c : codings) {
    Bytes out;
    FUZZ_CHECK(decode_method(c.method, c.stored, raw.size(), &out).ok());
    FUZZ_CHECK(out == raw);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteView input(data, size);
  check_round_trips(input);

  Directory directory;
  if (!read_directory(input, &directory).ok()) {
    check_plan(ByteView(), Directory(), "M0000001.MSG", input);
    return 0;
  }
  for (const Member& m : directory.items) {
    FUZZ_CHECK(m.end() <= directory.end_offset);
    method_name(m.method);
    Bytes out;
    if (!unpack_member(input, m, &out).ok()) continue;
    FUZZ_CHECK(out.size() == m.length);
    FUZZ_CHECK(crc16(out.data(), out.size()) == m.crc);
  }
  check_listing(directory);
  // Replaces the first member when there is one, so the replacing path runs.
  std::string name = directory.items.empty() ? "M0000001.MSG" : directory.items[0].name;
  if (name.empty()) name = "M0000001.MSG";
  check_plan(input, directory, name, ByteView(data, size < 64 ? size : 64));
  return 0;
}
