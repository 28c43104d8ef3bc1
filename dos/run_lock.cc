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

int take_run_lock(const char* dos_path) {
  if (int fault = injected_fault("take_run_lock")) return fault;
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kParent, &r);
  if (rc != kOk) return rc;
  if (r.is_dir) return kAccessDenied;
  // No O_CLOEXEC: the programs the run starts keep the lock while they
  // live, so that an archiver left working by a killed run still counts as
  // that run. O_NONBLOCK keeps a named pipe under that name from holding
  // the open up; only an ordinary file will do.
  int fd = ::open(r.host, O_RDWR | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return errno == ENXIO ? kAccessDenied : error_from_errno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno == EWOULDBLOCK ? kLockViolation : error_from_errno(errno);
    ::close(fd);
    return error;
  }
  // The handle stays open for the rest of the process: that is the lock.
  keep_for_programs(fd);
  return kOk;
}

}  // namespace dos
