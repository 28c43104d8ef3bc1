// pkarc: adds one file to an ARC archive.
//
//   pkarc -a ARCHIVE FILE
//
// The file is stored under its name alone, in upper case, replacing a member
// of that name (case not counting); the archive is made when it does not
// exist. Members stay sorted by name. The new archive is written beside the
// old one and renamed into its place, so a failure leaves the old archive as
// it was.
#include <string>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "tools/arc/arc_files.h"
#include "tools/arc/archive.h"

namespace {

const char kProgram[] = "pkarc";
// Its first character is neither G nor B and its second is not 0, so the
// router's outbound scan never takes it for a bag.
const char kTempName[] = "PKA$TEMP.$$$";

enum ExitStatus { kSuccess = 0, kUsage = 1, kFailed = 2 };

int usage() {
  dos::con_line("Usage: pkarc -a ARCHIVE FILE");
  return kUsage;
}

bool is_option(const char* arg, char letter) {
  return (arg[0] == '-' || arg[0] == '/') && dos::upper_char(arg[1]) == letter && arg[2] == '\0';
}

// Reads the archive, or starts an empty one when there is no such file.
bool read_or_start(const char* path, arc::Bytes* bytes, arc::Directory* directory) {
  const int rc = arc::read_whole_file(path, bytes);
  if (rc == dos::kFileNotFound) {
    bytes->clear();
    directory->items.clear();
    dos::con_line(("Creating archive: " + std::string(path)).c_str());
    return true;
  }
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", path, rc);
    return false;
  }
  const arc::Status status = arc::read_directory(*bytes, directory);
  if (!status.is_ok()) {
    arc::report(kProgram, std::string(path) + ": " + status.message());
    return false;
  }
  return true;
}

int add(const char* archive_path, const char* file_path) {
  dos::DirEntry entry;
  int rc = dos::stat_entry(file_path, &entry);
  if (rc == dos::kOk && (entry.attr & dos::kAttrDirectory) != 0) rc = dos::kAccessDenied;
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", file_path, rc);
    return kFailed;
  }
  arc::Bytes data;
  rc = arc::read_whole_file(file_path, &data);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", file_path, rc);
    return kFailed;
  }
  arc::Bytes bytes;
  arc::Directory directory;
  if (!read_or_start(archive_path, &bytes, &directory)) return kFailed;

  const std::string name = entry.name;  // the DOS name, already upper case
  const auto packed_time = static_cast<uint32_t>(entry.packed_time);
  const arc::Bytes member = arc::pack_member(name, static_cast<uint16_t>(packed_time >> 16),
                                             static_cast<uint16_t>(packed_time), data);
  const std::vector<arc::ByteView> pieces = arc::plan_with_member(bytes, directory, name, member);
  rc = arc::write_in_place_of(archive_path, kTempName, pieces, nullptr);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot write", archive_path, rc);
    return kFailed;
  }
  dos::con_line(("Adding: " + name + " (" + arc::method_name(member[1]) + ")").c_str());
  return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && is_option(argv[1], 'A')) {
    dos::require_machine(kProgram);
    return add(argv[2], argv[3]);
  }
  return usage();
}
