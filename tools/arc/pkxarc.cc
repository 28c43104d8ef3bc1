// pkxarc: lists an ARC archive, or extracts one member of it into a folder.
//
//   pkxarc -v ARCHIVE              verbose listing
//   pkxarc -r ARCHIVE MEMBER DIR   MEMBER written into DIR under its own name
//
// Paths are DOS paths on the DOSROOT machine. The member is matched without
// regard to case; a member whose name is not a plain DOS 8.3 name is never
// extracted, so nothing lands outside DIR. The member is decoded in pieces
// into a file beside its target, its length and CRC checked as it goes; the
// file is renamed into place, with the member's date and time, only when
// the member came out whole and sound, and erased otherwise.
#include <algorithm>
#include <cstring>
#include <string>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/path.h"
#include "tools/arc/arc_files.h"
#include "tools/arc/archive.h"
#include "tools/arc/crc16.h"
#include "tools/arc/listing.h"
#include "tools/arc/programs.h"
#include "tools/archive_io/dos_files.h"

namespace {

const char* const kUsageLines[] = {"Usage: pkxarc -v ARCHIVE",
                                   "       pkxarc -r ARCHIVE MEMBER DIR", nullptr};
const archive_io::Program kProgram = {"pkxarc", kUsageLines, arc::kUsage, arc::kFailed, true};
// Temporary names for the new file, tried in turn. Their first character
// is neither G nor B and their second is not 0, so the router's outbound
// scan never takes them for a bag.
const char* const kTempNames[] = {"PKX$TEMP.$$$", "PKX$TMP1.$$$", "PKX$TMP2.$$$", "PKX$TMP3.$$$"};

using arc::kFailed;
using arc::kSuccess;

int list(const char* archive_path) {
  archive_io::DosFileSource source;
  const int rc = source.open(archive_path);
  if (rc != dos::kOk) {
    return archive_io::fail_dos(kProgram, "cannot read", archive_path, rc);
  }
  // The listing is made as the headers are walked, and written only when
  // the whole directory was sound, in one write: the console is unbuffered.
  arc::ListingText listing(archive_path);
  if (!arc::walk_directory_reported(kProgram, archive_path, &source,
                                    [&listing](arc::Member& member) { listing.add(member); }))
    return kFailed;
  const std::string text = listing.finish();
  return dos::con_write(text.data(), text.size()) == dos::kOk ? kSuccess : kFailed;
}

// Decoded bytes written to the new file; a failed write ends the decoding
// with its DOS error.
class FileOutput : public arc::ByteOutput {
 public:
  explicit FileOutput(dos::File* file) : file_(file) {}
  arc::Status put(const uint8_t* data, size_t n) override {
    const int rc = dos::file_write(file_, data, n);
    if (rc == dos::kOk) return arc::Status::Ok();
    return arc::Status::Dos(rc, true, "the file cannot be written");
  }

