#include "dos/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/file_identity.h"
#include "dos/fresh_start.h"
#include "dos/names.h"
#include "dos/path.h"
#include "dos/process.h"

namespace dos {

namespace {

char g_drive = 'C';

// The machine as this process knows it, in one place: a fresh process takes
// in the page or two it starts on, not one for each piece.
struct State {
  bool ready = false;
  // What this process holds is what the state file holds: it read the file
  // or wrote it last, and no program has run since.
  bool synced = false;
  // The drives whose bit is set have a current directory other than the
  // root, in dirs ("\A\B"); the others are at their roots. The bits, and not
  // a "\" written into all 26 places, say so, so that a process that stays
  // at the roots never touches the directories' pages.
  uint32_t dirs_set = 0;
  char root[kHostPathMax] = {};
  // The root of the machine the folders resolution knows were found on.
  char known_root[kHostPathMax] = {};
  char dirs[26][kDosPathMax] = {};
};
State g;

constexpr const char* kStateName = "CURDIR.DAT";

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int index_of(char letter) {
  return upper_char(letter) - 'A';
}

void reset_state() {
  g_drive = 'C';
  g.dirs_set = 0;
}

// Makes `dir` ("\" or "\A\B", shorter than kDosPathMax) the current
// directory of the drive with index i.
void set_dir(int i, const char* dir) {
  if (std::strcmp(dir, "\\") == 0) {
    g.dirs_set &= ~(uint32_t{1} << i);
    return;
  }
  std::strcpy(g.dirs[i], dir);
  g.dirs_set |= uint32_t{1} << i;
}

void state_path(char* out, size_t cap) {
  std::snprintf(out, cap, "%s/%s", g.root, kStateName);
}

void parse_state_line(char* line) {
  size_t len = std::strlen(line);
  while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == ' ')) line[--len] = '\0';
  if (std::strncmp(line, "drive ", 6) == 0 && is_letter(line[6]) && line[7] == '\0') {
    g_drive = upper_char(line[6]);
  } else if (std::strncmp(line, "dir ", 4) == 0 && is_letter(line[4]) && line[5] == ' ' &&
             line[6] == '\\' && len - 6 < kDosPathMax) {
    set_dir(index_of(line[4]), line + 6);
  }
}

// The state file's text as last read, with the file's identity then: a
// process that reads the state again and again (after every line it hands
// on, and at the start of every line it serves) takes it from here while
// one stat finds the file unchanged. Kept across fresh starts
// (dos/fresh_start.h), since using it gives what reading the file gives.
struct KeptStateFile {
  FileIdentity file;
  char text[8192];
  ssize_t len = 0;
};
KeptStateFile g_kept_state;

// The state file's text into g_kept_state.text (its length in len, 0 when
// there is none): the kept text while the file is unchanged, else read.
void read_state_file(const char* path) {
  KeptStateFile& kept = g_kept_state;
  struct stat st;
  if (::stat(path, &st) != 0) {
    kept.file = FileIdentity();
    kept.len = 0;
    return;
  }
  if (same_identity(kept.file, st)) return;
  kept.file = FileIdentity();
  kept.len = 0;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened;
  const FileIdentity identity =
      ::fstat(fd, &opened) == 0 ? settled_identity(opened) : FileIdentity();
  const ssize_t n = ::read(fd, kept.text, sizeof kept.text - 1);
  ::close(fd);
  if (n < 0) return;
  kept.len = n;
  kept.file = identity;
}

void load_state() {
  reset_state();
  g.synced = true;
  char path[kHostPathMax + 16];
  state_path(path, sizeof path);
  read_state_file(path);
  if (g_kept_state.len <= 0) return;
  static char buf[sizeof g_kept_state.text];
  std::memcpy(buf, g_kept_state.text, static_cast<size_t>(g_kept_state.len));
  buf[g_kept_state.len] = '\0';
  char* line = buf;
  while (line != nullptr && *line != '\0') {
    char* nl = std::strchr(line, '\n');
    if (nl != nullptr) *nl = '\0';
    parse_state_line(line);
    line = nl != nullptr ? nl + 1 : nullptr;
  }
}

int save_state() {
  static char buf[8192];
  size_t len = static_cast<size_t>(std::snprintf(buf, sizeof buf, "drive %c\n", g_drive));
  for (int i = 0; i < 26; ++i) {
    if ((g.dirs_set & (uint32_t{1} << i)) == 0) continue;
    len += static_cast<size_t>(
        std::snprintf(buf + len, sizeof buf - len, "dir %c %s\n", 'A' + i, g.dirs[i]));
  }
  char path[kHostPathMax + 16], tmp[kHostPathMax + 32];
  state_path(path, sizeof path);
  std::snprintf(tmp, sizeof tmp, "%s.%d", path, static_cast<int>(::getpid()));
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return error_from_errno(errno);
  bool ok = ::write(fd, buf, len) == static_cast<ssize_t>(len);
  // On the disk before the rename, as every file put in place is
  // (dos/durable.h): a power cut must not leave an empty state, which
  // would make C: current again and have the next run route another drive.
  // (A file system that keeps nothing to flush says EINVAL.)
  ok = ok && (::fdatasync(fd) == 0 || errno == EINVAL);
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp, path) != 0) {
    ::unlink(tmp);
    g.synced = false;  // the file still says what it said before
    return kWriteFault;
  }
  g.synced = true;
  return kOk;
}

