#include "tools/zip/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "tools/archive_io/shrinkage.h"
#include "tools/zip/crc32.h"
#include "tools/zip/implode.h"
#include "tools/zip/zip_format.h"
#include "tools/zip/zip_methods.h"

namespace zipcore {
namespace {

using format::get16;
using format::get32;
using format::put16;
using format::put32;

// Local headers are read this many bytes at a time when the next member
// starts within a quarter of that, so that the headers of small members
// share one read; a header whose member is larger is read alone, a little.
// The file to add is read, and deflated, this much at a time.
constexpr size_t kPiece = 256 * 1024;
constexpr size_t kHeaderWindow = 64 * 1024;
constexpr size_t kJumpWindow = 512;
// The largest value a 32-bit field may hold; all ones means "see ZIP64".
constexpr uint64_t kMax32 = 0xFFFFFFFE;
constexpr size_t kMaxMembers = 0xFFFE;
// The form pkzip implodes in: an 8 KiB window and three code trees.
constexpr uint16_t kImplodeForm = zipmethods::kImplodeBigWindow | zipmethods::kImplodeLiteralTree;

Status too_large(const std::string& what) {
  return Status::Make(Fault::kTooLarge, what + " would need ZIP64, which is not supported");
}

// A sink that counts what went through it, so offsets are known as we go.
class CountingSink {
 public:
  explicit CountingSink(Sink& out) : out_(out) {}
  Status write(const void* buf, size_t n) {
    if (n == 0) return Status::Ok();
    position_ += n;
    return out_.write(buf, n);
  }
  Status copy_from(Source& from, uint64_t offset, uint64_t n) {
    if (n == 0) return Status::Ok();
    position_ += n;
    return out_.copy_from(from, offset, n);
  }
  Status write_back(uint64_t offset, const void* buf, size_t n) {
    return out_.write_back(offset, buf, n);
  }
  Status cut_to(uint64_t length) {
    position_ = length;
    return out_.cut_to(length);
  }
  uint64_t position() const { return position_; }

 private:
  Sink& out_;
  uint64_t position_ = 0;
};

// An old member on its way into the new archive.
struct Placed {
  const Member* member;
  uint64_t extent_end;  // where the next member (or the directory) begins
};

// Checks an old member's local header against its directory record and
// the room it has up to the next member.
Status check_local_header(const uint8_t* h, const Placed& p) {
  const Member& m = *p.member;
  if (get32(h) != format::kLocalSignature) {
    return Status::Make(Fault::kDamaged,
                        "damaged archive: " + m.name + ": local header is missing");
  }
  const uint64_t data_start = m.local_offset + format::kLocalSize +
                              get16(h + format::kLocalNameLength) +
                              get16(h + format::kLocalExtraLength);
  if (get16(h + format::kLocalNameLength) != m.name.size() || data_start > p.extent_end ||
      m.compressed_size > p.extent_end - data_start) {
    return Status::Make(Fault::kDamaged, "damaged archive: " + m.name +
                                             ": local header disagrees with the central directory");
  }
  return Status::Ok();
}

// The local headers of the old archive, read through a window that moves
// forward as the members are checked.
class LocalHeaders {
 public:
  explicit LocalHeaders(Source& source) : source_(source), window_(new uint8_t[kHeaderWindow]) {}

  // The header at `offset` (which lies before the end of the archive, the
  // central directory after it), or a fault when it cannot be read. `next`
  // is where the bytes after this member start.
  Status at(uint64_t offset, uint64_t next, const uint8_t** header) {
    if (offset < start_ || offset + format::kLocalSize > start_ + length_) {
      const bool dense = next > offset && next - offset < kHeaderWindow / 4;
      const uint64_t left = offset < source_.size() ? source_.size() - offset : 0;
      length_ = static_cast<size_t>(std::min<uint64_t>(left, dense ? kHeaderWindow : kJumpWindow));
      start_ = offset;
      if (length_ < format::kLocalSize) {
        length_ = 0;
        return Status::Make(Fault::kDamaged, "damaged archive: a local header runs past its end");
      }
      Status st = source_.read_at(offset, window_.get(), length_);
      if (!st.ok()) {
        length_ = 0;
        return st;
      }
    }
    *header = window_.get() + (offset - start_);
    return Status::Ok();
  }

