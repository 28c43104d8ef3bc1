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
#include "dos/file_copy.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "tools/arc/arc_files.h"
#include "tools/arc/archive.h"
#include "tools/arc/programs.h"
#include "tools/archive_io/dos_files.h"

namespace {

const char kProgram[] = "pkarc";
// Temporary names for the new file, tried in turn. Their first character
// is neither G nor B and their second is not 0, so the router's outbound
// scan never takes them for a bag.
const char* const kTempNames[] = {"PKA$TEMP.$$$", "PKA$TMP1.$$$", "PKA$TMP2.$$$", "PKA$TMP3.$$$"};

using arc::is_option;
using arc::kFailed;
using arc::kSuccess;
using arc::kUsage;

int usage() {
  dos::con_line("Usage: pkarc -a ARCHIVE FILE");
  return kUsage;
}

// Opens the archive and reads its directory, or starts an empty one when
// there is no such file.
bool open_or_start(const char* path, archive_io::DosFileSource* source, arc::Directory* directory) {
  const int rc = source->open(path);
  if (rc == dos::kFileNotFound) {
    directory->items.clear();
    dos::con_line(("Creating archive: " + std::string(path)).c_str());
    return true;
  }
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", path, rc);
    return false;
  }
  const arc::Status status = arc::read_directory(*source, directory);
  if (source->error() != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", path, source->error());
    return false;
  }
  if (!status.ok()) {
    arc::report(kProgram, std::string(path) + ": " + status.message);
    return false;
  }
  return true;
}

// Writes the planned archive: kept stretches copied from the old file,
// new bytes written as they are.
int write_pieces(archive_io::DosFileSource* old_archive, const std::vector<arc::Piece>& pieces,
                 dos::File* file) {
  for (const arc::Piece& piece : pieces) {
    const int rc = piece.from_archive
                       ? dos::copy_range(old_archive->file(), piece.offset, piece.size, file)
                       : dos::file_write(file, piece.bytes.data, piece.bytes.size);
    if (rc != dos::kOk) return rc;
  }
  return dos::kOk;
}

int add(const char* archive_path, const char* file_path) {
  dos::DirEntry entry;
  int rc = dos::stat_entry(file_path, &entry);
  if (rc == dos::kOk && (entry.attr & dos::kAttrDirectory) != 0) rc = dos::kAccessDenied;
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", file_path, rc);
    return kFailed;
  }
  archive_io::DosFileSource input;
  rc = input.open(file_path);
  if (rc == dos::kOk && input.size() > arc::kMaxMemberLength) {
    // Sizes are 32-bit fields: a larger file would be stored cut and wrong.
    arc::report(kProgram,
                std::string(file_path) + ": too large for an ARC archive (4 GiB or more)");
    return kFailed;
  }
  arc::Bytes data(input.size());
  if (rc == dos::kOk && !input.read_at(0, data.data(), data.size()).ok()) rc = input.error();
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", file_path, rc);
    return kFailed;
  }
  archive_io::DosFileSource source;
  arc::Directory directory;
  if (!open_or_start(archive_path, &source, &directory)) return kFailed;

  const std::string name = entry.name;  // the DOS name, already upper case
  const auto packed_time = static_cast<uint32_t>(entry.packed_time);
  const arc::Bytes member = arc::pack_member(name, static_cast<uint16_t>(packed_time >> 16),
                                             static_cast<uint16_t>(packed_time), data);
  const std::vector<arc::Piece> pieces = arc::plan_with_member(directory, name, member);
  uint64_t size = 0;
  for (const arc::Piece& piece : pieces) size += piece.length();
  const auto fill = [&source, &pieces](dos::File* file) {
    return write_pieces(&source, pieces, file);
  };
  rc = arc::write_in_place_of(archive_path, kTempNames, sizeof kTempNames / sizeof *kTempNames,
                              size, fill, nullptr);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot write", archive_path, rc);
    return kFailed;
  }
  dos::con_line(("Adding: " + name + " (" + arc::method_name(member[1]) + ")").c_str());
  return kSuccess;
}

}  // namespace

static int run(int argc, char** argv) {
  if (argc == 4 && is_option(argv[1], 'A')) {
    dos::require_machine(kProgram);
    return add(argv[2], argv[3]);
  }
  return usage();
}

namespace arc_programs {

int pkarc_main(int argc, char** argv) {
  return archive_io::hint_host_paths(kProgram, run(argc, argv), argc, argv);
}

}  // namespace arc_programs
