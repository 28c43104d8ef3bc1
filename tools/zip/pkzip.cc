// pkzip: puts a file into a ZIP archive.
//
//   pkzip -a ARCHIVE FILE
//
// FILE is stored under its name alone, in upper case, or added at the end;
// when the archive holds a member of that name (letter case not counting,
// folders too), it takes the place and the stored name of the member that
// pkunzip -o takes out for that name. The archive is made when it does not
// exist. Added to an archive whose members all need version 1.0 (a bag of
// the 1.x line), the file is imploded, or stored when that is no smaller,
// and needs 1.0 itself; otherwise it is deflated (or stored). A file a
// sample shows will not shrink (archive_io/shrinkage.h) is stored at once,
// without compressing it. The new
// archive is written beside the old one and renamed into its place, so a
// failure leaves the old one as it was; it is on the disk before the rename
// (outside a scratch folder, dos/durable.h), so a power cut leaves the old
// archive or the new one. A failure prints one line and gives exit status 1,
// or 3 when the archive itself cannot take the file (see kArchiveRefused).
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/path.h"
#include "tools/archive_io/dos_files.h"
#include "tools/archive_io/program.h"
#include "tools/zip/programs.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_methods.h"
#include "tools/zip/zip_writer.h"

namespace {

constexpr int kFailed = 1;
// The archive or the file cannot be written as asked whatever the disk does:
// the archive is damaged (two members sharing one local header, say), or
// the result would need ZIP64 records (a member or a file of 4 GiB or
// more), which this program does not write. Running the line again cannot
// help, unlike after a failure of the disk.
constexpr int kArchiveRefused = 3;

int status_for(zipcore::Fault fault) {
  return fault == zipcore::Fault::kIo ? kFailed : kArchiveRefused;
}

const char* const kUsageLines[] = {"Usage: pkzip -a ARCHIVE FILE", nullptr};
const archive_io::Program kProgram = {"pkzip", kUsageLines, kFailed, kFailed, false};

// The failure line, with the status that tells a refused archive from a
// failure of the disk.
int fail_with(const std::string& text, int status) {
  archive_io::fail(kProgram, text);
  return status;
}

// Temporary names for the new archive, tried in turn.
const char* const kTempNames[] = {"PKZ$TEMP.$$$", "PKZ$TMP1.$$$", "PKZ$TMP2.$$$", "PKZ$TMP3.$$$"};

// The file to add, read in pieces as it is encoded and written (never held
// whole: a file may be far larger than memory), its time and the name it is
// stored under.
struct Input {
  archive_io::DosFileSource file;
  uint32_t dos_time = 0;
  std::string name;
};

bool read_input(const char* path, Input* in, std::string* error) {
  dos::DirEntry entry;
  int rc = dos::stat_entry(path, &entry);
  if (rc == dos::kOk && (entry.attr & dos::kAttrDirectory)) rc = dos::kAccessDenied;
  if (rc == dos::kOk) rc = in->file.open(path);
  if (rc != dos::kOk) {
    *error = archive_io::dos_failure(path, rc);
    return false;
  }
  in->dos_time = static_cast<uint32_t>(entry.packed_time);
  in->name = entry.name;  // the upper-case 8.3 name alone
  return true;
}

// The old archive, when there is one.
struct OldArchive {
  bool exists = false;
  archive_io::DosFileSource source;
  zipcore::Archive archive;
};

// Opens the old archive; on failure the line and the exit status to end with.
bool open_old(const dos::ResolvedPath& where, OldArchive* old, std::string* error, int* status) {
  if (!where.exists) return true;
  old->exists = true;
  const int rc = where.is_dir ? dos::kAccessDenied : old->source.open(where.dos);
  if (rc != dos::kOk) {
    *error = archive_io::dos_failure(where.dos, rc);
    *status = kFailed;
    return false;
  }
  zipcore::Status st = zipcore::Archive::open(old->source, &old->archive);
  if (!st.ok()) {
    *error = std::string(where.dos) + ": " + st.message;
    *status = status_for(st.fault);
    return false;
  }
  return true;
}

// Writes the new archive into a temporary file in the archive's folder and
// puts it in the archive's place. On failure the temporary file goes.
int write_archive(const dos::ResolvedPath& where, OldArchive& old, Input& in,
                  zipcore::EncodedMember& encoded) {
  char dir[dos::kDosPathMax];
  char name[dos::kDosPathMax];
  dos::split_path(where.dos, dir, sizeof dir, name, sizeof name);
  archive_io::ReplacementFile out;
  int rc = out.create(dir, kTempNames, sizeof kTempNames / sizeof *kTempNames);
  if (rc != dos::kOk) return archive_io::fail(kProgram, archive_io::dos_failure(dir, rc));
  zipcore::NewMember added;
  added.name = in.name;
  added.dos_time = in.dos_time;
  added.encoded = &encoded;
  added.input = &in.file;
  archive_io::DosFileSink sink(out.file());
  zipcore::Status st = zipcore::write_updated_archive(
      old.exists ? &old.source : nullptr, old.exists ? &old.archive : nullptr, added, sink);
  if (st.ok()) st = sink.flush();
  old.source.close();
  if (st.ok()) {
    rc = out.put_in_place(where.dos, nullptr);
    if (rc != dos::kOk) st = zipcore::Status::Make(zipcore::Fault::kIo, dos::error_text(rc));
  }
  if (!st.ok()) {
    out.discard();
    return fail_with(std::string(where.dos) + ": " + st.message, status_for(st.fault));
  }
  return 0;
}

void report(const Input& in, const zipcore::EncodedMember& encoded, bool replaced) {
  const uint64_t length = encoded.uncompressed_size;
  const int saved =
      length == 0 ? 0 : static_cast<int>((length - encoded.compressed_size()) * 100 / length);
  const std::string how = std::string("  ") + zipcore::method_row(encoded.method)->writing + " (" +
                          std::to_string(saved) + "%)";
  const std::string line =
      std::string(replaced ? "  Updating: " : "    Adding: ") + in.name + how + ", done.";
  dos::con_line(line.c_str());
}

// An archive whose members all need version 1.0 is one the 1.x line of ZIP
// programs reads: what is added to it is imploded (or stored), so that it
// stays one. A new archive, or one that needs 2.0 already, gets deflate.
zipcore::Encoding encoding_for(const OldArchive& old) {
  if (!old.exists || old.archive.members().empty()) return zipcore::Encoding::kDeflate;
  for (const zipcore::Member& m : old.archive.members()) {
    if (m.version_needed > 10) return zipcore::Encoding::kDeflate;
  }
  return zipcore::Encoding::kImplode;
}

}  // namespace

