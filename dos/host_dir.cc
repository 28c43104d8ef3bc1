/*
 * Walks a folder with raw getdents64 calls and passes each name to a callback, with no stat. Scans
 * share one static buffer, so a nested one would overwrite records still being walked. Failing to
 * open the folder is the sole failure returned as an error.
 */
#include "dos/host_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/errors.h"

namespace dos {

namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

alignas(8) char g_dirent_buf[16384];

HostType type_of(unsigned char d_type) {
  switch (d_type) {
    case DT_REG:
      return HostType::kFile;
    case DT_DIR:
      return HostType::kDir;
    // A link's record does not tell its target's type, so the callback has to settle it.
    case DT_LNK:
    case DT_UNKNOWN:
      return HostType::kUnknown;
    default:
      return HostType::kOther;
  }
}

}  // namespace

int scan_host_dir(const char* host_dir, bool (*fn)(void* ctx, const char* name, HostType type),
                  void* ctx, bool* whole) {
  if (whole != nullptr) *whole = false;
  int fd = ::open(host_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return folder_error_from_errno(errno);
  bool go_on = true;
  while (go_on) {
    long n = ::syscall(SYS_getdents64, fd, g_dirent_buf, sizeof g_dirent_buf);
    // Set only by a read that finds the end, so a callback that stops on the last name leaves it
    // false.
    if (n == 0 && whole != nullptr) *whole = true;
    if (n <= 0) break;
    for (long off = 0; off < n && go_on;) {
      auto* d = reinterpret_cast<LinuxDirent64*>(g_dirent_buf + off);
      off += d->d_reclen;
      if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
      go_on = fn(ctx, d->d_name, type_of(d->d_type));
    }
  }
  ::close(fd);
  return kOk;
}

}  // namespace dos