 private:
  dos::File* file_;
};

// Reports a failed extraction: a failed read of the archive, a failed
// write of the new file (where every failure of the file's own making,
// renaming it in included, lands), or the member's damage.
int report_failure(const arc::Status& status, const char* archive_path, const std::string& target) {
  if (status.fault == arc::Fault::kIo && !status.in_write) {
    archive_io::fail_dos(kProgram, "cannot read", archive_path, status.dos_error);
  } else if (status.fault == arc::Fault::kIo) {
    archive_io::fail_dos(kProgram, "cannot write", target.c_str(), status.dos_error);
  } else {
    archive_io::fail(kProgram, status.message);
  }
  return kFailed;
}

// The first member of the name, walking the whole directory (a damaged
// archive is refused). False, reported, when there is none or the archive
// cannot be read.
bool find_member(const char* archive_path, archive_io::DosFileSource* source, const char* wanted,
                 arc::Member* found) {
  bool have = false;
  const std::string wanted_name = wanted;
  if (!arc::walk_directory_reported(
          kProgram, archive_path, source, [found, &have, &wanted_name](arc::Member& member) {
            if (have || member.is_info_item() || !arc::same_name(member.name, wanted_name)) return;
            *found = std::move(member);
            have = true;
          }))
    return false;
  if (!have) {
    archive_io::fail(kProgram, arc::printable_name(wanted) + ": no such member in " + archive_path);
  }
  return have;
}

// The DOS path the member is taken out to, in `folder`. False, reported,
// for a name that is not a plain DOS name (nothing lands outside the
// folder), a folder not found, or a drive the member would leave nearly
// full.
bool target_for(const arc::Member& member, const char* folder, std::string* target) {
  if (!dos::is_valid_name(member.name.c_str())) {
    archive_io::fail(
        kProgram, arc::printable_name(member.name) + ": not a plain DOS file name, not extracted");
    return false;
  }
  dos::ResolvedPath resolved;
  int rc = dos::resolve_dir(folder, &resolved);
  if (rc != dos::kOk) {
    archive_io::fail_dos(kProgram, "cannot find folder", folder, rc);
    return false;
  }
  rc = archive_io::check_room_for_member(resolved.dos, member.length);
  if (rc != dos::kOk) {
    archive_io::fail_dos(kProgram, "cannot write", resolved.dos, rc);
    return false;
  }
  char name[arc::kNameField];
  dos::upper_copy(member.name.c_str(), name, sizeof name);
  // A canonical folder (under kDosPathMax) and a member name always fit.
  char target_path[dos::kDosPathMax + arc::kNameField + 1];
  if (!dos::join_path(resolved.dos, name, target_path, sizeof target_path)) {
    archive_io::fail_dos(kProgram, "cannot write", resolved.dos, dos::kPathNotFound);
    return false;
  }
  *target = target_path;
  return true;
}

// A stored member (an interior bag, above all) copied in pieces, its CRC
// taken as they pass, so its length costs no memory.
arc::Status copy_stored(archive_io::DosFileSource& source, const arc::Member& member,
                        dos::File* file) {
  static uint8_t piece[256 * 1024];
  uint16_t crc = 0;
  for (uint64_t done = 0; done < member.stored_size;) {
    const size_t n =
        static_cast<size_t>(std::min<uint64_t>(sizeof piece, member.stored_size - done));
    arc::Status status = source.read_at(member.data_offset + done, piece, n);
    if (!status.ok()) return status;
    crc = arc::crc16(piece, n, crc);
    const int rc = dos::file_write(file, piece, n);
    if (rc != dos::kOk) return arc::Status::Dos(rc, true, "the file cannot be written");
    done += n;
  }
  if (crc == member.crc) return arc::Status::Ok();
  return arc::damaged(arc::printable_name(member.name) + ": bad CRC, the member is damaged");
}

// Takes the member out into a file beside `target`, put in its place with
// the member's date and time only when the member came out whole and
// sound, and erased otherwise, so nothing of a damaged member is left.
arc::Status take_out(archive_io::DosFileSource& source, const arc::Member& member,
                     const std::string& target) {
  const int32_t packed_time =
      static_cast<int32_t>(static_cast<uint32_t>(member.date) << 16 | member.time);
  const bool stored = (member.method == arc::kStored || member.method == arc::kStoredOld) &&
                      member.stored_size == member.length;
  arc::Status status;
  const auto fill = [&](dos::File* file) {
    if (stored) {
      status = copy_stored(source, member, file);
    } else {
      FileOutput output(file);
      status = arc::unpack_member_to(source, member, &output);
    }
    // Any failure stops the file being put in place; the status tells it.
    return status.ok() ? static_cast<int>(dos::kOk) : static_cast<int>(dos::kReadFault);
  };
  const int rc =
      arc::write_in_place_of(target.c_str(), kTempNames, sizeof kTempNames / sizeof *kTempNames,
                             member.length, fill, &packed_time);
  if (!status.ok()) return status;
  if (rc != dos::kOk) return arc::Status::Dos(rc, true, "the file cannot be written");
  return arc::Status::Ok();
}

int extract(const char* archive_path, const char* wanted, const char* folder) {
  archive_io::DosFileSource source;
  const int open_rc = source.open(archive_path);
  if (open_rc != dos::kOk) {
    return archive_io::fail_dos(kProgram, "cannot read", archive_path, open_rc);
  }
  arc::Member member;
  std::string target;
  if (!find_member(archive_path, &source, wanted, &member) || !target_for(member, folder, &target))
    return kFailed;
  const arc::Status status = take_out(source, member, target);
  if (!status.ok()) return report_failure(status, archive_path, target);
  dos::con_line(("Extracting: " + target).c_str());
  return kSuccess;
}

}  // namespace

static int run(int argc, char** argv) {
  if (argc == 3 && archive_io::is_option(kProgram, argv[1], 'V')) {
    dos::require_machine(kProgram.name);
    return list(argv[2]);
  }
  if (argc == 5 && archive_io::is_option(kProgram, argv[1], 'R')) {
    dos::require_machine(kProgram.name);
    return extract(argv[2], argv[3], argv[4]);
  }
  return archive_io::usage(kProgram);
}

namespace arc_programs {

int pkxarc_main(int argc, char** argv) {
  return archive_io::run_program(kProgram, run, argc, argv);
}

}  // namespace arc_programs
