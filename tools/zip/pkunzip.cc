// pkunzip: lists ZIP archives and takes members out of them.
//
//   pkunzip -v ARCHIVE [FILESPEC...]           verbose listing on standard output
//   pkunzip ARCHIVE [FILESPEC...] -@LISTFILE   member names, one per line, into LISTFILE
//   pkunzip -o ARCHIVE MEMBER [DIR]            MEMBER into DIR, replacing a file there
//
// All paths are DOS paths on the machine DOSROOT names. Names in the list
// file are the members' names alone, without folders; MEMBER is matched
// against that name, letter case not counting. A failure prints one line
// and gives exit status 1; nothing is written then.
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/textfile.h"
#include "tools/archive_io/dos_files.h"
#include "tools/archive_io/program.h"
#include "tools/zip/programs.h"
#include "tools/zip/zip_archive.h"
#include "tools/zip/zip_extract.h"
#include "tools/zip/zip_listing.h"

namespace {

constexpr int kFailed = 1;
const char* const kUsageLines[] = {"Usage: pkunzip -v ARCHIVE",
                                   "       pkunzip ARCHIVE [*.*] -@LISTFILE",
                                   "       pkunzip -o ARCHIVE MEMBER [DIR]", nullptr};
const archive_io::Program kProgram = {"pkunzip", kUsageLines, kFailed, kFailed, false};

// Temporary names for an extraction in progress, tried in turn.
const char* const kTempNames[] = {"PKU$TEMP.$$$", "PKU$TMP1.$$$", "PKU$TMP2.$$$", "PKU$TMP3.$$$"};

struct Options {
  bool verbose = false;
  bool overwrite = false;
  bool list_file = false;
  std::string list_path;
  std::vector<std::string> words;  // everything that is not an option
};

bool parse_options(int argc, char** argv, Options* opt) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      opt->words.push_back(arg);
    } else if (arg[1] == '@') {
      if (opt->list_file || arg.size() == 2) return false;
      opt->list_file = true;
      opt->list_path = arg.substr(2);
    } else {
      for (size_t k = 1; k < arg.size(); ++k) {
        const char c = dos::upper_char(arg[k]);
        if (c == 'V') {
          opt->verbose = true;
        } else if (c == 'O') {
          opt->overwrite = true;
        } else {
          return false;
        }
      }
    }
  }
  const int modes = opt->verbose + opt->overwrite + opt->list_file;
  if (modes != 1 || opt->words.empty()) return false;
  return !opt->overwrite || opt->words.size() == 2 || opt->words.size() == 3;
}

// An archive opened and its directory read.
struct OpenArchive {
  std::string path;  // canonical DOS path
  archive_io::DosFileSource source;
  zipcore::Archive archive;
};

// Opens the archive and reads its directory; on failure the message.
bool open_archive(const std::string& given, OpenArchive* a, std::string* error) {
  const int rc = a->source.open(given.c_str(), &a->path);
  if (rc != dos::kOk) {
    *error = archive_io::dos_failure(given, rc);
    return false;
  }
  zipcore::Status st = zipcore::Archive::open(a->source, &a->archive);
  if (!st.ok()) {
    *error = a->path + ": " + st.message;
    return false;
  }
  return true;
}

// Whether a member's name alone is taken by the file specifications
// ("*.*", the default, takes every name).
bool selected(const std::string& name, const std::vector<std::string>& specs) {
  if (specs.empty()) return true;
  for (const std::string& pattern : specs) {
    if (pattern == "*.*" || dos::wildcard_match(pattern.c_str(), name.c_str())) return true;
  }
  return false;
}

int write_list_file(const Options& opt) {
  OpenArchive a;
  std::string error;
  if (!open_archive(opt.words[0], &a, &error)) return archive_io::fail(kProgram, error);
  const std::vector<std::string> specs(opt.words.begin() + 1, opt.words.end());
  dos::TextFile list;
  int rc = dos::text_create(opt.list_path.c_str(), &list);
  if (rc != dos::kOk) return archive_io::fail(kProgram, archive_io::dos_failure(opt.list_path, rc));
  for (const zipcore::Member& m : a.archive.members()) {
    if (m.is_directory()) continue;
    const std::string name = zipcore::printable_name(zipcore::name_alone(m.name));
    if (!selected(name, specs)) continue;
    rc = dos::text_write_line(&list, name.data(), name.size());
    if (rc != dos::kOk) break;
  }
  const int close_rc = dos::text_close(&list);
  if (rc == dos::kOk) rc = close_rc;
  if (rc != dos::kOk) {
    (void)dos::erase_file(opt.list_path.c_str());  // no half list is left behind
    return archive_io::fail(kProgram, archive_io::dos_failure(opt.list_path, rc));
  }
  return 0;
}

