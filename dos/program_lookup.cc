#include "dos/program_lookup.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/errors.h"
#include "dos/file_identity.h"
#include "dos/folder_watch.h"
#include "dos/host_dir.h"
#include "dos/names.h"
#include "dos/path.h"

namespace dos {

namespace {

constexpr int kCandidates = 4;

struct ProgramScan {
  const char* host_dir;
  char want[kCandidates][13];  // upper-case names, "" for unused slots
  ProgramKind kind[kCandidates];
  int best;  // index of the best candidate found, kCandidates when none
  char best_host[13];
  // False once an entry of a wanted name was passed over (no regular file,
  // no run bit): a change to that file alone could change the answer.
  bool clean;
};

bool regular_file(const char* path, mode_t* mode) {
  struct stat st;
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *mode = st.st_mode;
  return true;
}

bool consider(void* ctx, const char* name, HostType type) {
  auto* scan = static_cast<ProgramScan*>(ctx);
  if (type == HostType::kDir || type == HostType::kOther) return true;
  size_t len = std::strlen(name);
  if (len > 12 || !is_valid_name(name)) return true;
  char up[13];
  upper_copy(name, up, sizeof up);
  for (int i = 0; i < scan->best; ++i) {
    if (scan->want[i][0] == '\0' || std::strcmp(up, scan->want[i]) != 0) continue;
    char path[kHostPathMax + 16];
    std::snprintf(path, sizeof path, "%s/%s", scan->host_dir, name);
    mode_t mode;
    if (!regular_file(path, &mode) ||
        (scan->kind[i] == ProgramKind::kHost && (mode & 0111) == 0)) {
      scan->clean = false;
      continue;
    }
    scan->best = i;
    std::memcpy(scan->best_host, name, len + 1);
    break;
  }
  // Stop early once the first choice is found.
  return scan->best != 0;
}

bool ends_with(const char* s, size_t len, const char* tail) {
  size_t n = std::strlen(tail);
  return len >= n && std::strcmp(s + len - n, tail) == 0;
}

// The lookups themselves, as a fresh process makes them. *clean is set
// false when the answer depends on more than the folder's entries (see
// KeptFolder below).
ProgramKind find_program_afresh(const char* host_dir, const char* name, char* out, size_t cap,
                                bool* clean) {
  size_t len = std::strlen(name);
  while (len > 0 && name[len - 1] == ' ') --len;
  if (len == 0 || len > 12 || !is_valid_name_n(name, len)) return ProgramKind::kNone;
  ProgramScan scan{};
  scan.host_dir = host_dir;
  scan.best = kCandidates;
  scan.clean = true;
  char up[13];
  for (size_t i = 0; i < len; ++i) up[i] = upper_char(name[i]);
  up[len] = '\0';
  if (std::strchr(up, '.') == nullptr) {
    const char* exts[] = {".COM", ".EXE", ".BAT"};
    const ProgramKind kinds[] = {ProgramKind::kCom, ProgramKind::kExe, ProgramKind::kBat};
    for (int i = 0; i < 3; ++i) {
      // An 8-character base plus the extension still fits the 13-byte slot.
      std::snprintf(scan.want[i], sizeof scan.want[i], "%s%s", up, exts[i]);
      scan.kind[i] = kinds[i];
    }
    std::memcpy(scan.want[3], up, len + 1);
    scan.kind[3] = ProgramKind::kHost;
  } else {
    ProgramKind kind = ends_with(up, len, ".COM")   ? ProgramKind::kCom
                       : ends_with(up, len, ".EXE") ? ProgramKind::kExe
                       : ends_with(up, len, ".BAT") ? ProgramKind::kBat
                                                    : ProgramKind::kHost;
    std::memcpy(scan.want[0], up, len + 1);
    scan.kind[0] = kind;
  }
  const bool scanned = scan_host_dir(host_dir, consider, &scan) == kOk;
  *clean = scanned && scan.clean;
  if (!scanned || scan.best == kCandidates) return ProgramKind::kNone;
  if (std::snprintf(out, cap, "%s/%s", host_dir, scan.best_host) >= static_cast<int>(cap))
    return ProgramKind::kNone;
  return scan.kind[scan.best];
}

struct Candidate {
  char base[9];  // as typed
  char ext[4];   // upper case, "" for none
  ProgramKind kind;
};

void lower_copy(const char* in, char* out) {
  size_t i = 0;
  for (; in[i] != '\0'; ++i) out[i] = (in[i] >= 'A' && in[i] <= 'Z') ? in[i] - 'A' + 'a' : in[i];
  out[i] = '\0';
}

// Tries one spelling; true when it names a startable file of that kind.
// *clean is set false when the spelling names an entry that is passed over
// (not a regular file, no run bit, a link that leads nowhere): the entry is
// looked at first without following a link, so that only a name that is
// not there at all leaves it true.
bool probe(const char* host_dir, const char* spelled, ProgramKind kind, char* out, size_t cap,
           bool* clean) {
  int n = std::snprintf(out, cap, "%s/%s", host_dir, spelled);
  if (n < 0 || static_cast<size_t>(n) >= cap) {
    *clean = false;
    return false;
  }
  struct stat st;
  if (::lstat(out, &st) != 0) {
    if (errno != ENOENT) *clean = false;
    return false;
  }
  mode_t mode = st.st_mode;
  if (S_ISLNK(mode) && !regular_file(out, &mode)) {
    *clean = false;
    return false;
  }
  if (!S_ISREG(mode) || (kind == ProgramKind::kHost && (mode & 0111) == 0)) {
    *clean = false;
    return false;
  }
  return true;
}

bool probe_candidate(const char* host_dir, const Candidate& c, char* out, size_t cap,
                     bool* clean) {
  char bases[3][9], exts[2][4];
  std::strcpy(bases[0], c.base);
  lower_copy(c.base, bases[1]);
  upper_copy(c.base, bases[2], sizeof bases[2]);
  lower_copy(c.ext, exts[0]);
  std::strcpy(exts[1], c.ext);
  char tried[6][13];
  int ntried = 0;
  for (const char* base : bases) {
    for (const char* ext : exts) {
      // A base of at most 8 and an extension of at most 3 characters.
      char spelled[13];
      size_t n = std::strlen(base);
      std::memcpy(spelled, base, n);
      if (ext[0] != '\0') {
        spelled[n++] = '.';
        std::memcpy(spelled + n, ext, std::strlen(ext));
        n += std::strlen(ext);
      }
      spelled[n] = '\0';
      bool seen = false;
      for (int i = 0; i < ntried && !seen; ++i) seen = std::strcmp(tried[i], spelled) == 0;
      if (seen) continue;
      std::strcpy(tried[ntried++], spelled);
      if (probe(host_dir, spelled, c.kind, out, cap, clean)) return true;
    }
  }
  return false;
}

// The spelling of a candidate's name in upper case: "BASE.EXT", or "BASE"
// without an extension (as probe_candidate spells it).
void upper_name(const Candidate& c, char* out) {
  upper_copy(c.base, out, 9);
  if (c.ext[0] != '\0') {
    std::strcat(out, ".");
    std::strcat(out, c.ext);
  }
}

// A folder whose entries take at most this many bytes is read whole before
// probing (one read instead of a dozen probes that fail); a larger one is
// probed alone, as reading it costs more than the probes.
constexpr off_t kSmallFolderBytes = 8192;

struct HeldNames {
  int count;
  char want[kCandidates][13];
  bool* may_exist;
};

bool note_held_name(void* ctx, const char* name, HostType) {
  auto* held = static_cast<HeldNames*>(ctx);
  bool ascii = true;
  for (const char* c = name; *c != '\0'; ++c) ascii = ascii && (*c & 0x80) == 0;
  if (!ascii) {
    for (int i = 0; i < held->count; ++i) held->may_exist[i] = true;
    return true;
  }
  if (std::strlen(name) > 12) return true;
  char up[13];
  upper_copy(name, up, sizeof up);
  for (int i = 0; i < held->count; ++i)
    if (std::strcmp(up, held->want[i]) == 0) held->may_exist[i] = true;
  return true;
}

// Marks in may_exist[i] whether a small folder holds an entry whose name is
// candidate i's in any letter case: a probe can find no spelling of a name
// the folder does not hold. False when the folder is large or cannot be
// read whole; then every candidate is probed. An entry with a byte outside
// ASCII marks every candidate, since a file system that folds letter case
// may take it for an ASCII name.
bool mark_held_names(const char* host_dir, const struct stat* st, const Candidate* candidates,
                     int count, bool* may_exist) {
  if (st == nullptr || !S_ISDIR(st->st_mode) || st->st_size > kSmallFolderBytes) return false;
  HeldNames held{count, {}, may_exist};
  for (int i = 0; i < count; ++i) {
    upper_name(candidates[i], held.want[i]);
    may_exist[i] = false;
  }
  bool whole = false;
  return scan_host_dir(host_dir, note_held_name, &held, &whole) == kOk && whole;
}

// `st`: the folder's, or nullptr when it could not be had.
ProgramKind probe_program_afresh(const char* host_dir, const struct stat* st, const char* name,
                                 char* out, size_t cap, bool* clean) {
  *clean = true;
  size_t len = std::strlen(name);
  while (len > 0 && name[len - 1] == ' ') --len;
  if (len == 0 || len > 12 || !is_valid_name_n(name, len)) return ProgramKind::kNone;
  char typed[13];
  std::memcpy(typed, name, len);
  typed[len] = '\0';
  Candidate candidates[kCandidates];
  int count = 0;
  char* dot = std::strchr(typed, '.');
  if (dot == nullptr) {
    const char* exts[] = {"COM", "EXE", "BAT"};
    const ProgramKind kinds[] = {ProgramKind::kCom, ProgramKind::kExe, ProgramKind::kBat};
    for (int i = 0; i < 3; ++i) {
      Candidate& c = candidates[count++];
      std::strcpy(c.base, typed);
      std::strcpy(c.ext, exts[i]);
      c.kind = kinds[i];
    }
    Candidate& host = candidates[count++];
    std::strcpy(host.base, typed);
    host.ext[0] = '\0';
    host.kind = ProgramKind::kHost;
  } else {
    *dot = '\0';
    Candidate& c = candidates[count++];
    std::strcpy(c.base, typed);
    upper_copy(dot + 1, c.ext, sizeof c.ext);
    c.kind = std::strcmp(c.ext, "COM") == 0   ? ProgramKind::kCom
             : std::strcmp(c.ext, "EXE") == 0 ? ProgramKind::kExe
             : std::strcmp(c.ext, "BAT") == 0 ? ProgramKind::kBat
                                              : ProgramKind::kHost;
  }
  bool may_exist[kCandidates];
  const bool listed = mark_held_names(host_dir, st, candidates, count, may_exist);
  for (int i = 0; i < count; ++i) {
    if (listed && !may_exist[i]) continue;
    if (probe_candidate(host_dir, candidates[i], out, cap, clean)) return candidates[i].kind;
  }
  return ProgramKind::kNone;
}

// What the lookups of a few folders found, kept with each folder's identity
// so that a process that looks up the same names again and again (the
// interpreter that serves lines) takes the answer without reading the
// folder again: the answer depends only on the folder's entries, which
// cannot change without changing its identity, and on the file it found,
// which is checked again before the answer is used (a file that no longer
// fits is looked for afresh). An answer that also depended on an entry
// passed over (a file without a run bit, a link that leads nowhere) is not
// kept, since that entry may change alone. Kept across fresh starts
// (dos/fresh_start.h): using an answer gives what a lookup afresh gives.
constexpr int kKeptFolders = 16;
constexpr int kKeptNames = 8;

struct KeptName {
  char typed[13];     // the name as asked for
  bool probed;        // by probe_program_in, else by find_program_in
  ProgramKind kind;   // kNone: nothing is found
  char entry[13];     // the file's name in the folder
};

// A place is trusted in one of two ways: by the folder's identity, taken
// before its names were looked up and checked by a stat before each use;
// or, for the folders of PATH in a process that watches folders
// (dos/folder_watch.h), by a watch armed before its names were looked up,
// which needs no call of its own. The watch does not report changes of mode,
// and need not: a name is kept only as found (its file checked again before
// each use) or as not there at all, which no mode makes otherwise; a folder
// that could not be searched keeps nothing.
struct KeptFolder {
  char host[kHostPathMax];  // "" for a free place
  FileIdentity identity;
  FolderWatch watch;
  bool watched;      // the names were looked up under `watch`
  bool unwatchable;  // a watch could not be armed: the identity serves
  unsigned last_use;
  int count;  // names kept, the oldest replaced first
  int next;
  KeptName names[kKeptNames];
};

KeptFolder g_kept[kKeptFolders];
int g_kept_used = 0;  // places taken from the first, so that a fresh process touches few pages
unsigned g_kept_clock = 0;

// The place that holds `host_dir`, or nullptr.
KeptFolder* place_of(const char* host_dir) {
  for (int i = 0; i < g_kept_used; ++i)
    if (std::strcmp(g_kept[i].host, host_dir) == 0) return &g_kept[i];
  return nullptr;
}

// A free place, else the one used longest ago, taken for `host_dir` with
// nothing kept in it.
KeptFolder* new_place(const char* host_dir) {
  KeptFolder* place = nullptr;
  if (g_kept_used < kKeptFolders) place = &g_kept[g_kept_used++];
  if (place == nullptr) {
    place = &g_kept[0];
    for (KeptFolder& k : g_kept)
      if (k.last_use < place->last_use) place = &k;
  }
  std::strcpy(place->host, host_dir);
  place->unwatchable = false;  // its watch, if any, is armed again for this folder
  return place;
}

void empty_place(KeptFolder* place) {
  place->identity = FileIdentity{};
  place->watched = false;
  place->last_use = ++g_kept_clock;
  place->count = 0;
  place->next = 0;
}

// The kept place of the folder whose stat is `st`, emptied when the folder
// has changed; nullptr when nothing may be kept (the folder changed too
// recently to tell a later change by its times, or its path is too long).
KeptFolder* kept_folder(const char* host_dir, const struct stat& st) {
  if (std::strlen(host_dir) >= kHostPathMax) return nullptr;
  KeptFolder* place = place_of(host_dir);
  if (place != nullptr && same_identity(place->identity, st)) {
    place->last_use = ++g_kept_clock;
    return place;
  }
  const FileIdentity identity = settled_identity(st);
  if (!identity.known) {
    if (place != nullptr) place->host[0] = '\0';
    return nullptr;
  }
  if (place == nullptr) place = new_place(host_dir);
  empty_place(place);
  place->identity = identity;
  return place;
}

// The kept place of a PATH folder that a watch covers, armed (and the place
// emptied) when it had no watch or its watch saw a change; nullptr when the
// folder cannot be watched, and then the identity serves.
KeptFolder* watched_folder(const char* host_dir) {
  if (std::strlen(host_dir) >= kHostPathMax) return nullptr;
  KeptFolder* place = place_of(host_dir);
  if (place != nullptr && place->watched && folder_unchanged(place->watch)) {
    place->last_use = ++g_kept_clock;
    return place;
  }
  if (place != nullptr && place->unwatchable) return nullptr;
  if (place == nullptr) place = new_place(host_dir);
  empty_place(place);
  if (!watch_folder(host_dir, &place->watch)) {
    place->unwatchable = true;
    return nullptr;
  }
  place->watched = true;
  return place;
}

KeptName* kept_name(KeptFolder* folder, const char* typed, bool probed) {
  for (int i = 0; i < folder->count; ++i) {
    KeptName& k = folder->names[i];
    if (k.probed == probed && std::strcmp(k.typed, typed) == 0) return &k;
  }
  return nullptr;
}

void keep_name(KeptFolder* folder, const char* typed, bool probed, ProgramKind kind,
               const char* found) {
  KeptName* k = kept_name(folder, typed, probed);
  if (k == nullptr) {
    if (folder->count < kKeptNames) {
      k = &folder->names[folder->count++];
    } else {
      k = &folder->names[folder->next];
      folder->next = (folder->next + 1) % kKeptNames;
    }
  }
  std::strcpy(k->typed, typed);
  k->probed = probed;
  k->kind = kind;
  k->entry[0] = '\0';
  if (kind != ProgramKind::kNone) {
    const char* slash = std::strrchr(found, '/');
    std::snprintf(k->entry, sizeof k->entry, "%s", slash != nullptr ? slash + 1 : found);
  }
}

// Whether the file a kept answer names still fits it: a regular file, with
// a run bit when it is a host program.
bool still_fits(const char* path, ProgramKind kind) {
  mode_t mode;
  return regular_file(path, &mode) && (kind != ProgramKind::kHost || (mode & 0111) != 0);
}

// The answer kept in `folder` (may be nullptr) for `typed`, if it still
// holds: kNone, or a kind with the file's host path in `out`. False when
// nothing is kept or the file found no longer fits.
bool kept_answer(KeptFolder* folder, const char* host_dir, const char* typed, bool probed,
                 char* out, size_t cap, ProgramKind* kind) {
  KeptName* k = folder != nullptr ? kept_name(folder, typed, probed) : nullptr;
  if (k == nullptr) return false;
  *kind = k->kind;
  if (k->kind == ProgramKind::kNone) return true;
  const int n = std::snprintf(out, cap, "%s/%s", host_dir, k->entry);
  if (n > 0 && static_cast<size_t>(n) < cap && still_fits(out, k->kind)) return true;
  k->typed[0] = '\0';  // looked for afresh, and kept again if it may be
  return false;
}

// The lookup of `name` in the folder, by a kept answer where one holds.
// `probed` picks the lookup: probe_program_afresh, else find_program_afresh;
// a probed folder is trusted by a watch where one can be armed.
ProgramKind look_up(const char* host_dir, const char* name, bool probed, char* out, size_t cap) {
  char typed[13];
  size_t len = std::strlen(name);
  while (len > 0 && name[len - 1] == ' ') --len;
  const bool keepable = len > 0 && len < sizeof typed;
  if (keepable) {
    std::memcpy(typed, name, len);
    typed[len] = '\0';
  }
  KeptFolder* folder = keepable && probed ? watched_folder(host_dir) : nullptr;
  ProgramKind kind;
  if (folder != nullptr && kept_answer(folder, host_dir, typed, probed, out, cap, &kind))
    return kind;
  struct stat st;
  const bool have_st = ::stat(host_dir, &st) == 0;
  if (folder == nullptr && keepable && have_st && S_ISDIR(st.st_mode)) {
    folder = kept_folder(host_dir, st);
    if (kept_answer(folder, host_dir, typed, probed, out, cap, &kind)) return kind;
  }
  bool clean = false;
  kind = probed ? probe_program_afresh(host_dir, have_st ? &st : nullptr, name, out, cap, &clean)
                : find_program_afresh(host_dir, name, out, cap, &clean);
  if (folder != nullptr && clean) keep_name(folder, typed, probed, kind, out);
  return kind;
}

}  // namespace

ProgramKind find_program_in(const char* host_dir, const char* name, char* out, size_t cap) {
  return look_up(host_dir, name, false, out, cap);
}

ProgramKind probe_program_in(const char* host_dir, const char* name, char* out, size_t cap) {
  catch_up_with_changes();
  return look_up(host_dir, name, true, out, cap);
}

ProgramKind probe_program_on_path(const char* path_list, const char* name, char* out,
                                  size_t cap) {
  // The folders are taken as they all are at this moment, as though a
  // process looked in all of them at once.
  catch_up_with_changes();
  char dir[kHostPathMax];
  for (const char* at = path_list; *at != '\0';) {
    const size_t len = std::strcspn(at, ":");
    if (at[0] == '/' && len < sizeof dir) {
      std::memcpy(dir, at, len);
      dir[len] = '\0';
      const ProgramKind kind = look_up(dir, name, true, out, cap);
      if (kind != ProgramKind::kNone) return kind;
    }
    at += len;
    if (*at == ':') ++at;
  }
  return ProgramKind::kNone;
}

int make_runnable(const char* host_path) {
  struct stat st;
  if (::stat(host_path, &st) != 0) return error_from_errno(errno);
  mode_t mode = st.st_mode & 07777;
  if ((mode & S_IXUSR) != 0) return kOk;
  // Every class that may read the file may also run it.
  mode |= S_IXUSR | ((mode & 0044) >> 2);
  return ::chmod(host_path, mode) == 0 ? kOk : error_from_errno(errno);
}

int open_program_text(const char* host_path, TextFile* text) {
  *text = TextFile{};
  int fd = ::open(host_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return error_from_errno(errno);
  text->file.fd = fd;
  return kOk;
}

}  // namespace dos
