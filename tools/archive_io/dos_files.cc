#include "tools/archive_io/dos_files.h"

#include <algorithm>
#include <cstring>

#include "dos/console.h"
#include "dos/durable.h"
#include "dos/errors.h"
#include "dos/file_copy.h"
#include "dos/file_space.h"
#include "dos/path.h"

namespace archive_io {
namespace {

constexpr size_t kSinkBuffer = 256 * 1024;
constexpr size_t kDirectPiece = 64 * 1024;

Status read_fault(int code) {
  return Status::Dos(code, false, std::string("read error: ") + dos::error_text(code));
}

Status write_fault(int code) {
  return Status::Dos(code, true, std::string("write error: ") + dos::error_text(code));
}

}  // namespace

int DosFileSource::open(const char* dos_path, std::string* canonical) {
  close();
  size_ = 0;
  error_ = dos::kOk;
  char found[dos::kDosPathMax];
  const int rc = dos::open_read(dos_path, &file_, canonical != nullptr ? found : nullptr, &size_);
  if (rc == dos::kOk && canonical != nullptr) *canonical = found;
  return rc;
}

Status DosFileSource::read_at(uint64_t offset, void* buf, size_t n) {
  int rc = dos::kReadFault;
  if (offset <= size_ && n <= size_ - offset) {
    rc = n == 0 ? dos::kOk : dos::file_read_at(&file_, offset, buf, n);
  }
  if (rc == dos::kOk) return Status::Ok();
  error_ = rc;
  return read_fault(rc);
}

Status DosFileSource::watch() {
  const int rc = dos::file_stamp(&file_, &watched_);
  return rc == dos::kOk ? Status::Ok() : read_fault(rc);
}

bool DosFileSource::changed() {
  dos::FileStamp now;
  return dos::file_stamp(&file_, &now) != dos::kOk || !(now == watched_);
}

DosFileSink::DosFileSink(dos::File* file) : file_(file) {}

void DosFileSink::make_buffer(size_t room) {
  buf_.reset(new uint8_t[room]);
  room_ = room;
}

Status DosFileSink::write(const void* buf, size_t n) {
  if (!buf_) make_buffer(kSinkBuffer);
  // Big pieces go straight to the file, after what is buffered: copied
  // into the buffer, they would only cost its pages and a copy more.
  const bool direct = n >= room_ || n >= kDirectPiece;
  if (direct || used_ + n > room_) {
    Status st = flush();
    if (!st.ok()) return st;
  }
  if (direct) {
    const int rc = dos::file_write(file_, buf, n);
    return rc == dos::kOk ? Status::Ok() : write_fault(rc);
  }
  std::memcpy(buf_.get() + used_, buf, n);
  used_ += n;
  return Status::Ok();
}

Status DosFileSink::reserve(uint64_t total) {
  // A short file needs no more room than its own length: a mail message
  // is a few kilobytes, and a buffer of the full size would be mapped and
  // unmapped on every run for it.
  if (!buf_)
    make_buffer(static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(kSinkBuffer, total))));
  const int rc = dos::reserve_space(file_, total);
  return rc == dos::kOk ? Status::Ok() : write_fault(rc);
}

Status DosFileSink::copy_from(Source& from, uint64_t offset, uint64_t n) {
  auto* file_source = dynamic_cast<DosFileSource*>(&from);
  if (file_source == nullptr) return Sink::copy_from(from, offset, n);
  if (offset > file_source->size() || n > file_source->size() - offset) {
    return read_fault(dos::kReadFault);
  }
  Status st = flush();
  if (!st.ok()) return st;
  const int rc = dos::copy_range(file_source->file(), offset, n, file_);
  if (rc == dos::kOk) return Status::Ok();
  // A failed read of the source is told apart from a failed write, as
  // read_at and write tell them.
  return rc == dos::kReadFault ? read_fault(rc) : write_fault(rc);
}

Status DosFileSink::write_back(uint64_t offset, const void* buf, size_t n) {
  Status st = flush();
  if (!st.ok()) return st;
  uint64_t end = 0;
  int rc = dos::file_size(file_, &end);
  if (rc == dos::kOk && (offset > end || n > end - offset)) rc = dos::kWriteFault;
  if (rc == dos::kOk) rc = dos::file_seek(file_, offset);
  if (rc == dos::kOk) rc = dos::file_write(file_, buf, n);
  // The next write goes to the end again, even after a failed one.
  const int back = dos::file_seek(file_, end);
  if (rc == dos::kOk) rc = back;
  return rc == dos::kOk ? Status::Ok() : write_fault(rc);
}

