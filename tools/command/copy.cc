// The copy command: one file or many into a folder or onto a name, and
// several sources joined into one file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/redirect.h"
#include "dos/same_file.h"
#include "tools/command/builtins.h"
#include "tools/command/copy_args.h"
#include "tools/command/name_pattern.h"

namespace command {

namespace {

constexpr char kCtrlZ = 0x1A;

struct Source {
  std::string path;   // DOS path to open
  std::string name;   // its upper-case file name
  std::string shown;  // how it is listed while copying
  CopyMode mode;
  bool missing = false;  // named without wildcards, but not there
};

enum class TargetKind { kFolder, kPattern, kFile, kNull };

struct Target {
  TargetKind kind;
  std::string path;  // the folder, the file, or the pattern's folder
  std::string pattern;
  CopyMode mode;
};

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

std::string upper(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = dos::upper_char(c);
  return out;
}

std::string last_component(const char* dos_path) {
  const char* name = std::strrchr(dos_path, '\\');
  return name != nullptr ? name + 1 : dos_path;
}

// The files a source word stands for. A folder stands for all its files.
// Gives false (with the message shown) for a drive without a folder.
bool expand_source(const CopyFile& file, std::vector<Source>* out, bool* wild) {
  std::string pattern = file.path;
  if (!dos::has_wildcards(file.path.c_str())) {
    dos::ResolvedPath r;
    int rc = dos::resolve_path(file.path.c_str(), dos::Want::kExisting, &r);
    if (report_drive_error(rc)) return false;
    if (rc != dos::kOk) {
      out->push_back({file.path, "", upper(file.path), file.mode, true});
      return true;
    }
    if (!r.is_dir) {
      out->push_back({file.path, last_component(r.dos), upper(file.path), file.mode});
      return true;
    }
    char every[dos::kDosPathMax];
    if (!dos::join_path(file.path.c_str(), "*.*", every, sizeof every)) {
      out->push_back({file.path, "", upper(file.path), file.mode, true});
      return true;
    }
    pattern = every;
  }
  *wild = true;
  char dir[dos::kDosPathMax], name[dos::kDosPathMax];
  dos::split_path(pattern.c_str(), dir, sizeof dir, name, sizeof name);
  dos::Search search;
  dos::DirEntry entry;
  int rc = dos::find_first(pattern.c_str(), 0, &search, &entry);
  if (report_drive_error(rc)) return false;
  for (; rc == dos::kOk; rc = dos::find_next(&search, &entry)) {
    std::string path = std::string(dir) + entry.name;
    out->push_back({path, entry.name, upper(path), file.mode});
  }
  return true;
}

// Works out what the target names. Gives false (with the message shown)
// when it cannot be a target.
bool classify_target(const CopyArgs& args, Target* t) {
  t->mode = args.target.mode;
  if (!args.has_target) {
    // The file made in the current folder takes the switch in force at the
    // end of the line, as a target named there would: "copy /b a+b" adds
    // no Ctrl-Z.
    *t = {TargetKind::kFolder, "", "", args.sources.back().mode};
    return true;
  }
  const std::string& path = args.target.path;
  if (dos::is_null_device(path.c_str())) {
    t->kind = TargetKind::kNull;
    return true;
  }
  if ((path.size() == 2 && path[1] == ':') || is_sep(path.back())) {
    dos::ResolvedPath r;
    int rc = dos::resolve_dir(path.c_str(), &r);
    if (report_drive_error(rc)) return false;
    if (rc != dos::kOk) {
      dos::con_line("Invalid directory");
      return false;
    }
    t->kind = TargetKind::kFolder;
    t->path = path;
    return true;
  }
  char dir[dos::kDosPathMax], name[dos::kDosPathMax];
  dos::split_path(path.c_str(), dir, sizeof dir, name, sizeof name);
  if (dos::has_wildcards(name)) {
    t->kind = TargetKind::kPattern;
    t->path = dir;
    t->pattern = name;
    return true;
  }
  dos::ResolvedPath r;
  int rc = dos::resolve_path(path.c_str(), dos::Want::kExisting, &r);
  if (report_drive_error(rc)) return false;
  t->kind = rc == dos::kOk && r.is_dir ? TargetKind::kFolder : TargetKind::kFile;
  t->path = path;
  return true;
}

std::string target_path_for(const Target& t, const Source& s) {
  switch (t.kind) {
    case TargetKind::kFolder: {
      // A path too long to join is given as "", which no file can be made as.
      char path[dos::kDosPathMax];
      return dos::join_path(t.path.c_str(), s.name.c_str(), path, sizeof path) ? path : "";
    }
    case TargetKind::kPattern:
      return t.path + apply_name_pattern(t.pattern, s.name);
    case TargetKind::kFile:
      return t.path;
    case TargetKind::kNull:
      return "NUL";
  }
  return t.path;
}

void report_create_error(int rc) {
  if (report_drive_error(rc)) return;
  dos::con_line(rc == dos::kAccessDenied || rc == dos::kWriteProtected ? "Access denied"
                                                                       : "File creation error");
}

void report_write_error(int rc) {
  dos::con_line(rc == dos::kDiskFull ? "Insufficient disk space" : dos::error_text(rc));
}

// Opens a source for reading. A name that is there but is no file (a named
// pipe, a device) is refused as DOS refuses what it may not read.
int open_source(const Source& s, dos::File* in) {
  return dos::open_read(s.path.c_str(), in);
}

void report_source_error(int rc) {
  if (rc == dos::kFileNotFound || rc == dos::kPathNotFound)
    dos::con_line("File not found");
  else if (rc == dos::kAccessDenied)
    dos::con_line("Access denied");
  else
    dos::con_line(dos::error_text(rc));
}

// Copies an open source's bytes to the open target, and closes the source;
// an ASCII source ends at its first Ctrl-Z. Gives the first read or write
// error.
int pour(dos::File* in, CopyMode mode, dos::File* out) {
  static char buf[1 << 16];
  int rc = dos::kOk;
  for (;;) {
    size_t got = 0;
    if ((rc = dos::file_read(in, buf, sizeof buf, &got)) != dos::kOk || got == 0) break;
    size_t n = got;
    const void* eof = mode == CopyMode::kAscii ? std::memchr(buf, kCtrlZ, got) : nullptr;
    if (eof != nullptr) n = static_cast<size_t>(static_cast<const char*>(eof) - buf);
    if ((rc = dos::file_write(out, buf, n)) != dos::kOk || eof != nullptr) break;
  }
  (void)dos::close_file(in);  // read only: its close cannot lose anything
  return rc;
}

int open_target(const Target& t, const std::string& path, dos::File* out) {
  if (t.kind == TargetKind::kNull) return dos::open_null_device(out);
  return dos::create_file(path.c_str(), out);
}

// Opens the first source for adding the other sources at its end ("copy A+B"
// writes into A). An ASCII file's closing Ctrl-Z is written over.
int open_for_append(const std::string& path, CopyMode mode, dos::File* out) {
  int rc = dos::open_update(path.c_str(), out);
  if (rc != dos::kOk) return rc;
  uint64_t size = 0;
  if ((rc = dos::file_size(out, &size)) != dos::kOk) return rc;
  char last = 0;
  if (mode == CopyMode::kAscii && size > 0 && dos::file_read_at(out, size - 1, &last, 1) == 0 &&
      last == kCtrlZ)
    --size;
  return dos::file_seek(out, size);
}

// Gives up a target that could not be written whole.
// The write's failure is the one reported; closing and erasing only tidy up.
void drop_target(const Target& t, const std::string& path, dos::File* out) {
  (void)dos::close_file(out);
  if (t.kind != TargetKind::kNull) (void)dos::erase_file(path.c_str());
}

// One source into one target; the copy keeps the source's date and time.
bool copy_one(const Source& s, const Target& t, bool list) {
  std::string path = target_path_for(t, s);
  if (t.kind != TargetKind::kNull && dos::same_file(s.path.c_str(), path.c_str())) {
    dos::con_line("File cannot be copied onto itself");
    return false;
  }
  if (list) dos::con_line(s.shown.c_str());
  // The source is opened first: a source that cannot be read leaves the
  // target as it was.
  dos::File in;
  int rc = open_source(s, &in);
  if (rc != dos::kOk) {
    report_source_error(rc);
    return false;
  }
  dos::File out;
  rc = open_target(t, path, &out);
  if (rc != dos::kOk) {
    (void)dos::close_file(&in);  // read only; the failed open is the one to report
    report_create_error(rc);
    return false;
  }
  rc = pour(&in, s.mode == CopyMode::kUnset ? CopyMode::kBinary : s.mode, &out);
  if (rc == dos::kOk && t.mode == CopyMode::kAscii) rc = dos::file_write(&out, &kCtrlZ, 1);
  if (rc == dos::kOk) rc = dos::close_file(&out);
  if (rc != dos::kOk) {
    drop_target(t, path, &out);
    report_write_error(rc);
    return false;
  }
  if (t.kind != TargetKind::kNull) {
    dos::DirEntry entry;
    // The data is in place already (a copy writes its target directly), so
    // a time that does not take is not worth failing the copy and losing it.
    if (dos::stat_entry(s.path.c_str(), &entry) == dos::kOk)
      (void)dos::set_file_time(path.c_str(), entry.packed_time);
  }
  return true;
}

// Several sources joined into one file, in the order given. Sources are
// read as ASCII unless /B says otherwise, and an ASCII target gets a closing
// Ctrl-Z, as DOS joins files.
bool join(std::vector<Source> sources, const Target& t, bool* incomplete) {
  CopyMode target_mode = t.mode == CopyMode::kUnset ? CopyMode::kAscii : t.mode;
  for (Source& s : sources)
    if (s.mode == CopyMode::kUnset) s.mode = CopyMode::kAscii;
  std::string path = target_path_for(t, sources[0]);
  bool append =
      t.kind != TargetKind::kNull && dos::same_file(sources[0].path.c_str(), path.c_str());
  // A later source that is the target itself would be read after it was
  // emptied: leave it out.
  std::vector<Source> kept;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (i > 0 && t.kind != TargetKind::kNull &&
        dos::same_file(sources[i].path.c_str(), path.c_str())) {
      dos::con_line("Content of destination lost before copy");
      *incomplete = true;
      continue;
    }
    kept.push_back(sources[i]);
  }
  dos::File out;
  int rc = append ? open_for_append(path, kept[0].mode, &out) : open_target(t, path, &out);
  if (rc != dos::kOk) {
    (void)dos::close_file(&out);  // the failed open is the one to report
    report_create_error(rc);
    return false;
  }
  for (size_t i = 0; i < kept.size() && rc == dos::kOk; ++i) {
    dos::con_line(kept[i].shown.c_str());
    if (i == 0 && append) continue;
    dos::File in;
    int open_rc = open_source(kept[i], &in);
    if (open_rc != dos::kOk) {
      report_source_error(open_rc);
      *incomplete = true;
      continue;
    }
    rc = pour(&in, kept[i].mode, &out);
  }
  if (rc == dos::kOk && target_mode == CopyMode::kAscii) rc = dos::file_write(&out, &kCtrlZ, 1);
  if (rc == dos::kOk) rc = dos::close_file(&out);
  if (rc != dos::kOk) {
    if (!append) drop_target(t, path, &out);
    (void)dos::close_file(&out);  // the failed write is the one to report
    report_write_error(rc);
    return false;
  }
  return true;
}

void report_count(int count) {
  char line[64];
  std::snprintf(line, sizeof line, "%9d file(s) copied", count);
  dos::con_line(line);
}

}  // namespace

