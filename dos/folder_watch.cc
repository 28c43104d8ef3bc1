#include "dos/folder_watch.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dos/path.h"

namespace dos {

namespace {

// File systems whose every change passes through this machine's kernel.
// An overlay counts: changing its layers beneath it while it is mounted is
// not something the kernel supports at all.
constexpr long kLocalFileSystems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // XFS
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0xF2F52010,  // F2FS
    0x794C7630,  // overlay
};

// What a folder on the way, or the watched folder itself, reports: entries
// made, removed or renamed in it, and the folder itself removed or renamed.
// Not changes of mode, owner or times, which the kernel can report only by
// marking every entry of the folder that it holds in memory, at each
// arming: in a busy folder such as /tmp that took 70 ms.
constexpr uint32_t kNotices =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// One thing a watched folder depends on: the notices of the kernel's watch
// `wd` on one folder, either all of them (the watched folder itself) or
// those about the folder itself and the one entry that leads on, told by
// the hash of its name (a hash that two names share makes a change of the
// other name count too, which is only a lookup made again).
struct Dependence {
  int wd;
  uint64_t entry;  // 0: every notice of wd
};

// A link may lead through at most this many links, as the kernel has it.
constexpr int kMostLinks = 40;
constexpr int kMostDependences = 64;
constexpr int kWatchedFolders = 16;

struct WatchedFolder {
  unsigned serial;  // 0: a free place
  bool unchanged;
  int count;
  Dependence on[kMostDependences];
};

int g_notices = -1;  // the kernel's change notices
int g_mounts = -1;   // this process's mount table, which tells of mounts by poll
WatchedFolder g_watched[kWatchedFolders];
unsigned g_serial = 0;
unsigned g_next_place = 0;

uint64_t entry_hash(const char* name, size_t len) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 1099511628211ull;
  return h | 1;  // never 0, which stands for every notice
}

bool local_file_system(const char* folder) {
  struct statfs fs;
  if (::statfs(folder, &fs) != 0) return false;
  for (long type : kLocalFileSystems)
    if (static_cast<long>(fs.f_type) == type) return true;
  return false;
}

// Watches `folder` for the notices of `entry` (0 for all) into `place`.
bool depend_on(WatchedFolder* place, const char* folder, uint64_t entry) {
  if (place->count == kMostDependences || !local_file_system(folder)) return false;
  const int wd = ::inotify_add_watch(g_notices, folder, kNotices);
  if (wd < 0) return false;
  place->on[place->count++] = Dependence{wd, entry};
  return true;
}

// Drops the last component of an absolute path without links ("/" stays).
void go_up(char* path) {
  char* slash = std::strrchr(path, '/');
  if (slash == path) {
    path[1] = '\0';
  } else if (slash != nullptr) {
    *slash = '\0';
  }
}