Status DosFileSink::cut_to(uint64_t length) {
  Status st = flush();
  if (!st.ok()) return st;
  const int rc = dos::file_truncate(file_, length);
  return rc == dos::kOk ? Status::Ok() : write_fault(rc);
}

Status DosFileSink::flush() {
  if (used_ == 0) return Status::Ok();
  const int rc = dos::file_write(file_, buf_.get(), used_);
  used_ = 0;
  return rc == dos::kOk ? Status::Ok() : write_fault(rc);
}

int ReplacementFile::create(const std::string& folder, const char* const* names, size_t count) {
  discard();
  int rc = dos::kFileExists;
  for (size_t i = 0; i < count && rc == dos::kFileExists; ++i) {
    path_ = folder + names[i];
    rc = dos::create_new_file(path_.c_str(), &file_);
    // A file of this name is what a run that was cut short left behind: it
    // goes, and the name is used again. One that cannot be erased
    // (read-only, or a folder) is passed over for the next name.
    if (rc == dos::kFileExists && dos::erase_file(path_.c_str()) == dos::kOk)
      rc = dos::create_new_file(path_.c_str(), &file_);
  }
  if (rc != dos::kOk) path_.clear();
  return rc;
}

int ReplacementFile::put_in_place(const char* target, const int32_t* packed_time) {
  // The time goes on last before the file is closed (nothing is written
  // after it) and before the rename, which keeps it.
  int rc = packed_time != nullptr ? dos::set_open_file_time(&file_, *packed_time) : dos::kOk;
  // The new file is on the disk before the rename that drops the old one
  // (dos/durable.h says when that is needed).
  if (rc == dos::kOk && dos::replacement_needs_flush(target)) rc = dos::flush_file(&file_);
  const int close_rc = dos::close_file(&file_);
  if (rc == dos::kOk) rc = close_rc;
  if (rc == dos::kOk) rc = dos::replace_file(path_.c_str(), target);
  if (rc == dos::kOk) {
    path_.clear();
  } else {
    discard();
  }
  return rc;
}

// Only tidies up after a failure, which is the one reported.
void ReplacementFile::discard() {
  (void)dos::close_file(&file_);
  if (!path_.empty()) (void)dos::erase_file(path_.c_str());
  path_.clear();
}

int check_room_for_member(const char* dos_folder, uint64_t length) {
  uint64_t free = 0;
  const int rc = dos::free_space(dos_folder, &free);
  if (rc != dos::kOk) return rc;
  // Free must reach length + length + kKeptFree; no sum can overflow.
  if (free < kKeptFree || (free - kKeptFree) / 2 < length) return dos::kDiskFull;
  return dos::kOk;
}

std::string dos_failure(const std::string& path, int code) {
  return path + ": " + dos::error_text(code);
}

int hint_host_paths(const char* program, int status, int argc, char** argv) {
  if (status == 0) return status;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '/' || std::strlen(argv[i]) <= 2) continue;
    dos::con_error((std::string(program) + ": " + argv[i] +
                    " is a host path: give DOS paths, such as C:\\MAILOUT\\G0001003.200")
                       .c_str());
    break;
  }
  return status;
}

bool answers_version(const char* program, int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return false;
  dos::con_line((std::string(program) + " (baghaul) " BAGHAUL_VERSION).c_str());
  return true;
}

int read_whole_file(const char* dos_path, std::vector<uint8_t>* out) {
  dos::File file;
  int rc = dos::open_read(dos_path, &file);
  if (rc != dos::kOk) return rc;
  uint64_t size = 0;
  rc = dos::file_size(&file, &size);
  if (rc == dos::kOk) {
    out->resize(static_cast<size_t>(size));
    if (size > 0) rc = dos::file_read_at(&file, 0, out->data(), out->size());
  }
  const int close_rc = dos::close_file(&file);
  return rc != dos::kOk ? rc : close_rc;
}

}  // namespace archive_io
