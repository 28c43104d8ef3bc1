// Fuzz target: the ZIP archivers' reading of an archive they are given:
// the directory (Archive::open), every member's data (extract_member), the
// verbose listing, and the copy of the old members when a member is added
// (write_updated_archive), all over the input bytes in memory.
//
// Besides the sanitizers it checks what the headers promise: members lie
// before the directory; a member that decodes gives exactly its recorded
// size and CRC; member lines of the listing are the only lines longer than
// 72 characters with a "%", and carry the printable name at column 63; an
// updated archive opens again, holds the old names with the new one in
// place of the member pkunzip -o takes out for its name, and is exactly as long
// as reserved.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/dos_text.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_extract.h"
#include "tools/zip/zip_listing.h"
#include "tools/zip/zip_writer.h"

namespace {

using namespace zipcore;

// Keeps the bytes (up to a bound, so that a small input that inflates to
// a large member costs no memory), their count and their CRC-32.
class CheckingSink : public Sink {
 public:
  Status write(const void* buf, size_t n) override {
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    crc_ = crc32_z(crc_, p, n);
    written_ += n;
    if (kept_.size() < kKeep) kept_.insert(kept_.end(), p, p + std::min(n, kKeep - kept_.size()));
    return Status::Ok();
  }
  Status reserve(uint64_t total) override {
    reserved_ = total;
    return Status::Ok();
  }
  uint64_t written() const { return written_; }
  uint64_t reserved() const { return reserved_; }
  uint32_t crc() const { return static_cast<uint32_t>(crc_); }

 private:
  static constexpr size_t kKeep = 1 << 16;
  std::vector<uint8_t> kept_;
  uLong crc_ = crc32_z(0, nullptr, 0);
  uint64_t written_ = 0;
  uint64_t reserved_ = 0;
};

void check_listing(const std::vector<Member>& members) {
  std::vector<std::string> lines = verbose_listing("C:\\MAILOUT\\G0001003.200", members);
  FUZZ_CHECK(lines.size() == members.size() + 6);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    const bool member_line = i >= 4 && i < 4 + members.size();
    const bool looks_like_member = line.size() > 72 && line.find('%') != std::string::npos;
    FUZZ_CHECK(member_line == looks_like_member);
    if (!member_line) continue;
    std::string shown = printable_name(members[i - 4].name);
    shown.resize(std::max<size_t>(shown.size(), kListingNameWidth), ' ');
    FUZZ_CHECK(line.substr(kListingNameColumn - 1) == shown);
  }
}

// Adds a member and reads the result back.
void check_update(const uint8_t* data, size_t size, const Archive& old) {
  MemorySource source(data, size);
  static const uint8_t kBody[] = "FROM: a\r\n  Route: 1/1\r\n.ORIGIN: 1/1\r\n";
  NewMember added;
  // Replaces the first member when there is one, so the replacing path runs.
  added.name = old.members().empty() ? "M0000001.MSG" : old.members()[0].name;
  if (added.name.empty()) added.name = "M0000001.MSG";
  EncodedMember encoded;
  FUZZ_CHECK(encode_member(kBody, sizeof kBody - 1, &encoded).ok());
  added.data = kBody;
  added.len = sizeof kBody - 1;
  added.encoded = &encoded;
  added.dos_time = 0x21000000;

  class Collect : public VectorSink {
   public:
    Status reserve(uint64_t total) override {
      reserved = total;
      return Status::Ok();
    }
    uint64_t reserved = 0;
  } out;
  if (!write_updated_archive(&source, &old, added, out).ok()) return;
  FUZZ_CHECK(out.reserved == out.bytes().size());

  // The new member takes the place and the stored name of the member
  // pkunzip -o would take out for its name; other members stay.
  const Member* target = old.find_by_name_alone(added.name);
  std::vector<std::string> want;
  size_t fresh_at = old.members().size();
  for (size_t i = 0; i < old.members().size(); ++i) {
    want.push_back(old.members()[i].name);
    if (&old.members()[i] == target) fresh_at = i;
  }
  if (target == nullptr) want.push_back(added.name);

  MemorySource again(out.bytes());
  Archive updated;
  Status st = Archive::open(again, &updated);
  FUZZ_CHECK(st.ok());
  std::vector<std::string> got;
  for (const Member& m : updated.members()) got.push_back(m.name);
  FUZZ_CHECK(got == want);
  const Member* fresh = &updated.members()[fresh_at];
  CheckingSink sink;
  FUZZ_CHECK(extract_member(again, updated, *fresh, sink).ok());
  FUZZ_CHECK(sink.written() == added.len);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  Archive archive;
  if (!Archive::open(source, &archive).ok()) return 0;

  for (const Member& m : archive.members()) {
    FUZZ_CHECK(uint64_t{m.local_offset} + 30 <= archive.directory_offset());
    FUZZ_CHECK(uint64_t{m.record_offset} + m.record_length <= archive.directory().size());
    name_alone(m.name);
    method_name(m.method, m.flags);
    archive.find(m.name);
    archive.find_by_name_alone(name_alone(m.name));
    CheckingSink sink;
    Status st = extract_member(source, archive, m, sink);
    if (!st.ok()) continue;
    FUZZ_CHECK(sink.written() == m.uncompressed_size);
    FUZZ_CHECK(sink.crc() == m.crc32);
  }
  check_listing(archive.members());
  check_update(data, size, archive);
  return 0;
}