int show_listing(const Options& opt) {
  OpenArchive a;
  std::string error;
  if (!open_archive(opt.words[0], &a, &error)) return archive_io::fail(kProgram, error);
  const std::vector<std::string> specs(opt.words.begin() + 1, opt.words.end());
  std::vector<const zipcore::Member*> shown;
  shown.reserve(a.archive.members().size());
  for (const zipcore::Member& m : a.archive.members()) {
    if (selected(std::string(zipcore::name_alone(m.name)), specs)) shown.push_back(&m);
  }
  const std::string text = zipcore::verbose_listing_text(a.path, shown);
  // One write for the whole listing: it usually goes to a file.
  return dos::con_write(text.data(), text.size()) == dos::kOk ? 0 : kFailed;
}

// Where an extracted member goes: DIR's canonical path and the name.
bool target_path(const std::string& dir, const std::string& name, std::string* folder,
                 std::string* target, std::string* error) {
  dos::ResolvedPath resolved;
  const int rc = dos::resolve_dir(dir.empty() ? "." : dir.c_str(), &resolved);
  if (rc != dos::kOk) {
    *error = archive_io::dos_failure(dir, rc);
    return false;
  }
  char with_sep[dos::kDosPathMax + 1];  // a canonical folder and its closing "\" always fit
  if (!dos::join_path(resolved.dos, "", with_sep, sizeof with_sep)) {
    *error = archive_io::dos_failure(dir, dos::kPathNotFound);
    return false;
  }
  *folder = with_sep;
  *target = *folder + name;
  return true;
}

// Decodes the member into a temporary file beside the target and puts it in
// the target's place only when the data checked out.
int extract_into(OpenArchive& a, const zipcore::Member& m, const std::string& folder,
                 const std::string& target) {
  int rc = archive_io::check_room_for_member(folder.c_str(), m.uncompressed_size);
  if (rc != dos::kOk) return archive_io::fail(kProgram, archive_io::dos_failure(target, rc));
  archive_io::ReplacementFile out;
  rc = out.create(folder, kTempNames, sizeof kTempNames / sizeof *kTempNames);
  if (rc != dos::kOk) return archive_io::fail(kProgram, archive_io::dos_failure(folder, rc));
  archive_io::DosFileSink sink(out.file());
  zipcore::Status st = zipcore::extract_member(a.source, a.archive, m, sink);
  if (st.ok()) st = sink.flush();
  if (st.ok()) {
    const auto packed_time = static_cast<int32_t>(m.dos_time);
    rc = out.put_in_place(target.c_str(), &packed_time);
    if (rc != dos::kOk) st = zipcore::Status::Make(zipcore::Fault::kIo, dos::error_text(rc));
  }
  if (!st.ok()) {
    out.discard();
    return archive_io::fail(kProgram, st.fault == zipcore::Fault::kIo ? target + ": " + st.message
                                                                      : a.path + ": " + st.message);
  }
  return 0;
}

// What the line for a member taken out says it did, by method.
std::string action(uint16_t method) {
  switch (method) {
    case 0:
      return " Extracting: ";
    case 1:
      return "Unshrinking: ";
    case 2:
    case 3:
    case 4:
    case 5:
      return "  Expanding: ";
    case 6:
      return "  Exploding: ";
    case 12:
    case 14:
      return "  Unpacking: ";
    default:
      return "  Inflating: ";
  }
}

int extract(const Options& opt) {
  const std::string& wanted = opt.words[1];
  // Only a plain 8.3 name can be asked for, so nothing lands outside DIR.
  if (!dos::is_valid_name(wanted.c_str())) {
    return archive_io::fail(kProgram, wanted + ": not a plain DOS file name");
  }
  OpenArchive a;
  std::string error;
  if (!open_archive(opt.words[0], &a, &error)) return archive_io::fail(kProgram, error);
  const zipcore::Member* m = a.archive.find_by_name_alone(wanted);
  if (m == nullptr) return archive_io::fail(kProgram, wanted + ": no such member in " + a.path);
  zipcore::Status st = zipcore::check_decodable(*m);
  if (!st.ok()) return archive_io::fail(kProgram, a.path + ": " + st.message);
  const std::string name(zipcore::name_alone(m->name));
  std::string folder;
  std::string target;
  if (!target_path(opt.words.size() == 3 ? opt.words[2] : "", name, &folder, &target, &error)) {
    return archive_io::fail(kProgram, error);
  }
  dos::con_line(("Searching ZIP: " + a.path).c_str());
  const int status = extract_into(a, *m, folder, target);
  if (status == 0) {
    dos::con_line((action(m->method) + target).c_str());
  }
  return status;
}

}  // namespace

static int run(int argc, char** argv) {
  Options opt;
  if (!parse_options(argc, argv, &opt)) return archive_io::usage(kProgram);
  dos::require_machine(kProgram.name);
  if (opt.list_file) return write_list_file(opt);
  if (opt.verbose) return show_listing(opt);
  return extract(opt);
}

namespace zip_programs {

int pkunzip_main(int argc, char** argv) {
  return archive_io::run_program(kProgram, run, argc, argv);
}

}  // namespace zip_programs