 private:
  Source& source_;
  std::unique_ptr<uint8_t[]> window_;
  uint64_t start_ = 0;
  size_t length_ = 0;
};

// Copies the old archive's bytes [from, to) unchanged, after checking the
// local header of each member in `members` (all of which start inside the
// range). Only the headers are read here; the sink copies the bytes
// themselves, in the kernel where it can.
Status copy_run(Source& old_bytes, uint64_t from, uint64_t to, const std::vector<Placed>& members,
                LocalHeaders& headers, CountingSink& out) {
  for (size_t i = 0; i < members.size(); ++i) {
    const Placed& p = members[i];
    const uint64_t next = i + 1 < members.size() ? members[i + 1].member->local_offset : to;
    const uint8_t* header = nullptr;
    Status st = headers.at(p.member->local_offset, next, &header);
    if (!st.ok()) return st;
    st = check_local_header(header, p);
    if (!st.ok()) return st;
  }
  return out.copy_from(old_bytes, from, to - from);
}

void put_local_header(uint8_t* header, const NewMember& added);

void put_common_fields(uint8_t* p, const NewMember& added) {
  const EncodedMember& e = *added.encoded;
  put16(p + 0, method_row(e.method)->version_needed);
  put16(p + 2, e.flags);  // deflated at the normal level, or implode's form; no descriptor
  put16(p + 4, e.method);
  put16(p + 6, static_cast<uint16_t>(added.dos_time));
  put16(p + 8, static_cast<uint16_t>(added.dos_time >> 16));
  put32(p + 10, e.crc32);
  put32(p + 14, e.compressed_size());
  put32(p + 18, e.uncompressed_size);
  put16(p + 22, static_cast<uint16_t>(added.name.size()));
  put16(p + 24, 0);  // no extra field
}

Status changed_input() {
  return Status::Make(Fault::kIo, "the file changed while it was being added");
}

// Copies the input file as it stands, giving its CRC-32.
Status copy_input(Source& input, CountingSink& out, uint32_t* crc) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
  *crc = 0;
  const uint64_t len = input.size();
  for (uint64_t done = 0; done < len;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, len - done));
    Status st = input.read_at(done, buf.get(), n);
    if (st.ok()) st = out.write(buf.get(), n);
    if (!st.ok()) return st;
    *crc = crc32(*crc, buf.get(), n);
    done += n;
  }
  return Status::Ok();
}

// Copies the input file as it stands, checking that it is still the file
// that was encoded.
Status copy_encoded_input(Source& input, const EncodedMember& e, CountingSink& out) {
  if (input.size() != e.uncompressed_size) return changed_input();
  uint32_t crc = 0;
  Status st = copy_input(input, out, &crc);
  if (!st.ok()) return st;
  return crc == e.crc32 ? Status::Ok() : changed_input();
}

Status write_streamed_member(const NewMember& added, CountingSink& out);
Status write_long_implode(Source& input, const EncodedMember& e, CountingSink& out);

void put_local_header(uint8_t* header, const NewMember& added) {
  put32(header, format::kLocalSignature);
  put_common_fields(header + 4, added);
}

Status write_new_member(const NewMember& added, CountingSink& out) {
  if (added.encoded->streamed) return write_streamed_member(added, out);
  uint8_t header[format::kLocalSize];
  put_local_header(header, added);
  Status st = out.write(header, sizeof header);
  if (st.ok()) st = out.write(added.name.data(), added.name.size());
  if (!st.ok()) return st;
  const EncodedMember& e = *added.encoded;
  if (e.long_implode != nullptr) {
    if (added.input == nullptr) return Status::Make(Fault::kIo, "no file to implode");
    return write_long_implode(*added.input, e, out);
  }
  if (e.method != format::kMethodStored) return out.write(e.deflated.data(), e.deflated.size());
  if (e.method == format::kMethodStored && e.held.size() == e.uncompressed_size &&
      !e.held.empty()) {
    return out.write(e.held.data(), e.held.size());
  }
  if (added.input == nullptr) return out.write(added.data, added.len);
  return copy_encoded_input(*added.input, e, out);
}

