#include "dos/path.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "dos/errors.h"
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
};

bool match_entry(void* ctx, const char* name, HostType) {
  auto* m = static_cast<EntryMatch*>(ctx);
  size_t len = std::strlen(name);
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
// again); otherwise *mode is 0.
bool lookup_host_entry(const char* host_dir, const char* name, char* out, size_t cap,
                       mode_t* mode) {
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
    if (!S_ISLNK(st.st_mode)) *mode = st.st_mode;
    return true;
  }
  EntryMatch m{want, out, cap, false};
  // A folder that cannot be read holds no entry of the name.
  (void)scan_host_dir(host_dir, match_entry, &m);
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

// Follows the components down from the drive's host folder (already in
// out->host), taking each entry's host name; sets exists and is_dir. A
// missing last component is named in upper case when `want` allows it.
int walk_host(const Components& comps, Want want, ResolvedPath* out) {
  out->exists = true;
  out->is_dir = true;
  for (int i = 0; i < comps.count; ++i) {
    bool last = i == comps.count - 1;
    char host_name[13];
    mode_t mode;
    if (!lookup_host_entry(out->host, comps.name[i], host_name, sizeof host_name, &mode)) {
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
    if (last) out->is_dir = is_dir;
  }
  return kOk;
}

}  // namespace

int resolve_path(const char* dos_path, Want want, ResolvedPath* out) {
  char drive;
  const char* rest;
  int rc = take_drive(dos_path, &drive, &rest);
  if (rc != kOk) return rc;
  if (drive_host_dir(drive, out->host, sizeof out->host) != kOk) return kDriveNotReady;
  out->drive = drive;
  // Static: resolution is at the bottom of every file call, and the
  // components take most of a kilobyte.
  static Components comps;
  rc = take_components(drive, rest, want, &comps);
  if (rc != kOk) return rc;
  rc = write_canonical(drive, comps, out->dos, sizeof out->dos);
  if (rc != kOk) return rc;
  out->is_root = comps.count == 0;
  return walk_host(comps, want, out);
}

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
