#include "tools/arc/arc_files.h"

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/path.h"

namespace arc {

int read_whole_file(const char* dos_path, Bytes* out) {
  dos::File file;
  int rc = dos::open_read(dos_path, &file);
  if (rc != dos::kOk) return rc;
  uint64_t size = 0;
  rc = dos::file_size(&file, &size);
  if (rc == dos::kOk) {
    out->resize(static_cast<size_t>(size));
    if (size > 0) rc = dos::file_read_at(&file, 0, out->data(), out->size());
  }
  const int closed = dos::close_file(&file);
  return rc != dos::kOk ? rc : closed;
}

std::string path_beside(const char* target, const char* temp_name) {
  char folder[dos::kDosPathMax];
  char name[dos::kDosPathMax];
  dos::split_path(target, folder, sizeof folder, name, sizeof name);
  return std::string(folder) + temp_name;
}

namespace {

int write_pieces(const char* path, const std::vector<ByteView>& pieces) {
  dos::File file;
  int rc = dos::create_file(path, &file);
  if (rc != dos::kOk) return rc;
  for (const ByteView& piece : pieces) {
    if (piece.size == 0) continue;
    rc = dos::file_write(&file, piece.data, piece.size);
    if (rc != dos::kOk) break;
  }
  const int closed = dos::close_file(&file);
  return rc != dos::kOk ? rc : closed;
}

}  // namespace

int write_in_place_of(const char* target, const char* temp_name,
                      const std::vector<ByteView>& pieces, const int32_t* packed_time) {
  const std::string temp = path_beside(target, temp_name);
  int rc = write_pieces(temp.c_str(), pieces);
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

}  // namespace arc