void append_new_record(const NewMember& added, uint64_t offset, std::vector<uint8_t>* dir) {
  uint8_t record[format::kCentralSize];
  put32(record, format::kCentralSignature);
  put16(record + 4, format::kVersionMadeBy);
  put_common_fields(record + 6, added);
  put16(record + 32, static_cast<uint16_t>(added.comment.size()));
  put16(record + 34, 0);  // disk 0
  put16(record + 36, 0);  // internal attributes
  put32(record + 38, format::kDosArchiveAttribute);
  put32(record + format::kCentralLocalOffset, static_cast<uint32_t>(offset));
  dir->insert(dir->end(), record, record + sizeof record);
  dir->insert(dir->end(), added.name.begin(), added.name.end());
  dir->insert(dir->end(), added.comment.begin(), added.comment.end());
}

// The entry comment of an old member, from its directory record.
std::string entry_comment(const Archive& old, const Member& m) {
  const uint8_t* r = old.directory().data() + m.record_offset;
  const size_t length = get16(r + 32);
  const uint8_t* end = r + m.record_length;
  return std::string(reinterpret_cast<const char*>(end - length), length);
}

// A kept member's directory record in 32-bit form: the values its ZIP64
// extra field gave put back in the fixed fields, that field left out, the
// rest (name, other extra fields, comment) as it stands. kTooLarge when a
// size does not fit 32 bits; the offset is set, and checked, later.
Status record_in_32_bits(const Archive& old, const Member& m, std::vector<uint8_t>* out) {
  if (m.compressed_size > kMax32 || m.uncompressed_size > kMax32) {
    return Status::Make(Fault::kTooLarge,
                        m.name +
                            ": its size or place needs ZIP64 records, which are not "
                            "written (the archive is left as it was)");
  }
  const uint8_t* r = old.directory().data() + m.record_offset;
  const size_t name_len = get16(r + 28);
  const size_t extra_len = get16(r + 30);
  const uint8_t* extra = r + format::kCentralSize + name_len;
  out->assign(r, extra);
  put32(out->data() + 20, static_cast<uint32_t>(m.compressed_size));
  put32(out->data() + 24, static_cast<uint32_t>(m.uncompressed_size));
  put16(out->data() + 34, 0);  // the archive was read as one disk, 0
  size_t at = 0;
  while (at + 4 <= extra_len && at + 4 + get16(extra + at + 2) <= extra_len) {
    const size_t field_end = at + 4 + get16(extra + at + 2);
    if (get16(extra + at) != format::kZip64ExtraTag) {
      out->insert(out->end(), extra + at, extra + field_end);
    }
    at = field_end;
  }
  // Bytes too few for a field of their own are kept as they were.
  out->insert(out->end(), extra + at, extra + extra_len);
  put16(out->data() + 30, static_cast<uint16_t>(out->size() - format::kCentralSize - name_len));
  out->insert(out->end(), extra + extra_len, r + m.record_length);
  return Status::Ok();
}

// The old members in the order of their local headers, each with the end
// of the room it has.
Status place_members(const Archive& old, std::vector<Placed>* placed) {
  for (const Member& m : old.members()) placed->push_back({&m, 0});
  std::sort(placed->begin(), placed->end(), [](const Placed& a, const Placed& b) {
    return a.member->local_offset < b.member->local_offset;
  });
  for (size_t i = 0; i < placed->size(); ++i) {
    const bool last = i + 1 == placed->size();
    (*placed)[i].extent_end = last ? old.directory_offset() : (*placed)[i + 1].member->local_offset;
    if ((*placed)[i].extent_end == (*placed)[i].member->local_offset) {
      return Status::Make(Fault::kDamaged, "damaged archive: two members share one local header");
    }
  }
  return Status::Ok();
}