static int run(int argc, char** argv) {
  if (argc != 4 || !archive_io::is_option(kProgram, argv[1], 'A')) {
    return archive_io::usage(kProgram);
  }
  dos::require_machine(kProgram.name);
  std::string error;
  dos::ResolvedPath where;
  int rc = dos::resolve_path(argv[2], dos::Want::kParent, &where);
  if (rc != dos::kOk) return archive_io::fail(kProgram, archive_io::dos_failure(argv[2], rc));
  Input in;
  if (!read_input(argv[3], &in, &error)) return archive_io::fail(kProgram, error);
  OldArchive old;
  int status = kFailed;
  if (!open_old(where, &old, &error, &status)) return fail_with(error, status);
  zipcore::EncodedMember encoded;
  zipcore::Status st = zipcore::encode_member(in.file, &encoded, encoding_for(old));
  if (!st.ok()) return fail_with(std::string(argv[3]) + ": " + st.message, status_for(st.fault));
  dos::con_line(
      ((old.exists ? "Updating ZIP: " : "Creating ZIP: ") + std::string(where.dos)).c_str());
  const bool replaced = old.exists && old.archive.find_by_name_alone(in.name) != nullptr;
  status = write_archive(where, old, in, encoded);
  if (status == 0) report(in, encoded, replaced);
  return status;
}

namespace zip_programs {

int pkzip_main(int argc, char** argv) {
  return archive_io::run_program(kProgram, run, argc, argv);
}

}  // namespace zip_programs