// Follows `host_dir` from the root one component at a time, as the kernel
// does, watching each folder on the way for the entry that leads on before
// looking at that entry (so that a change after the look is noticed), and
// at the end the folder itself. A component missing or not a folder ends
// the way there: the folder's lookups find nothing until that entry
// changes, which its folder's watch reports.
bool watch_the_way(WatchedFolder* place, const char* host_dir) {
  static char reached[kHostPathMax];  // the way so far, without links
  static char rest[kHostPathMax];     // what is still to follow
  static char link[kHostPathMax];
  static char entry[kHostPathMax + NAME_MAX + 2];
  if (host_dir[0] != '/' || std::strlen(host_dir) >= sizeof rest) return false;
  std::strcpy(reached, "/");
  std::strcpy(rest, host_dir);
  int links = 0;
  for (;;) {
    char* name = rest;
    while (*name == '/') ++name;
    if (*name == '\0') return depend_on(place, reached, 0);
    size_t len = std::strcspn(name, "/");
    if ((len == 1 && name[0] == '.') || (len == 2 && name[0] == '.' && name[1] == '.')) {
      if (len == 2) go_up(reached);
      std::memmove(rest, name + len, std::strlen(name + len) + 1);
      continue;
    }
    if (len > NAME_MAX || !depend_on(place, reached, entry_hash(name, len))) return false;
    const size_t at = std::strlen(reached);
    std::memcpy(entry, reached, at);
    size_t end = at;
    if (reached[at - 1] != '/') entry[end++] = '/';
    std::memcpy(entry + end, name, len);
    entry[end + len] = '\0';
    struct stat st;
    if (::lstat(entry, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    const char* after = name + len;
    if (S_ISLNK(st.st_mode)) {
      const ssize_t n = ::readlink(entry, link, sizeof link - 1);
      if (n <= 0 || ++links > kMostLinks) return false;
      link[n] = '\0';
      if (static_cast<size_t>(n) + 1 + std::strlen(after) >= sizeof rest) return false;
      if (link[0] == '/') std::strcpy(reached, "/");
      std::memmove(rest + n, after, std::strlen(after) + 1);
      std::memcpy(rest, link, static_cast<size_t>(n));
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return true;
    if (std::strlen(entry) >= sizeof reached) return false;
    std::strcpy(reached, entry);
    std::memmove(rest, after, std::strlen(after) + 1);
  }
}

void note_everything_changed() {
  for (WatchedFolder& place : g_watched) place.unchanged = false;
}

// A notice of the kernel's watch `wd`, about `name` (nullptr: about the
// watched folder itself, or the watch's end).
void note_notice(int wd, const char* name) {
  const uint64_t entry = name != nullptr ? entry_hash(name, std::strlen(name)) : 0;
  for (WatchedFolder& place : g_watched) {
    for (int i = 0; i < place.count && place.unchanged; ++i) {
      const Dependence& d = place.on[i];
      if (d.wd == wd && (d.entry == 0 || name == nullptr || d.entry == entry))
        place.unchanged = false;
    }
  }
}

void read_notices() {
  alignas(struct inotify_event) static char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(g_notices, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;  // all taken in
    if (got <= 0) {
      note_everything_changed();  // notices that cannot be read may be of any folder
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* notice = reinterpret_cast<const struct inotify_event*>(buffer + at);
      if ((notice->mask & IN_Q_OVERFLOW) != 0) {
        note_everything_changed();  // notices were lost: any folder may have changed
      } else {
        note_notice(notice->wd, notice->len > 0 ? notice->name : nullptr);
      }
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + notice->len);
    }
  }
}

// A place no watch holds, else the next in turn (whose watch then matches
// nothing any more, so that its holder arms it again).
int free_place() {
  for (int i = 0; i < kWatchedFolders; ++i)
    if (g_watched[i].serial == 0) return i;
  return static_cast<int>(g_next_place++ % kWatchedFolders);
}

int high_handle(int fd, int lowest_handle) {
  if (fd < 0 || fd >= lowest_handle) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, lowest_handle);
  ::close(fd);
  return moved;
}

}  // namespace

bool start_folder_watches(int lowest_handle) {
  if (g_notices >= 0) return true;
  const int notices = high_handle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC), lowest_handle);
  const int mounts = high_handle(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC), lowest_handle);
  if (notices < 0 || mounts < 0) {
    if (notices >= 0) ::close(notices);
    if (mounts >= 0) ::close(mounts);
    return false;
  }
  g_notices = notices;
  g_mounts = mounts;
  return true;
}

bool watch_folder(const char* host_dir, FolderWatch* watch) {
  int slot = watch->slot;
  watch->slot = -1;
  if (g_notices < 0) return false;
  // Notices queued before the arming are of changes the folder's reading
  // will see: taken in now, they count only for the watches they concern.
  catch_up_with_changes();
  if (slot < 0 || slot >= kWatchedFolders) slot = free_place();
  WatchedFolder& place = g_watched[slot];
  place.serial = ++g_serial;
  place.unchanged = true;
  place.count = 0;
  if (!watch_the_way(&place, host_dir)) {
    place.serial = 0;
    place.count = 0;
    return false;
  }
  watch->slot = slot;
  watch->serial = place.serial;
  return true;
}

void catch_up_with_changes() {
  if (g_notices < 0) return;
  struct pollfd what[2] = {{g_notices, POLLIN, 0}, {g_mounts, POLLPRI, 0}};
  int ready;
  while ((ready = ::poll(what, 2, 0)) < 0 && errno == EINTR) {
  }
  if (ready == 0) return;
  if (ready < 0) {
    note_everything_changed();  // nothing can be told, so nothing is trusted
    return;
  }
  // The mount table tells of a mount or an unmount by POLLPRI (and POLLERR).
  if ((what[1].revents & (POLLPRI | POLLERR)) != 0) note_everything_changed();
  if ((what[0].revents & POLLIN) != 0) read_notices();
}

bool folder_unchanged(const FolderWatch& watch) {
  if (watch.slot < 0 || watch.slot >= kWatchedFolders) return false;
  const WatchedFolder& place = g_watched[watch.slot];
  return place.serial != 0 && place.serial == watch.serial && place.unchanged;
}

}  // namespace dos