// Makes a relative DOSROOT absolute, here and in the environment: the
// programs the layer starts run in the current DOS directory, where a
// relative DOSROOT (and every host path built on it) would name another
// folder.
bool make_root_absolute() {
  if (g.root[0] == '/') return true;
  char cwd[kHostPathMax];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
  char joined[kHostPathMax];
  int n = std::strcmp(g.root, ".") == 0
              ? std::snprintf(joined, sizeof joined, "%s", cwd)
              : std::snprintf(joined, sizeof joined, "%s/%s", cwd, g.root);
  if (n < 0 || static_cast<size_t>(n) >= sizeof g.root - 65) return false;
  std::memcpy(g.root, joined, static_cast<size_t>(n) + 1);
  return ::setenv("DOSROOT", g.root, 1) == 0;
}

// DOSROOT into g.root, made absolute; false when it names no folder.
bool find_root() {
  int len = get_env("DOSROOT", g.root, sizeof g.root - 64);
  if (len <= 0 || static_cast<size_t>(len) >= sizeof g.root - 65) return false;
  while (len > 1 && g.root[len - 1] == '/') g.root[--len] = '\0';
  struct stat st;
  if (::stat(g.root, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return make_root_absolute();
}

}  // namespace

bool machine_init() {
  // The folders resolution knows hold for the machine they were found on:
  // an archiver started in the interpreter's process goes on with them, a
  // machine elsewhere starts afresh.
  g.ready = false;
  if (!find_root()) {
    forget_all_folders();
    g.known_root[0] = '\0';
    return false;
  }
  if (std::strcmp(g.known_root, g.root) != 0) {
    // Before the first machine nothing can be known (resolution needs one).
    if (g.known_root[0] != '\0') forget_all_folders();
    std::strcpy(g.known_root, g.root);
  }
  g.ready = true;
  load_state();
  return true;
}

void require_machine(const char* program) {
  if (machine_init()) return;
  char msg[kHostPathMax + 128];
  char value[8];
  if (get_env("DOSROOT", value, sizeof value) <= 0)
    std::snprintf(msg, sizeof msg, "%s: DOSROOT is not set", program);
  else
    std::snprintf(msg, sizeof msg, "%s: DOSROOT does not name a folder", program);
  con_error(msg);
  ::_exit(1);
}

const char* machine_root() {
  return g.root;
}

int drive_host_dir(char letter, char* out, size_t cap, bool* writable) {
  if (!g.ready || !is_letter(letter)) return kDriveNotReady;
  int n = std::snprintf(out, cap, "%s/%c", g.root, upper_char(letter));
  if (n < 0 || static_cast<size_t>(n) >= cap) return kDriveNotReady;
  struct stat st;
  if (::stat(out, &st) != 0 || !S_ISDIR(st.st_mode)) return kDriveNotReady;
  if (writable != nullptr) *writable = (st.st_mode & S_IWUSR) != 0;
  return kOk;
}

bool drive_ready(char letter) {
  char dir[kHostPathMax];
  return drive_host_dir(letter, dir, sizeof dir) == kOk;
}

char current_drive() {
  return g_drive;
}

int set_current_drive(char letter) {
  if (!is_letter(letter) || !drive_ready(letter)) return kInvalidDrive;
  g_drive = upper_char(letter);
  return save_state();
}

const char* current_dir(char drive) {
  if (drive == 0) drive = g_drive;
  if (!is_letter(drive)) return "\\";
  const int i = index_of(drive);
  return (g.dirs_set & (uint32_t{1} << i)) != 0 ? g.dirs[i] : "\\";
}

int change_dir(const char* dos_path) {
  ResolvedPath r;
  int rc = resolve_dir(dos_path, &r);
  if (rc != kOk) return rc;
  // r.dos is "D:\..." : keep the part after the drive.
  set_dir(index_of(r.drive), r.dos + 2);
  return save_state();
}

namespace {

// The machine as a process that has just started knows it: not at all, until
// machine_init reads it.
void forget_own_machine() {
  g.ready = false;
  g.synced = false;
  g.known_root[0] = '\0';
  reset_state();
}
const FreshStart g_forget_machine(forget_own_machine);

}  // namespace

void forget_machine() {
  forget_own_machine();
  forget_all_folders();
}

void reload_machine_state() {
  // Another program has run: it may have changed any folder.
  suspect_all_folders();
  if (g.ready) load_state();
}

void reload_after_program_here() {
  suspect_all_folders();
  if (g.ready && !g.synced) load_state();
}

}  // namespace dos