// Where things went in the new archive.
struct Layout {
  std::vector<uint64_t> new_offsets;  // by the old member's index
  size_t kept = 0;
  bool added_written = false;
  uint64_t added_offset = 0;
};

// Copies the old archive up to its directory, run by run, writing the new
// member in the place of the one it replaces (the first of its name). Later
// members of the same name are kept: they are other files, not old copies.
Status copy_members(Source& old_bytes, const Archive& old, const std::vector<Placed>& placed,
                    const NewMember& added, const Member* replaced, CountingSink& out,
                    Layout* layout) {
  layout->new_offsets.assign(old.members().size(), 0);
  LocalHeaders headers(old_bytes);
  const Member* first = old.members().data();
  uint64_t run_start = 0;  // bytes before the first member are kept too
  uint64_t run_out_start = out.position();
  std::vector<Placed> run;
  for (const Placed& p : placed) {
    if (p.member != replaced) {
      layout->new_offsets[p.member - first] = run_out_start + (p.member->local_offset - run_start);
      run.push_back(p);
      ++layout->kept;
      continue;
    }
    Status st = copy_run(old_bytes, run_start, p.member->local_offset, run, headers, out);
    if (!st.ok()) return st;
    run.clear();
    if (!layout->added_written) {
      layout->added_offset = out.position();
      st = write_new_member(added, out);
      if (!st.ok()) return st;
      layout->added_written = true;
    }
    run_start = p.extent_end;
    run_out_start = out.position();
  }
  return copy_run(old_bytes, run_start, old.directory_offset(), run, headers, out);
}

// The old members' directory records as the new archive holds them, by
// member index: empty where the record is copied as it stands, the
// record in 32-bit form where it has ZIP64 fields.
using Records = std::vector<std::vector<uint8_t>>;

// The length of the new archive, known before it is written.
uint64_t planned_size(const Archive* old, const std::vector<Placed>& placed, const NewMember& added,
                      const Member* replaced, const Records& rewritten) {
  // A member deflated as it is written takes at most its stored length.
  const EncodedMember& e = *added.encoded;
  const uint64_t data = e.streamed ? e.uncompressed_size : e.compressed_size();
  uint64_t size = format::kLocalSize + added.name.size() + data + format::kCentralSize +
                  added.name.size() + added.comment.size() + format::kEndSize;
  if (old == nullptr) return size;
  size += old->directory_offset() + old->comment().size();
  for (const Placed& p : placed) {
    if (p.member == replaced) {
      size -= p.extent_end - p.member->local_offset;
    } else {
      const std::vector<uint8_t>& record = rewritten[p.member - old->members().data()];
      size += record.empty() ? p.member->record_length : record.size();
    }
  }
  return size;
}

// The new central directory: the old records in their order with new
// offsets, the new member's record where the replaced one was.
Status build_directory(const Archive* old, const std::vector<uint64_t>& new_offsets,
                       const Records& rewritten, const NewMember& added, const Member* replaced,
                       uint64_t added_offset, std::vector<uint8_t>* dir) {
  bool added_listed = false;
  if (old != nullptr) {
    const std::vector<Member>& members = old->members();
    for (size_t i = 0; i < members.size(); ++i) {
      const Member& m = members[i];
      if (&m == replaced) {
        append_new_record(added, added_offset, dir);
        added_listed = true;
        continue;
      }
      if (new_offsets[i] > kMax32) return too_large("the archive");
      const size_t at = dir->size();
      if (rewritten[i].empty()) {
        const uint8_t* record = old->directory().data() + m.record_offset;
        dir->insert(dir->end(), record, record + m.record_length);
      } else {
        dir->insert(dir->end(), rewritten[i].begin(), rewritten[i].end());
      }
      put32(dir->data() + at + format::kCentralLocalOffset, static_cast<uint32_t>(new_offsets[i]));
    }
  }
  if (!added_listed) append_new_record(added, added_offset, dir);
  return Status::Ok();
}

