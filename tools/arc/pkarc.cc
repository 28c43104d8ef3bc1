// pkarc: adds one file to an ARC archive.
//
//   pkarc -a ARCHIVE FILE
//
// The file is stored under its name alone, in upper case, replacing a member
// of that name (case not counting); the archive is made when it does not
// exist. Members stay sorted by name. The new archive is written beside the
// old one and renamed into its place, so a failure leaves the old archive as
// it was.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/file_copy.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "tools/arc/arc_files.h"
#include "tools/arc/archive.h"
#include "tools/arc/crc16.h"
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

// The file's bytes are read a piece at a time, twice: the first pass takes
// the CRC and the crunched length and so chooses the method, the second
// writes the member. The file must read the same both times.
constexpr size_t kPiece = 256 * 1024;

// What the first pass learned of the file.
struct Plan {
  uint8_t method = arc::kStored;
  uint16_t crc = 0;
  uint64_t stored_size = 0;
};

// Reads the file in pieces, handing each to `take`; the DOS error of a
// failed read, kOk otherwise.
int read_pieces(archive_io::DosFileSource* input, uint8_t* piece,
                const std::function<void(const uint8_t*, size_t)>& take) {
  for (uint64_t done = 0; done < input->size();) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, input->size() - done));
    if (!input->read_at(done, piece, n).ok()) return input->error();
    take(piece, n);
    done += n;
  }
  return dos::kOk;
}

// The first pass: crunched when that is strictly smaller, stored otherwise
// (never packed: see pack_member), the file's first bytes sampled first.
int plan_member(archive_io::DosFileSource* input, uint8_t* piece, Plan* plan) {
  const uint64_t size = input->size();
  bool crunch = true;
  if (size >= arc::kSampleFrom) {
    if (!input->read_at(0, piece, arc::kSampleLength).ok()) return input->error();
    crunch = !arc::sample_incompressible(arc::ByteView(piece, arc::kSampleLength));
  }
  arc::Cruncher cruncher;
  arc::Bytes codes;
  uint64_t crunched = 0;
  uint16_t crc = 0;
  const int rc = read_pieces(input, piece, [&](const uint8_t* data, size_t n) {
    crc = arc::crc16(data, n, crc);
    if (!crunch) return;
    codes.clear();
    cruncher.feed(data, n, &codes);
    crunched += codes.size();
  });
  if (rc != dos::kOk) return rc;
  if (crunch) {
    codes.clear();
    cruncher.finish(&codes);
    crunched += codes.size();
  }
  plan->crc = crc;
  plan->method = crunch && crunched < size ? arc::kCrunched : arc::kStored;
  plan->stored_size = plan->method == arc::kCrunched ? crunched : size;
  return dos::kOk;
}

// The second pass: the member's data as planned. kChanged when the file
// no longer reads as it did.
constexpr int kChanged = -1;
int write_member_data(archive_io::DosFileSource* input, uint8_t* piece, const Plan& plan,
                      dos::File* file) {
  arc::Cruncher cruncher;
  arc::Bytes codes;
  uint64_t written = 0;
  uint16_t crc = 0;
  int write_rc = dos::kOk;
  const auto put = [&](const uint8_t* data, size_t n) {
    if (write_rc != dos::kOk) return;
    written += n;
    // More than the first pass found: the file changed, and the member's
    // recorded size would be wrong.
    if (written > plan.stored_size) return;
    write_rc = dos::file_write(file, data, n);
  };
  int rc = read_pieces(input, piece, [&](const uint8_t* data, size_t n) {
    crc = arc::crc16(data, n, crc);
    if (plan.method == arc::kStored) {
      put(data, n);
      return;
    }
    codes.clear();
    cruncher.feed(data, n, &codes);
    put(codes.data(), codes.size());
  });
  if (rc != dos::kOk) return rc;
  if (plan.method == arc::kCrunched) {
    codes.clear();
    cruncher.finish(&codes);
    put(codes.data(), codes.size());
  }
  if (write_rc != dos::kOk) return write_rc;
  if (written != plan.stored_size || crc != plan.crc) return kChanged;
  return dos::kOk;
}

// Writes the planned archive: kept stretches copied from the old file, the
// new member's header followed by its data, the end mark.
int write_archive(archive_io::DosFileSource* old_archive, const std::vector<arc::Piece>& pieces,
                  const arc::Bytes& header, archive_io::DosFileSource* input, uint8_t* piece,
                  const Plan& plan, dos::File* file) {
  for (const arc::Piece& p : pieces) {
    const int rc = p.from_archive ? dos::copy_range(old_archive->file(), p.offset, p.size, file)
                                  : dos::file_write(file, p.bytes.data, p.bytes.size);
    if (rc != dos::kOk) return rc;
    if (!p.from_archive && p.bytes.data == header.data()) {
      const int data_rc = write_member_data(input, piece, plan, file);
      if (data_rc != dos::kOk) return data_rc;
    }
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
  static uint8_t piece[kPiece];
  Plan plan;
  if (rc == dos::kOk) rc = plan_member(&input, piece, &plan);
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot read", file_path, rc);
    return kFailed;
  }
  archive_io::DosFileSource source;
  arc::Directory directory;
  if (!open_or_start(archive_path, &source, &directory)) return kFailed;

  const std::string name = entry.name;  // the DOS name, already upper case
  const auto packed_time = static_cast<uint32_t>(entry.packed_time);
  const arc::Bytes header = arc::member_header(
      name, plan.method, static_cast<uint16_t>(packed_time >> 16),
      static_cast<uint16_t>(packed_time), plan.crc, static_cast<size_t>(plan.stored_size),
      static_cast<size_t>(input.size()));
  const std::vector<arc::Piece> pieces = arc::plan_with_member(directory, name, header);
  uint64_t size = plan.stored_size;
  for (const arc::Piece& p : pieces) size += p.length();
  bool changed = false;
  bool input_failed = false;
  const auto fill = [&](dos::File* file) {
    int fill_rc = write_archive(&source, pieces, header, &input, piece, plan, file);
    // A file that grew reads the same as far as it went before.
    dos::DirEntry now;
    if (fill_rc == dos::kOk && dos::stat_entry(file_path, &now) == dos::kOk &&
        now.size != entry.size) {
      fill_rc = kChanged;
    }
    changed = fill_rc == kChanged;
    input_failed = input.error() != dos::kOk;
    return changed ? static_cast<int>(dos::kReadFault) : fill_rc;
  };
  rc = arc::write_in_place_of(archive_path, kTempNames, sizeof kTempNames / sizeof *kTempNames,
                              size, fill, nullptr);
  if (changed) {
    arc::report(kProgram, std::string(file_path) + ": the file changed while it was being added");
    return kFailed;
  }
  if (rc != dos::kOk && input_failed) {
    arc::report_dos_error(kProgram, "cannot read", file_path, input.error());
    return kFailed;
  }
  if (rc != dos::kOk) {
    arc::report_dos_error(kProgram, "cannot write", archive_path, rc);
    return kFailed;
  }
  dos::con_line(("Adding: " + name + " (" + arc::method_name(plan.method) + ")").c_str());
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
