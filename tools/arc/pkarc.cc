// pkarc: adds one file to an ARC archive.
//
//   pkarc -a ARCHIVE FILE
//
// The file is stored under its name alone, in upper case, replacing a member
// of that name (case not counting); the archive is made when it does not
// exist. Members stay sorted by name. The new archive is written beside the
// old one and renamed into its place, so a failure leaves the old archive as
// it was; it is on the disk before the rename (outside a scratch folder,
// dos/durable.h), so a power cut leaves the old archive or the new one.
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
#include "tools/arc/programs.h"
#include "tools/archive_io/dos_files.h"

namespace {

const char* const kUsageLines[] = {"Usage: pkarc -a ARCHIVE FILE", nullptr};
const archive_io::Program kProgram = {"pkarc", kUsageLines, arc::kUsage, arc::kFailed, true};
// Temporary names for the new file, tried in turn. Their first character
// is neither G nor B and their second is not 0, so the router's outbound
// scan never takes them for a bag.
const char* const kTempNames[] = {"PKA$TEMP.$$$", "PKA$TMP1.$$$", "PKA$TMP2.$$$", "PKA$TMP3.$$$"};

using arc::kFailed;
using arc::kSuccess;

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
    archive_io::fail_dos(kProgram, "cannot read", path, rc);
    return false;
  }
  return arc::read_directory_reported(kProgram, path, source, directory);
}

// The new member's data written straight to the new archive, which it
// holds from its start; the first failed write is kept.
class FileSink : public archive_io::Sink {
 public:
  explicit FileSink(dos::File* file) : file_(file) {}
  archive_io::Status write(const void* buf, size_t n) override {
    return kept(dos::file_write(file_, buf, n));
  }
  archive_io::Status write_back(uint64_t offset, const void* buf, size_t n) override {
    uint64_t end = 0;
    int rc = dos::file_size(file_, &end);
    if (rc == dos::kOk) rc = dos::file_seek(file_, offset);
    if (rc == dos::kOk) rc = dos::file_write(file_, buf, n);
    const int back = dos::file_seek(file_, end);
    return kept(rc != dos::kOk ? rc : back);
  }
  archive_io::Status cut_to(uint64_t length) override {
    return kept(dos::file_truncate(file_, length));
  }
  int rc() const { return rc_; }

 private:
  archive_io::Status kept(int rc) {
    if (rc == dos::kOk) return archive_io::Status::Ok();
    if (rc_ == dos::kOk) rc_ = rc;
    return archive_io::Status::Make(archive_io::Fault::kIo, "the archive cannot be written");
  }

  dos::File* file_;
  int rc_ = dos::kOk;
};

// kFileChanged when the file changed while it was read.
constexpr int kFileChanged = -1;

// The new member's header, as the plan has it.
arc::Bytes header_of(const std::string& name, uint32_t packed_time, const arc::MemberPlan& plan) {
  return arc::member_header(name, plan.method, static_cast<uint16_t>(packed_time >> 16),
                            static_cast<uint16_t>(packed_time), plan.crc,
                            static_cast<size_t>(plan.stored_size),
                            static_cast<size_t>(plan.length));
}

// Writes the planned archive: kept stretches copied from the old file, the
// new member's header followed by its data, the end mark. A member that
// was not held has its header written again once its data is.
int write_archive(archive_io::DosFileSource* old_archive, const std::vector<arc::Piece>& pieces,
                  const arc::Bytes& header, archive_io::DosFileSource* input,
                  const std::string& name, uint32_t packed_time, arc::MemberPlan* plan,
                  dos::File* file) {
  uint64_t at = 0;
  for (const arc::Piece& p : pieces) {
    const int rc = p.from_archive ? dos::copy_range(old_archive->file(), p.offset, p.size, file)
                                  : dos::file_write(file, p.bytes.data, p.bytes.size);
    if (rc != dos::kOk) return rc;
    at += p.length();
    if (!p.from_archive && p.bytes.data == header.data()) {
      FileSink sink(file);
      arc::Status status = arc::write_member(*input, plan, at, &sink);
      if (status.ok() && !plan->held) {
        const arc::Bytes written = header_of(name, packed_time, *plan);
        status = sink.write_back(at - header.size(), written.data(), written.size());
      }
      if (sink.rc() != dos::kOk) return sink.rc();
      if (input->error() != dos::kOk) return input->error();
      if (!status.ok()) return kFileChanged;
      at += plan->stored_size;
    }
  }
  return dos::kOk;
}