Status write_end_record(size_t count, uint64_t dir_offset, uint64_t dir_size,
                        const std::string& comment, CountingSink& out) {
  if (count > kMaxMembers) return too_large("more than 65534 members");
  if (dir_offset > kMax32 || dir_size > kMax32) return too_large("the archive");
  uint8_t end[format::kEndSize];
  put32(end, format::kEndSignature);
  put16(end + 4, 0);
  put16(end + 6, 0);
  put16(end + 8, static_cast<uint16_t>(count));
  put16(end + 10, static_cast<uint16_t>(count));
  put32(end + 12, static_cast<uint32_t>(dir_size));
  put32(end + 16, static_cast<uint32_t>(dir_offset));
  put16(end + 20, static_cast<uint16_t>(comment.size()));
  Status st = out.write(end, sizeof end);
  if (st.ok()) st = out.write(comment.data(), comment.size());
  return st;
}

}  // namespace

uint32_t EncodedMember::compressed_size() const {
  if (method == format::kMethodStored) return uncompressed_size;
  return streamed || long_implode ? streamed_size : static_cast<uint32_t>(deflated.size());
}

namespace {

// Deflates data into at most `room` bytes; false when it does not fit (or
// zlib fails), which means deflating does not pay.
bool deflate_into(const uint8_t* data, size_t len, size_t room, std::vector<uint8_t>* out) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return false;
  }
  out->resize(room);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(len);
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(room);
  const bool fits = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out->resize(fits ? z.total_out : 0);
  deflateEnd(&z);
  return fits;
}

}  // namespace

Status encode_member(const uint8_t* data, size_t len, EncodedMember* out, Encoding how) {
  *out = EncodedMember();
  if (len > kMax32) return too_large("a file of 4 GiB or more");
  out->crc32 = crc32(0, data, len);
  out->uncompressed_size = static_cast<uint32_t>(len);
  out->method = format::kMethodStored;
  if (len < 2) return Status::Ok();  // deflate cannot make it shorter
  if (archive_io::will_not_shrink(data, len)) return Status::Ok();
  if (how == Encoding::kImplode) {
    zipmethods::implode(data, len, kImplodeForm, &out->deflated);
    if (out->deflated.size() < len) {
      out->deflated.shrink_to_fit();
      out->method = format::kMethodImploded;
      out->flags = kImplodeForm;
    } else {
      out->deflated = std::vector<uint8_t>();
    }
    return Status::Ok();
  }
  // Output as long as the input or longer does not pay, so deflate gets one
  // byte less room than the input and stops when it runs out.
  if (deflate_into(data, len, len - 1, &out->deflated)) {
    out->deflated.shrink_to_fit();
    out->method = format::kMethodDeflated;
  } else {
    out->deflated = std::vector<uint8_t>();
  }
  return Status::Ok();
}

namespace {

// Deflates a file read in pieces. Each piece of output goes to `emit`; the
// deflated length is counted, and deflating stops (giving *fits false) as
// soon as it reaches `room`. The CRC-32 of what was read comes back in *crc.
template <typename Emit>
Status deflate_pieces(Source& input, uint64_t room, bool* fits, uint64_t* produced, uint32_t* crc,
                      Emit emit) {
  *fits = false;
  *produced = 0;
  *crc = 0;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return Status::Make(Fault::kIo, "out of memory for deflating");
  }
  std::unique_ptr<uint8_t[]> in(new uint8_t[kPiece]);
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
  const uint64_t len = input.size();
  uint64_t read = 0;
  Status st = Status::Ok();
  for (;;) {
    if (z.avail_in == 0 && read < len) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, len - read));
      st = input.read_at(read, in.get(), n);
      if (!st.ok()) break;
      *crc = crc32(*crc, in.get(), n);
      read += n;
      z.next_in = in.get();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = buf.get();
    z.avail_out = static_cast<uInt>(kPiece);
    const int rc = deflate(&z, read == len ? Z_FINISH : Z_NO_FLUSH);
    const size_t n = kPiece - z.avail_out;
    *produced += n;
    if (*produced >= room) break;  // does not pay (or is not the length measured)
    if (n > 0 && !(st = emit(buf.get(), n)).ok()) break;
    if (rc == Z_STREAM_END) {
      *fits = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      st = Status::Make(Fault::kIo, "deflate failed");
      break;
    }
  }
  deflateEnd(&z);
  return st;
}