int copy_command(const std::string& rest, ShellState*) {
  CopyArgs args = parse_copy_args(rest);
  if (!args.error.empty()) {
    dos::con_line(args.error.c_str());
    return 1;
  }
  std::vector<Source> sources;
  bool wild = false;
  for (const CopyFile& f : args.sources)
    if (!expand_source(f, &sources, &wild)) return 1;
  Target target;
  if (!classify_target(args, &target)) return 1;
  // Missing sources are told and left out; the others are still copied.
  int missing = 0;
  for (size_t i = 0; i < sources.size();) {
    if (!sources[i].missing) {
      ++i;
      continue;
    }
    ++missing;
    sources.erase(sources.begin() + static_cast<long>(i));
  }
  if (sources.empty()) {
    dos::con_line("File not found");
    report_count(0);
    return 1;
  }
  // Several sources, or a wildcard onto one file, are joined into one file.
  bool joining = args.sources.size() > 1 || (wild && target.kind == TargetKind::kFile);
  if (joining) {
    for (int i = 0; i < missing; ++i) dos::con_line("File not found");
    bool incomplete = missing > 0;
    bool ok = join(sources, target, &incomplete);
    report_count(ok ? 1 : 0);
    return ok && !incomplete ? 0 : 1;
  }
  int copied = 0;
  bool failed = false;
  for (const Source& s : sources) {
    if (copy_one(s, target, wild))
      ++copied;
    else
      failed = true;
  }
  report_count(copied);
  return failed ? 1 : 0;
}

}  // namespace command
