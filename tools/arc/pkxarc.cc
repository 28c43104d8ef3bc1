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
#include <functional>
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

const char kProgram[] = "pkxarc";
// Temporary names for the new file, tried in turn. Their first character
// is neither G nor B and their second is not 0, so the router's outbound
// scan never takes them for a bag.
const char* const kTempNames[] = {"PKX$TEMP.$$$", "PKX$TMP1.$$$", "PKX$TMP2.$$$", "PKX$TMP3.$$$"};

using arc::is_option;
using arc::kFailed;
using arc::kSuccess;
using arc::kUsage;

int usage() {
  dos::con_line("Usage: pkxarc -v ARCHIVE");
  dos::con_line("       pkxarc -r ARCHIVE MEMBER DIR");
  return kUsage;
}

int list(const char* archive_path) {
  archive_io::DosFileSource source;
  const int rc = source.open(archive_path);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", archive_path, rc);
    return kFailed;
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

// Decoded bytes written to the new file; the first failed write is kept in
// *rc and ends the decoding.
class FileOutput : public arc::ByteOutput {
 public:
  FileOutput(dos::File* file, int* rc) : file_(file), rc_(rc) {}
  arc::Status put(const uint8_t* data, size_t n) override {
    *rc_ = dos::file_write(file_, data, n);
    if (*rc_ == dos::kOk) return arc::Status::Ok();
    return arc::Status::Make(arc::Fault::kIo, "the file cannot be written");
  }

 private:
  dos::File* file_;
  int* rc_;
};

int extract(const char* archive_path, const char* wanted, const char* folder) {
  archive_io::DosFileSource source;
  const int open_rc = source.open(archive_path);
  if (open_rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", archive_path, open_rc);
    return kFailed;
  }
  // The whole directory is walked (a damaged archive is refused), but only
  // the first member of the name is kept.
  arc::Member found;
  bool have = false;
  const std::string wanted_name = wanted;
  if (!arc::walk_directory_reported(
          kProgram, archive_path, &source, [&found, &have, &wanted_name](arc::Member& member) {
            if (have || member.is_info_item() || !arc::same_name(member.name, wanted_name)) return;
            found = std::move(member);
            have = true;
          }))
    return kFailed;
  const arc::Member* member = have ? &found : nullptr;
  if (member == nullptr) {
    arc::report(kProgram, arc::printable_name(wanted) + ": no such member in " + archive_path);
    return kFailed;
  }
  if (!dos::is_valid_name(member->name.c_str())) {
    arc::report(kProgram,
                arc::printable_name(member->name) + ": not a plain DOS file name, not extracted");
    return kFailed;
  }
  dos::ResolvedPath resolved;
  int rc = dos::resolve_dir(folder, &resolved);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot find folder", folder, rc);
    return kFailed;
  }
  // A member that would leave the drive nearly full is not taken out.
  rc = archive_io::check_room_for_member(resolved.dos, member->length);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot write", resolved.dos, rc);
    return kFailed;
  }
  char name[arc::kNameField];
  dos::upper_copy(member->name.c_str(), name, sizeof name);
  // A canonical folder (under kDosPathMax) and a member name always fit.
  char target_path[dos::kDosPathMax + arc::kNameField + 1];
  if (!dos::join_path(resolved.dos, name, target_path, sizeof target_path)) {
    arc::report_dos_error(kProgram, "cannot write", resolved.dos, dos::kPathNotFound);
    return kFailed;
  }
  const std::string target = target_path;
  const int32_t packed_time =
      static_cast<int32_t>(static_cast<uint32_t>(member->date) << 16 | member->time);
  // A stored member (an interior bag, above all) is copied in pieces, its
  // CRC taken as they pass, so its length costs no memory; the others are
  // decoded in pieces too, written as they come. The file is written beside
  // its target and erased when the member turns out damaged, so nothing of a
  // damaged member is left behind.
  const bool stored = (member->method == arc::kStored || member->method == arc::kStoredOld) &&
                      member->stored_size == member->length;
  bool bad_crc = false;
  arc::Status decoded;
  int write_rc = dos::kOk;
  std::function<int(dos::File*)> fill;
  if (stored) {
    fill = [&source, member, &bad_crc](dos::File* file) {
      static uint8_t piece[256 * 1024];
      uint16_t crc = 0;
      for (uint64_t done = 0; done < member->stored_size;) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(sizeof piece, member->stored_size - done));
        if (!source.read_at(member->data_offset + done, piece, n).ok()) return source.error();
        crc = arc::crc16(piece, n, crc);
        const int rc = dos::file_write(file, piece, n);
        if (rc != dos::kOk) return rc;
        done += n;
      }
      bad_crc = crc != member->crc;
      return bad_crc ? static_cast<int>(dos::kReadFault) : static_cast<int>(dos::kOk);
    };
  } else {
    fill = [&source, member, &decoded, &write_rc](dos::File* file) {
      FileOutput output(file, &write_rc);
      decoded = arc::unpack_member_to(source, *member, &output);
      if (write_rc != dos::kOk) return write_rc;
      return decoded.ok() ? static_cast<int>(dos::kOk) : static_cast<int>(dos::kReadFault);
    };
  }
  rc = arc::write_in_place_of(target.c_str(), kTempNames, sizeof kTempNames / sizeof *kTempNames,
                              member->length, fill, &packed_time);
  if (bad_crc) {
    arc::report(kProgram, arc::printable_name(member->name) + ": bad CRC, the member is damaged");
    return kFailed;
  }
  if (!decoded.ok() && write_rc == dos::kOk && source.error() == dos::kOk) {
    arc::report(kProgram, decoded.message);
    return kFailed;
  }
  if (rc != dos::kOk && source.error() != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", archive_path, source.error());
    return kFailed;
  }
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot write", target.c_str(), rc);
    return kFailed;
  }
  dos::con_line(("Extracting: " + target).c_str());
  return kSuccess;
}

}  // namespace

static int run(int argc, char** argv) {
  if (argc == 3 && is_option(argv[1], 'V')) {
    dos::require_machine(kProgram);
    return list(argv[2]);
  }
  if (argc == 5 && is_option(argv[1], 'R')) {
    dos::require_machine(kProgram);
    return extract(argv[2], argv[3], argv[4]);
  }
  return usage();
}

namespace arc_programs {

int pkxarc_main(int argc, char** argv) {
  if (archive_io::answers_version(kProgram, argc, argv)) return 0;
  return archive_io::hint_host_paths(kProgram, run(argc, argv), argc, argv);
}

}  // namespace arc_programs