// A long file deflated once, as it is written, read a piece at a time: the
// local header goes first with what is not known yet left 0 and is written
// again when it is. When deflating does not pay after all, what it wrote
// is cut away and the file stored in its place. A file that is written to
// while it is read (seen by its stamp), or whose length is no longer the
// one it was encoded for, is refused.
Status write_streamed_member(const NewMember& added, CountingSink& out) {
  EncodedMember& e = *added.encoded;
  if (added.input == nullptr) return Status::Make(Fault::kIo, "no file to deflate");
  Source& input = *added.input;
  if (input.size() != e.uncompressed_size) return changed_input();
  Status st = input.watch();
  if (!st.ok()) return st;
  const uint64_t header_at = out.position();
  uint8_t header[format::kLocalSize];
  put_local_header(header, added);
  st = out.write(header, sizeof header);
  if (st.ok()) st = out.write(added.name.data(), added.name.size());
  if (!st.ok()) return st;
  const uint64_t data_at = out.position();
  bool fits = false;
  uint64_t produced = 0;
  st = deflate_pieces(input, e.uncompressed_size, &fits, &produced, &e.crc32,
                      [&out](const uint8_t* p, size_t n) { return out.write(p, n); });
  if (!st.ok()) return st;
  if (fits) {
    e.streamed_size = static_cast<uint32_t>(produced);
  } else {
    e.method = format::kMethodStored;
    st = out.cut_to(data_at);
    if (st.ok()) st = copy_input(input, out, &e.crc32);
    if (!st.ok()) return st;
  }
  if (input.changed()) return changed_input();
  put_local_header(header, added);
  return out.write_back(header_at, header, sizeof header);
}

// The input read through a LongImplode's passes, its CRC-32 taken as it
// goes (each pass reads every byte once, in order).
zipmethods::LongImplode::Read read_with_crc(Source& input, uint32_t* crc) {
  *crc = 0;
  return [&input, crc](uint64_t offset, uint8_t* buf, size_t n) {
    Status st = input.read_at(offset, buf, n);
    if (st.ok()) *crc = crc32(*crc, buf, n);
    return st;
  };
}

// A long file imploded: the first of its two passes, which gives the CRC
// and the imploded length; stored when imploding does not pay.
Status measure_implode(Source& input, EncodedMember* out) {
  auto imploder = std::make_shared<zipmethods::LongImplode>(kImplodeForm, input.size());
  uint64_t size = 0;
  Status st = imploder->measure(read_with_crc(input, &out->crc32), &size);
  if (!st.ok() || size >= input.size()) return st;
  out->method = format::kMethodImploded;
  out->flags = kImplodeForm;
  out->long_implode = std::move(imploder);
  out->streamed_size = static_cast<uint32_t>(size);
  return Status::Ok();
}

// The second pass of a long file's implode, as the archive is written; the
// file must read as it did in the first.
Status write_long_implode(Source& input, const EncodedMember& e, CountingSink& out) {
  if (input.size() != e.uncompressed_size) return changed_input();
  uint32_t crc = 0;
  uint64_t produced = 0;
  Status st = e.long_implode->write(read_with_crc(input, &crc), [&](const uint8_t* p, size_t n) {
    produced += n;
    return produced > e.streamed_size ? changed_input() : out.write(p, n);
  });
  if (!st.ok()) return st;
  return produced == e.streamed_size && crc == e.crc32 ? Status::Ok() : changed_input();
}

// The CRC-32 of a whole file, read in pieces.
Status crc_of_input(Source& input, uint32_t* crc) {
  std::unique_ptr<uint8_t[]> buf(new uint8_t[kPiece]);
  *crc = 0;
  const uint64_t len = input.size();
  for (uint64_t done = 0; done < len;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, len - done));
    Status st = input.read_at(done, buf.get(), n);
    if (!st.ok()) return st;
    *crc = crc32(*crc, buf.get(), n);
    done += n;
  }
  return Status::Ok();
}

}  // namespace

