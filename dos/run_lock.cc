#include "dos/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/path.h"
#include "dos/process.h"

namespace dos {

namespace {

// A path replaced again and again while the lock is taken is given up on
// after this many tries: something is at work on it that is no run of ours.
constexpr int kLockTries = 8;

// Locks the open handle without waiting; kOk or the DOS error.
int lock_handle(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? kLockViolation : error_from_errno(errno);
  }
  return kOk;
}

// Whether the host path names the entry open at fd; a link in its last
// component is followed when `follow` is set.
bool still_named(const char* host, int fd, bool follow) {
  struct stat named, held;
  if ((follow ? ::stat(host, &named) : ::lstat(host, &named)) != 0) return false;
  return ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// One try at a file lock: kOk with the handle in *fd, kRetry when the path
// no longer names the file locked, or the DOS error.
constexpr int kRetry = -1;

int try_file_lock(const char* dos_path, int* fd_out) {
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kParent, &r);
  if (rc != kOk) return rc;
  if (r.is_dir) return kAccessDenied;
  // No O_CLOEXEC: the programs the run starts keep the lock while they
  // live, so that an archiver left working by a killed run still counts as
  // that run. O_NONBLOCK keeps a named pipe under that name from holding
  // the open up, O_NOFOLLOW a link from having the lock file made or
  // opened where it points: only an ordinary file will do.
  int fd = ::open(r.host, O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) return errno == ENXIO || errno == ELOOP ? kAccessDenied : error_from_errno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  rc = lock_handle(fd);
  if (rc == kOk && !still_named(r.host, fd, false)) rc = kRetry;
  if (rc != kOk) {
    ::close(fd);
    return rc;
  }
  *fd_out = fd;
  return kOk;
}

int try_folder_lock(const char* dos_path, int* fd_out) {
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kExisting, &r);
  if (rc == kFileNotFound) return kPathNotFound;
  if (rc != kOk) return rc;
  if (!r.is_dir) return kPathNotFound;
  // Not O_CLOEXEC, as for the lock file.
  int fd = ::open(r.host, O_RDONLY | O_DIRECTORY | O_NOCTTY);
  if (fd < 0) return folder_error_from_errno(errno);
  rc = lock_handle(fd);
  // A folder link is followed: two names for one folder are one lock.
  if (rc == kOk && !still_named(r.host, fd, true)) rc = kRetry;
  if (rc != kOk) {
    ::close(fd);
    return rc;
  }
  *fd_out = fd;
  return kOk;
}

// Takes a lock by `try_lock`, again while the path is found replaced, and
// keeps the handle for the rest of the process: that is the lock.
int take_lock(const char* dos_path, int (*try_lock)(const char*, int*)) {
  for (int i = 0; i < kLockTries; ++i) {
    int fd = -1;
    int rc = try_lock(dos_path, &fd);
    if (rc == kRetry) continue;
    if (rc == kOk) keep_for_programs(fd);
    return rc;
  }
  return kAccessDenied;
}

}  // namespace

int take_run_lock(const char* dos_path) {
  if (int fault = injected_fault("take_run_lock")) return fault;
  return take_lock(dos_path, try_file_lock);
}

int take_folder_lock(const char* dos_path) {
  if (int fault = injected_fault("take_folder_lock")) return fault;
  return take_lock(dos_path, try_folder_lock);
}

}  // namespace dos
