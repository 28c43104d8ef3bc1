#include "tools/arc/arc_files.h"

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/file_space.h"
#include "dos/names.h"
#include "dos/path.h"

namespace arc {

int FileSource::open(const char* dos_path) {
  int rc = dos::open_read(dos_path, &file_);
  if (rc != dos::kOk) return rc;
  uint64_t size = 0;
  rc = dos::file_size(&file_, &size);
  size_ = static_cast<size_t>(size);
  return rc;
}

bool FileSource::read(size_t offset, uint8_t* buf, size_t n) {
  if (n == 0) return true;
  const int rc = dos::file_read_at(&file_, offset, buf, n);
  if (rc != dos::kOk) error_ = rc;
  return rc == dos::kOk;
}

std::string path_beside(const char* target, const char* temp_name) {
  char folder[dos::kDosPathMax];
  char name[dos::kDosPathMax];
  dos::split_path(target, folder, sizeof folder, name, sizeof name);
  return std::string(folder) + temp_name;
}

namespace {

int write_new_file(const char* path, uint64_t size, const std::function<int(dos::File*)>& fill) {
  dos::File file;
  int rc = dos::create_file(path, &file);
  if (rc != dos::kOk) return rc;
  rc = dos::reserve_space(&file, size);
  if (rc == dos::kOk) rc = fill(&file);
  const int closed = dos::close_file(&file);
  return rc != dos::kOk ? rc : closed;
}

}  // namespace

int write_in_place_of(const char* target, const char* temp_name, uint64_t size,
                      const std::function<int(dos::File*)>& fill, const int32_t* packed_time) {
  const std::string temp = path_beside(target, temp_name);
  int rc = write_new_file(temp.c_str(), size, fill);
  if (rc == dos::kOk && packed_time != nullptr) rc = dos::set_file_time(temp.c_str(), *packed_time);
  if (rc == dos::kOk) rc = dos::replace_file(temp.c_str(), target);
  if (rc != dos::kOk) dos::erase_file(temp.c_str());
  return rc;
}

void report(const char* program, const std::string& text) {
  dos::con_line((std::string(program) + ": " + text).c_str());
}

void report_dos_error(const char* program, const char* what, const char* dos_path, int code) {
  report(program, std::string(what) + " " + dos_path + ": " + dos::error_text(code));
}

bool is_option(const char* arg, char letter) {
  return (arg[0] == '-' || arg[0] == '/') && dos::upper_char(arg[1]) == letter && arg[2] == '\0';
}

}  // namespace arc