Status encode_member(Source& input, EncodedMember* out, Encoding how) {
  *out = EncodedMember();
  const uint64_t len = input.size();
  if (len > kMax32) return too_large("a file of 4 GiB or more");
  if (len <= kHeldLength) {
    archive_io::ReadBuffer held(static_cast<size_t>(len));
    Status st = input.read_at(0, held.data(), held.size());
    if (!st.ok()) return st;
    st = encode_member(held.data(), held.size(), out, how);
    if (st.ok() && out->method == format::kMethodStored) out->held = std::move(held);
    return st;
  }
  bool will_not_shrink = false;
  Status st = archive_io::will_not_shrink(input, &will_not_shrink);
  if (!st.ok()) return st;
  out->uncompressed_size = static_cast<uint32_t>(len);
  out->method = format::kMethodStored;
  // Stored: the CRC is all that is needed.
  if (will_not_shrink) return crc_of_input(input, &out->crc32);
  if (how == Encoding::kImplode) return measure_implode(input, out);
  // Deflated as it is written, once: its CRC and deflated length come then.
  out->method = format::kMethodDeflated;
  out->streamed = true;
  return Status::Ok();
}

Status write_updated_archive(Source* old_bytes, const Archive* old, const NewMember& given,
                             Sink& sink) {
  if (given.name.empty() || given.name.size() > 0xFFFF) {
    return Status::Make(Fault::kDamaged, "unusable member name");
  }
  const MethodRow* row = method_row(given.encoded->method);
  if (row == nullptr || row->writing == nullptr) {
    return Status::Make(Fault::kUnsupported,
                        "method " + std::to_string(given.encoded->method) + " is not written");
  }
  std::vector<Placed> placed;
  if (old != nullptr) {
    Status st = place_members(*old, &placed);
    if (!st.ok()) return st;
  }
  // The member pkunzip -o takes out for this name is the one replaced, and
  // the new one keeps its stored name (its folder, its letter case): what
  // was taken out comes back in its place, never beside it.
  const Member* replaced = old != nullptr ? old->find_by_name_alone(given.name) : nullptr;
  NewMember added = given;
  if (replaced != nullptr) {
    added.name = replaced->name;
    added.comment = entry_comment(*old, *replaced);
  }
  if (added.comment.size() > 0xFFFF) return Status::Make(Fault::kDamaged, "unusable entry comment");
  // Archives are written with 32-bit fields only: a kept member whose
  // record has ZIP64 fields gets its record in 32-bit form, and one whose
  // size needs them is refused before anything is written.
  Records rewritten(old != nullptr ? old->members().size() : 0);
  for (size_t i = 0; i < rewritten.size(); ++i) {
    const Member& m = old->members()[i];
    if (&m == replaced || !m.zip64) continue;
    Status st = record_in_32_bits(*old, m, &rewritten[i]);
    if (!st.ok()) return st;
  }
  Status st = sink.reserve(planned_size(old, placed, added, replaced, rewritten));
  if (!st.ok()) return st;
  CountingSink out(sink);
  Layout layout;
  if (old != nullptr) {
    st = copy_members(*old_bytes, *old, placed, added, replaced, out, &layout);
    if (!st.ok()) return st;
  }
  if (!layout.added_written) {
    layout.added_offset = out.position();
    st = write_new_member(added, out);
    if (!st.ok()) return st;
  }
  if (layout.added_offset > kMax32) return too_large("the archive");
  std::vector<uint8_t> dir;
  st = build_directory(old, layout.new_offsets, rewritten, added, replaced, layout.added_offset,
                       &dir);
  if (!st.ok()) return st;
  const uint64_t dir_offset = out.position();
  st = out.write(dir.data(), dir.size());
  if (!st.ok()) return st;
  return write_end_record(layout.kept + 1, dir_offset, dir.size(),
                          old ? old->comment() : std::string(), out);
}

}  // namespace zipcore
