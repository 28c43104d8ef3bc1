#include "dos/path.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dos/errors.h"
#include "dos/fresh_start.h"
#include "dos/host_dir.h"
#include "dos/machine.h"
#include "dos/names.h"

namespace dos {

namespace {

constexpr int kMaxComponents = 64;

// Fully initialised, so that the static one in resolve_path needs no guard.
struct Components {
  char name[kMaxComponents][13] = {};
  int count = 0;
};

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// Adds the components of `text` (separated by "\" or "/") to `comps`,
// applying "." and ".." lexically, as DOS does. Trailing blanks of a
// component are dropped and a long one is cut to 8.3. False for a component
// that is no valid name even cut (`bad_is_last` then tells whether it was
// the last one).
bool add_components(const char* text, Components* comps, bool* bad_is_last) {
  const char* p = text;
  while (*p != '\0') {
    while (is_sep(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !is_sep(*p)) ++p;
    size_t len = static_cast<size_t>(p - start);
    while (len > 0 && start[len - 1] == ' ') --len;
    const char* rest = p;
    while (is_sep(*rest)) ++rest;
    bool last = *rest == '\0';
    if (len == 1 && start[0] == '.') continue;
    if (len == 2 && start[0] == '.' && start[1] == '.') {
      if (comps->count > 0) --comps->count;
      continue;
    }
    // An over-long name is cut to 8.3, as DOS cuts it; what is no name even
    // cut is refused. A cut never yields "." or "..": those are taken above,
    // only when the component is exactly that.
    if (comps->count == kMaxComponents || !cut_name(start, len, comps->name[comps->count])) {
      *bad_is_last = last;
      return false;
    }
    ++comps->count;
  }
  return true;
}

struct EntryMatch {
  const char* want;  // upper-case DOS name
  char* out;
  size_t cap;
  bool found;
  bool saw_lower;  // a visible entry passed over has a lower-case letter
};

bool has_lower(const char* name) {
  for (const char* c = name; *c != '\0'; ++c)
    if (*c >= 'a' && *c <= 'z') return true;
  return false;
}

bool match_entry(void* ctx, const char* name, HostType) {
  auto* m = static_cast<EntryMatch*>(ctx);
  size_t len = std::strlen(name);
  // Only a visible name could ever match a lookup.
  if (!m->saw_lower && len <= 12 && has_lower(name) && is_valid_name(name)) m->saw_lower = true;
  if (len > 12 || len != std::strlen(m->want)) return true;
  for (size_t i = 0; i < len; ++i)
    if (upper_char(name[i]) != m->want[i]) return true;
  if (!is_valid_name(name)) return true;
  if (len + 1 > m->cap) return true;
  std::memcpy(m->out, name, len + 1);
  m->found = true;
  return false;
}

bool append_host(char* host, size_t cap, const char* name) {
  size_t len = std::strlen(host);
  size_t n = std::strlen(name);
  if (len + 1 + n + 1 > cap) return false;
  host[len] = '/';
  std::memcpy(host + len + 1, name, n + 1);
  return true;
}

}  // namespace

namespace {

// find_host_entry, and the entry's mode when the probe found it and it is no
// symbolic link (then lstat's mode is stat's, and the caller need not ask
// again); otherwise *mode is 0. `all_upper`, when given, tells whether the
// folder is known to hold no name with a lower-case letter; then the probe
// is the whole answer. A read of the whole folder that finds no such name
// sets it.
bool lookup_host_entry(const char* host_dir, const char* name, char* out, size_t cap, mode_t* mode,
                       bool* all_upper = nullptr, struct stat* found = nullptr) {
  *mode = 0;
  char want[13];
  size_t len = std::strlen(name);
  while (len > 0 && name[len - 1] == ' ') --len;
  if (len > 12 || !is_valid_name_n(name, len)) return false;
  for (size_t i = 0; i < len; ++i) want[i] = upper_char(name[i]);
  want[len] = '\0';
  // Most entries carry their upper-case name: try it before reading the folder.
  // The probe path is static: every resolution comes here, at the deepest
  // point of a program's calls, and a host path is 1 KB.
  static char probe[kHostPathMax];
  int n = std::snprintf(probe, sizeof probe, "%s/%s", host_dir, want);
  struct stat st;
  if (n > 0 && static_cast<size_t>(n) < sizeof probe && ::lstat(probe, &st) == 0) {
    if (len + 1 > cap) return false;
    std::memcpy(out, want, len + 1);
    if (!S_ISLNK(st.st_mode)) {
      *mode = st.st_mode;
      if (found != nullptr) *found = st;
    }
    return true;
  }
  if (all_upper != nullptr && *all_upper) return false;
  EntryMatch m{want, out, cap, false, false};
  // A folder that cannot be read holds no entry of the name.
  bool read_whole = scan_host_dir(host_dir, match_entry, &m) == kOk && !m.found;
  if (all_upper != nullptr && read_whole && !m.saw_lower) *all_upper = true;
  return m.found;
}

}  // namespace

bool find_host_entry(const char* host_dir, const char* name, char* out, size_t cap) {
  mode_t mode;
  return lookup_host_entry(host_dir, name, out, cap, &mode);
}

namespace {

// The drive a path names ("C:" upper- or lower-case) or the current one, and
// the rest of the path after it.
int take_drive(const char* dos_path, char* drive, const char** rest) {
  *drive = current_drive();
  *rest = dos_path;
  if (dos_path[0] == '\0' || dos_path[1] != ':') return kOk;
  char d = upper_char(dos_path[0]);
  if (d < 'A' || d > 'Z') return kInvalidDrive;
  *drive = d;
  *rest = dos_path + 2;
  return kOk;
}

// The components of the path from the drive's root: the current directory of
// the drive first unless the path starts at the root.
int take_components(char drive, const char* rest, Want want, Components* comps) {
  comps->count = 0;
  bool bad_is_last = false;
  if (!is_sep(rest[0]) && !add_components(current_dir(drive), comps, &bad_is_last))
    return kPathNotFound;
  if (!add_components(rest, comps, &bad_is_last))
    return (bad_is_last && want == Want::kExisting) ? kFileNotFound : kPathNotFound;
  return kOk;
}

// The canonical DOS form, "C:\GT\SCHEDULE.BBS".
int write_canonical(char drive, const Components& comps, char* dos, size_t cap) {
  int pos = std::snprintf(dos, cap, "%c:\\", drive);
  for (int i = 0; i < comps.count; ++i) {
    int n = std::snprintf(dos + pos, cap - static_cast<size_t>(pos), "%s%s", i > 0 ? "\\" : "",
                          comps.name[i]);
    if (n < 0 || static_cast<size_t>(pos + n) >= cap) return kPathNotFound;
    pos += n;
  }
  return kOk;
}

// Folders found on the way, by canonical DOS path ("C:\MAILOUT"), so that a
// process looks for each folder once and not again for every path through
// it. The folders on the way are kept, and a last component found to be a
// folder (a program names the folder it writes into, then the files in it);
// a last component that is no folder is always looked for, since files
// come and go. What the process changes itself through this layer is
// forgotten where it changes (forget_folders_under), and everything when
// the machine starts (forget_all_folders). After another program has run
// (suspect_all_folders) a folder is checked before it is used again: one
// whose every host name is its DOS name in upper case holds while that host
// path is still a folder, since the upper-case spelling is what a fresh look
// tries first and takes; any other is forgotten.
constexpr int kKnownFolders = 8;

struct KnownFolder {
  char dos[kDosPathMax];  // "" for a free place
  char host[kHostPathMax];
  unsigned last_use;
  // No entry has a lower-case letter, as a read of the whole folder found:
  // a name missing in upper case is then missing. Entries this process makes
  // are named in upper case, so they keep it true.
  bool all_upper;
  // Every host name on the way is the DOS name in upper case.
  bool upper_names;
  // The value of g_programs_run when the folder was found or last checked.
  unsigned checked_at;
};

KnownFolder g_known[kKnownFolders];
unsigned g_use_clock = 0;
// How many times another program has run (suspect_all_folders).
unsigned g_programs_run = 0;
// How many of g_known's places, from the first, have been taken since it was
// last emptied; the others are free and are neither read nor cleared, so
// that a process touches only the pages of the places it uses (the table
// is some ten kilobytes, a page fault for each page a process reads).
int g_known_used = 0;

// The length of the canonical form of the first `count` components.
size_t prefix_length(const Components& comps, int count) {
  size_t len = 3;  // "C:\"
  for (int i = 0; i < count; ++i) len += std::strlen(comps.name[i]) + (i > 0 ? 1 : 0);
  return len;
}

// The place of a folder among the known ones, checked or not.
KnownFolder* find_entry(const char* dos, size_t len) {
  for (int i = 0; i < g_known_used; ++i) {
    KnownFolder& k = g_known[i];
    if (std::strncmp(k.dos, dos, len) == 0 && k.dos[len] == '\0' && len > 0) return &k;
  }
  return nullptr;
}

// Whether the canonical DOS path `dos` (its first len bytes, "C:\A\B") ends
// the host path as "/A/B": each host name on the way is the DOS name.
bool names_are_upper(const char* dos, size_t len, const char* host) {
  if (len <= 3) return true;  // the drive's root
  const size_t tail = len - 3;
  const size_t host_len = std::strlen(host);
  if (host_len <= tail || host[host_len - tail - 1] != '/') return false;
  const char* h = host + host_len - tail;
  for (size_t i = 0; i < tail; ++i)
    if (h[i] != (dos[3 + i] == '\\' ? '/' : dos[3 + i])) return false;
  return true;
}

// A known folder, checked again first when a program has run since it was
// found (and forgotten when it no longer holds).
KnownFolder* find_known(const char* dos, size_t len) {
  KnownFolder* k = find_entry(dos, len);
  if (k == nullptr || k->checked_at == g_programs_run) return k;
  struct stat st;
  if (!k->upper_names || ::stat(k->host, &st) != 0 || !S_ISDIR(st.st_mode)) {
    k->dos[0] = '\0';
    return nullptr;
  }
  k->checked_at = g_programs_run;
  k->all_upper = false;  // the program may have added any name
  return k;
}

// The folder's place among the known ones (nullptr when it cannot be kept).
KnownFolder* remember_folder(const char* dos, size_t len, const char* host) {
  if (len >= kDosPathMax || std::strlen(host) >= kHostPathMax) return nullptr;
  if (KnownFolder* k = find_entry(dos, len)) {
    if (k->checked_at != g_programs_run) {
      // Found again by a walk: what the walk found holds.
      std::strcpy(k->host, host);
      k->upper_names = names_are_upper(dos, len, host);
      k->checked_at = g_programs_run;
      k->all_upper = false;
    }
    return k;
  }
  // A free place among those used, else a new one, else the one used longest ago.
  KnownFolder* slot = nullptr;
  for (int i = 0; i < g_known_used && slot == nullptr; ++i)
    if (g_known[i].dos[0] == '\0') slot = &g_known[i];
  if (slot == nullptr && g_known_used < kKnownFolders) slot = &g_known[g_known_used++];
  if (slot == nullptr) {
    slot = &g_known[0];
    for (KnownFolder& k : g_known)
      if (k.last_use < slot->last_use) slot = &k;
  }
  std::memcpy(slot->dos, dos, len);
  slot->dos[len] = '\0';
  std::strcpy(slot->host, host);
  slot->last_use = ++g_use_clock;
  slot->all_upper = false;
  slot->upper_names = names_are_upper(dos, len, host);
  slot->checked_at = g_programs_run;
  return slot;
}

// How many leading components are known folders (all of them when the
// path is a known folder itself), the drive's root counting as 0 of them;
// their host folder is then in out->host. -1 when none is known. A path
// that is the root itself asks for its drive again.
int take_known_folders(const Components& comps, ResolvedPath* out, KnownFolder** known) {
  if (comps.count == 0) return -1;
  for (int count = comps.count; count >= 0; --count) {
    KnownFolder* k = find_known(out->dos, prefix_length(comps, count));
    if (k == nullptr) continue;
    std::strcpy(out->host, k->host);
    k->last_use = ++g_use_clock;
    *known = k;
    return count;
  }
  return -1;
}

// Follows the components down from the host folder in out->host (the
// drive's, or that of the first `start` components, known as `here` unless
// it is nullptr), taking each entry's host name; sets exists and is_dir. A
// missing last component is named in upper case when `want` allows it.
int walk_host(const Components& comps, int start, KnownFolder* here, Want want, ResolvedPath* out) {
  out->exists = true;
  out->is_dir = true;
  for (int i = start; i < comps.count; ++i) {
    bool last = i == comps.count - 1;
    char host_name[13];
    mode_t mode;
    if (!lookup_host_entry(out->host, comps.name[i], host_name, sizeof host_name, &mode,
                           here != nullptr ? &here->all_upper : nullptr,
                           last ? &out->st : nullptr)) {
      if (!last) return kPathNotFound;
      if (want == Want::kExisting) return kFileNotFound;
      out->exists = false;
      out->is_dir = false;
      return append_host(out->host, sizeof out->host, comps.name[i]) ? kOk : kPathNotFound;
    }
    if (!append_host(out->host, sizeof out->host, host_name)) return kPathNotFound;
    // The lookup's own probe gives the mode of most entries; a symbolic link
    // or a name found by reading the folder is asked for.
    struct stat st;
    bool is_dir = mode != 0 ? S_ISDIR(mode) : ::stat(out->host, &st) == 0 && S_ISDIR(st.st_mode);
    if (!last && !is_dir) return kPathNotFound;
    if (last) {
      out->is_dir = is_dir;
      out->has_stat = mode != 0;
    }
    if (is_dir) here = remember_folder(out->dos, prefix_length(comps, i + 1), out->host);
  }
  return kOk;
}

}  // namespace

int resolve_path(const char* dos_path, Want want, ResolvedPath* out) {
  out->has_stat = false;
  char drive;
  const char* rest;
  int rc = take_drive(dos_path, &drive, &rest);
  if (rc != kOk) return rc;
  out->drive = drive;
  // Static: resolution is at the bottom of every file call, and the
  // components take most of a kilobyte.
  static Components comps;
  rc = take_components(drive, rest, want, &comps);
  if (rc == kOk) rc = write_canonical(drive, comps, out->dos, sizeof out->dos);
  // A known folder on the way was on a ready drive; otherwise the drive is
  // asked first, so that a drive that is not ready says so before anything
  // about the path.
  KnownFolder* here = nullptr;
  int start = rc == kOk ? take_known_folders(comps, out, &here) : -1;
  if (start < 0) {
    if (drive_host_dir(drive, out->host, sizeof out->host) != kOk) return kDriveNotReady;
    if (rc == kOk && comps.count > 0) here = remember_folder(out->dos, 3, out->host);
    start = 0;
  }
  if (rc != kOk) return rc;
  out->is_root = comps.count == 0;
  if (start == comps.count && comps.count > 0) {
    // The path is a folder already known: nothing to look for.
    out->exists = true;
    out->is_dir = true;
    return kOk;
  }
  return walk_host(comps, start, here, want, out);
}

void forget_folders_under(const char* dos_path) {
  size_t len = std::strlen(dos_path);
  if (len == 0) return;
  bool is_root = is_sep(dos_path[len - 1]);
  for (int i = 0; i < g_known_used; ++i) {
    KnownFolder& k = g_known[i];
    if (k.dos[0] == '\0' || std::strncmp(k.dos, dos_path, len) != 0) continue;
    if (is_root || k.dos[len] == '\0' || k.dos[len] == '\\') k.dos[0] = '\0';
  }
}

void suspect_all_folders() {
  ++g_programs_run;
}

void forget_all_folders() {
  g_known_used = 0;
}

namespace {
// A process knows no folder when it starts.
const FreshStart g_forget_folders(forget_all_folders);
}  // namespace

int resolve_dir(const char* dos_path, ResolvedPath* out) {
  int rc = resolve_path(dos_path, Want::kExisting, out);
  if (rc == kFileNotFound || (rc == kOk && !out->is_dir)) return kPathNotFound;
  return rc;
}

void split_path(const char* dos_path, char* dir, size_t dir_cap, char* name, size_t name_cap) {
  size_t len = std::strlen(dos_path);
  size_t cut = 0;  // length of the folder part
  for (size_t i = 0; i < len; ++i)
    if (is_sep(dos_path[i]) || (i == 1 && dos_path[i] == ':')) cut = i + 1;
  std::snprintf(dir, dir_cap, "%.*s", static_cast<int>(cut), dos_path);
  std::snprintf(name, name_cap, "%s", dos_path + cut);
}

bool join_path(const char* folder, const char* name, char* out, size_t cap) {
  if (cap == 0) return false;
  size_t len = std::strlen(folder);
  bool needs_sep = len > 0 && !is_sep(folder[len - 1]) && !(len == 2 && folder[1] == ':');
  int n = std::snprintf(out, cap, "%s%s%s", folder, needs_sep ? "\\" : "", name);
  if (n < 0 || static_cast<size_t>(n) >= cap) {
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace dos