int add(const char* archive_path, const char* file_path) {
  dos::DirEntry entry;
  int rc = dos::stat_entry(file_path, &entry);
  if (rc == dos::kOk && (entry.attr & dos::kAttrDirectory) != 0) rc = dos::kAccessDenied;
  if (rc != dos::kOk) {
    return archive_io::fail_dos(kProgram, "cannot read", file_path, rc);
  }
  archive_io::DosFileSource input;
  rc = input.open(file_path);
  if (rc == dos::kOk && input.size() > arc::kMaxMemberLength) {
    // Sizes are 32-bit fields: a larger file would be stored cut and wrong.
    return archive_io::fail(
        kProgram, std::string(file_path) + ": too large for an ARC archive (4 GiB or more)");
  }
  arc::MemberPlan plan;
  if (rc == dos::kOk && !arc::plan_member(input, &plan).ok()) {
    rc = input.error() != dos::kOk ? input.error() : static_cast<int>(dos::kReadFault);
  }
  if (rc != dos::kOk) {
    return archive_io::fail_dos(kProgram, "cannot read", file_path, rc);
  }
  archive_io::DosFileSource source;
  arc::Directory directory;
  if (!open_or_start(archive_path, &source, &directory)) return kFailed;

  const std::string name = entry.name;  // the DOS name, already upper case
  const auto packed_time = static_cast<uint32_t>(entry.packed_time);
  const arc::Bytes header = header_of(name, packed_time, plan);
  const std::vector<arc::Piece> pieces = arc::plan_with_member(directory, name, header);
  uint64_t size = plan.stored_size;
  for (const arc::Piece& p : pieces) size += p.length();
  bool changed = false;
  bool input_failed = false;
  const auto fill = [&](dos::File* file) {
    int fill_rc = write_archive(&source, pieces, header, &input, name, packed_time, &plan, file);
    // A file that grew reads the same as far as it went before.
    dos::DirEntry now;
    if (fill_rc == dos::kOk && dos::stat_entry(file_path, &now) == dos::kOk &&
        now.size != entry.size) {
      fill_rc = kFileChanged;
    }
    changed = fill_rc == kFileChanged;
    input_failed = input.error() != dos::kOk;
    return changed ? static_cast<int>(dos::kReadFault) : fill_rc;
  };
  rc = arc::write_in_place_of(archive_path, kTempNames, sizeof kTempNames / sizeof *kTempNames,
                              size, fill, nullptr);
  if (changed) {
    return archive_io::fail(kProgram, std::string(file_path) + ": " + arc::kChanged);
  }
  if (rc != dos::kOk && input_failed) {
    return archive_io::fail_dos(kProgram, "cannot read", file_path, input.error());
  }
  if (rc != dos::kOk) {
    return archive_io::fail_dos(kProgram, "cannot write", archive_path, rc);
  }
  dos::con_line(("Adding: " + name + " (" + arc::method_name(plan.method) + ")").c_str());
  return kSuccess;
}

}  // namespace

static int run(int argc, char** argv) {
  if (argc == 4 && archive_io::is_option(kProgram, argv[1], 'A')) {
    dos::require_machine(kProgram.name);
    return add(argv[2], argv[3]);
  }
  return archive_io::usage(kProgram);
}

namespace arc_programs {

int pkarc_main(int argc, char** argv) {
  return archive_io::run_program(kProgram, run, argc, argv);
}

}  // namespace arc_programs
