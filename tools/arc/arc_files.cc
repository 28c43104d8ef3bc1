/*
 * Replaces a file by way of a new one written beside it, and turns the result of walking an
 * archive's directory into true or a reported failure. Both directory readers pass their Status
 * through one shared reporter.
 */
#include "tools/arc/arc_files.h"

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/file_space.h"
#include "dos/names.h"
#include "dos/path.h"
#include "tools/arc/archive.h"
#include "tools/archive_io/dos_files.h"

namespace arc {

int write_in_place_of(const char* target, const char* const* temp_names, size_t count,
                      uint64_t size, const std::function<int(dos::File*)>& fill,
                      const int32_t* packed_time) {
  char folder[dos::kDosPathMax];
  char name[dos::kDosPathMax];
  dos::split_path(target, folder, sizeof folder, name, sizeof name);
  archive_io::ReplacementFile file;
  int rc = file.create(folder, temp_names, count);
  // The first step that fails skips the rest and its error is returned, so the target is replaced
  // only after `fill` has succeeded.
  if (rc == dos::kOk) rc = dos::reserve_space(file.file(), size);
  if (rc == dos::kOk) rc = fill(file.file());
  if (rc == dos::kOk) rc = file.put_in_place(target, packed_time);
  return rc;
}

namespace {

bool report_directory_status(const archive_io::Program& program, const char* path,
                             archive_io::DosFileSource* source, const Status& status) {
  // Checked before the status, which for a failed read says only that the archive cannot be read;
  // the source holds the DOS error.
  if (source->error() != dos::kOk) {
    archive_io::fail_dos(program, "cannot read", path, source->error());
    return false;
  }
  if (!status.ok()) {
    archive_io::fail(program, std::string(path) + ": " + status.message);
    return false;
  }
  return true;
}

}  // namespace

bool read_directory_reported(const archive_io::Program& program, const char* path,
                             archive_io::DosFileSource* source, Directory* directory) {
  // On failure `directory` keeps the members read before the fault.
  return report_directory_status(program, path, source, read_directory(*source, directory));
}

bool walk_directory_reported(const archive_io::Program& program, const char* path,
                             archive_io::DosFileSource* source,
                             const std::function<void(Member&)>& each) {
  // `each` may already have received earlier headers when this returns false.
  return report_directory_status(program, path, source, walk_directory(*source, each, nullptr));
}

}  // namespace arc
