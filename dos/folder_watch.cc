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
#include <cstdio>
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

// The way followed so far (a path without links) and what is still to
// follow, as watch_the_way walks a path.
struct Way {
  char reached[kHostPathMax];
  char rest[kHostPathMax];
  int links;
};

// Makes what the link at `entry` leads to, followed by `after` (the rest
// beyond the link, a part of way->rest), what is still to follow; from the
// root when the link's target is absolute. False when the link cannot be
// read, the way holds too many links or grows too long.
bool follow_link(const char* entry, const char* after, Way* way) {
  static char target[kHostPathMax];
  const ssize_t n = ::readlink(entry, target, sizeof target - 1);
  if (n <= 0 || ++way->links > kMostLinks) return false;
  const size_t tail = std::strlen(after);
  if (static_cast<size_t>(n) + tail >= sizeof way->rest) return false;
  if (target[0] == '/') std::strcpy(way->reached, "/");
  std::memmove(way->rest + n, after, tail + 1);
  std::memcpy(way->rest, target, static_cast<size_t>(n));
  return true;
}

// Follows `host_dir` from the root one component at a time, as the kernel
// does, watching each folder on the way for the entry that leads on before
// looking at that entry (so that a change after the look is noticed), and
// at the end the folder itself. A component missing or not a folder ends
// the way there: the folder's lookups find nothing until that entry
// changes, which its folder's watch reports.
bool watch_the_way(WatchedFolder* place, const char* host_dir) {
  static Way way;
  static char entry[kHostPathMax + NAME_MAX + 2];
  if (host_dir[0] != '/' || std::strlen(host_dir) >= sizeof way.rest) return false;
  std::strcpy(way.reached, "/");
  std::strcpy(way.rest, host_dir);
  way.links = 0;
  for (;;) {
    const char* name = way.rest;
    while (*name == '/') ++name;
    if (*name == '\0') return depend_on(place, way.reached, 0);
    const size_t len = std::strcspn(name, "/");
    const char* after = name + len;
    if (len <= 2 && std::strncmp(name, "..", len) == 0) {  // "." or ".."
      if (len == 2) go_up(way.reached);
    } else {
      if (len > NAME_MAX || !depend_on(place, way.reached, entry_hash(name, len))) return false;
      const size_t at = std::strlen(way.reached);
      const bool root = at == 1;
      std::snprintf(entry, sizeof entry, "%s%s%.*s", way.reached, root ? "" : "/",
                    static_cast<int>(len), name);
      struct stat st;
      if (::lstat(entry, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
      if (S_ISLNK(st.st_mode)) {
        if (!follow_link(entry, after, &way)) return false;
        continue;
      }
      if (!S_ISDIR(st.st_mode)) return true;
      if (std::strlen(entry) >= sizeof way.reached) return false;
      std::strcpy(way.reached, entry);
    }
    std::memmove(way.rest, after, std::strlen(after) + 1);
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
