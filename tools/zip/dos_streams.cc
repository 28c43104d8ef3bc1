#include "tools/zip/dos_streams.h"

#include <cstring>

#include "dos/errors.h"
#include "dos/file_space.h"

namespace zipdos {
namespace {

constexpr size_t kSinkBuffer = 256 * 1024;

zipcore::Status io_fault(const char* what, int code) {
  return zipcore::Status::Make(zipcore::Fault::kIo,
                               std::string(what) + ": " + dos::error_text(code));
}

}  // namespace

zipcore::Status FileSource::read_at(uint64_t offset, void* buf, size_t n) {
  if (offset > size_ || n > size_ - offset) return io_fault("read error", dos::kReadFault);
  const int rc = dos::file_read_at(file_, offset, buf, n);
  return rc == dos::kOk ? zipcore::Status::Ok() : io_fault("read error", rc);
}

FileSink::FileSink(dos::File* file) : file_(file), buf_(new uint8_t[kSinkBuffer]) {}

zipcore::Status FileSink::write(const void* buf, size_t n) {
  if (used_ + n > kSinkBuffer) {
    zipcore::Status st = flush();
    if (!st.ok()) return st;
  }
  if (n >= kSinkBuffer) {  // big pieces go straight to the file
    const int rc = dos::file_write(file_, buf, n);
    return rc == dos::kOk ? zipcore::Status::Ok() : io_fault("write error", rc);
  }
  std::memcpy(buf_.get() + used_, buf, n);
  used_ += n;
  return zipcore::Status::Ok();
}

zipcore::Status FileSink::reserve(uint64_t total) {
  const int rc = dos::reserve_space(file_, total);
  return rc == dos::kOk ? zipcore::Status::Ok() : io_fault("write error", rc);
}

zipcore::Status FileSink::flush() {
  if (used_ == 0) return zipcore::Status::Ok();
  const int rc = dos::file_write(file_, buf_.get(), used_);
  used_ = 0;
  return rc == dos::kOk ? zipcore::Status::Ok() : io_fault("write error", rc);
}

std::string dos_failure(const std::string& path, int code) {
  return path + ": " + dos::error_text(code);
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

int create_temp_file(const std::string& dir, const char* const* names, size_t count,
                     dos::File* file, std::string* path) {
  int rc = dos::kFileExists;
  for (size_t i = 0; i < count && rc == dos::kFileExists; ++i) {
    *path = dir + names[i];
    rc = dos::create_new_file(path->c_str(), file);
    // One program runs at a time on the machine, so a file of this name is
    // what a run that was cut short left behind: it goes, and the name is
    // used again, so that such leftovers never pile up. One that cannot be
    // erased (read-only, or a folder) is passed over for the next name.
    if (rc == dos::kFileExists && dos::erase_file(path->c_str()) == dos::kOk)
      rc = dos::create_new_file(path->c_str(), file);
  }
  return rc;
}

}  // namespace zipdos
