/*
 * Copies a stretch between open files with copy_file_range, falling back to a read and write loop
 * when the kernel declines. The offset and remaining size carry over, so the fallback continues
 * after the bytes already copied.
 */
#include "dos/file_copy.h"

#include <errno.h>
#include <unistd.h>

#include "dos/errors.h"
#include "dos/fault_seam.h"

namespace dos {

namespace {

// The plain way, through a buffer, for hosts and file pairs the kernel
// cannot copy between.
int copy_through_buffer(File* from, uint64_t offset, uint64_t size, File* to) {
  static char buffer[1 << 16];
  while (size > 0) {
    const size_t n = size < sizeof buffer ? static_cast<size_t>(size) : sizeof buffer;
    // These two calls count as file operations of their own in the fault seam.
    int rc = file_read_at(from, offset, buffer, n);
    if (rc != kOk) return rc;
    if ((rc = file_write(to, buffer, n)) != kOk) return rc;
    offset += n;
    size -= n;
  }
  return kOk;
}

}  // namespace

int copy_range(File* from, uint64_t offset, uint64_t size, File* to) {
  if (int fault = injected_fault("copy_range")) return fault;
  off_t in_offset = static_cast<off_t>(offset);
  while (size > 0) {
    const ssize_t n =
        ::copy_file_range(from->fd, &in_offset, to->fd, nullptr, static_cast<size_t>(size), 0);
    if (n > 0) {
      size -= static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) return kReadFault;  // `from` ended before the stretch did
    if (errno == EINTR) continue;
    // The kernel also gives EBADF for a target opened for appending; a truly bad handle still
    // comes back as 6 from the fallback.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      return copy_through_buffer(from, static_cast<uint64_t>(in_offset), size, to);
    }
    return error_from_errno(errno);
  }
  return kOk;
}

}  // namespace dos
