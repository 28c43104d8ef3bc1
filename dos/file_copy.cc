#include "dos/file_copy.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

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

// Copies `size` bytes of `from` at `offset` to `to`'s position, in the
// kernel where it can.
int copy_bytes(File* from, uint64_t offset, uint64_t size, File* to) {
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
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      return copy_through_buffer(from, static_cast<uint64_t>(in_offset), size, to);
    }
    return error_from_errno(errno);
  }
  return kOk;
}

// Where the first hole at or after `offset` starts; the file's end when it
// has none there (or the host cannot tell: then it is all data).
uint64_t hole_from(int fd, uint64_t offset) {
  const off_t hole = ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
  return hole < 0 ? UINT64_MAX : static_cast<uint64_t>(hole);
}

// Where the first data at or after `offset` starts; UINT64_MAX when only a
// hole follows.
uint64_t data_from(int fd, uint64_t offset) {
  const off_t data = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return static_cast<uint64_t>(data);
  return errno == ENXIO ? UINT64_MAX : offset;
}

// The stretch [offset, end) of a source that has holes in it: its data
// copied, its holes passed over in `to` (which leaves holes there too), and
// `to` as long as its position at the end, in case the stretch ends in one.
int copy_sparse(File* from, uint64_t offset, uint64_t end, File* to) {
  struct stat st;
  if (::fstat(from->fd, &st) != 0) return error_from_errno(errno);
  if (end > static_cast<uint64_t>(st.st_size)) return kReadFault;
  for (uint64_t at = offset; at < end;) {
    const uint64_t data = std::min(data_from(from->fd, at), end);
    if (data > at) {
      if (::lseek(to->fd, static_cast<off_t>(data - at), SEEK_CUR) < 0)
        return error_from_errno(errno);
      at = data;
      continue;
    }
    const uint64_t hole = std::min(std::max(hole_from(from->fd, at), at + 1), end);
    const int rc = copy_bytes(from, at, hole - at, to);
    if (rc != kOk) return rc;
    at = hole;
  }
  const off_t position = ::lseek(to->fd, 0, SEEK_CUR);
  if (position < 0 || ::fstat(to->fd, &st) != 0) return error_from_errno(errno);
  if (st.st_size < position && ::ftruncate(to->fd, position) != 0) return error_from_errno(errno);
  return kOk;
}

}  // namespace

int copy_range(File* from, uint64_t offset, uint64_t size, File* to) {
  if (int fault = injected_fault("copy_range")) return fault;
  // A file with a hole in the stretch (a sparse bag's stub) keeps it as a
  // hole: copied out, gigabytes of zeros would take their room and time on
  // every rewrite. One look finds most stretches whole.
  // Looking for holes moves `from`'s position, which is put back after.
  const off_t position = ::lseek(from->fd, 0, SEEK_CUR);
  const int rc = size == 0 || hole_from(from->fd, offset) >= offset + size
                     ? copy_bytes(from, offset, size, to)
                     : copy_sparse(from, offset, offset + size, to);
  if (position >= 0 && ::lseek(from->fd, position, SEEK_SET) < 0 && rc == kOk) {
    return error_from_errno(errno);
  }
  return rc;
}

}  // namespace dos
