#include "dos/file_space.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/path.h"

namespace dos {

namespace {

// Files shorter than this are not given their space ahead of the writes on
// a disk either: the free room is checked instead, as on tmpfs. Taking the
// blocks at once costs more than it saves for a mail message: the file
// system must allocate them now rather than when the data is written back,
// and a message taken out only to be read and erased again would never
// have needed blocks at all (on this machine's disk, with the blocks given
// back at once, a message taken out and erased costs three times as much).
constexpr uint64_t kReservedFrom = 64 * 1024;

}  // namespace

int reserve_space(File* file, uint64_t size) {
  if (int fault = injected_fault("reserve_space")) return fault;
  if (size == 0) return kOk;
  // A file that lies in memory (tmpfs) is not given its space: that would
  // zero every page of it, only for the writes to fill them again.
  struct statfs fs;
  const bool known = ::fstatfs(file->fd, &fs) == 0;
  if (known && (fs.f_type == TMPFS_MAGIC || size < kReservedFrom)) {
    // The free room is checked instead, so a file that cannot fit still
    // fails before anything is written. A tmpfs mounted without a size
    // limit tells no blocks at all.
    if (fs.f_blocks == 0) return kOk;
    const uint64_t unit =
        fs.f_frsize != 0 ? static_cast<uint64_t>(fs.f_frsize) : static_cast<uint64_t>(fs.f_bsize);
    const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * unit;
    return size <= free_bytes ? kOk : kDiskFull;
  }
  for (;;) {
    if (::fallocate(file->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return kOk;
    if (errno == EINTR) continue;
    // A file system without the call is no failure: the space is taken as
    // the data is written.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return kOk;
    return error_from_errno(errno);
  }
}

int free_space(const char* dos_folder, uint64_t* bytes) {
  if (int fault = injected_fault("free_space")) return fault;
  static ResolvedPath r;
  int rc = resolve_dir(dos_folder, &r);
  if (rc != kOk) return rc;
  struct statvfs st;
  if (::statvfs(r.host, &st) != 0) return error_from_errno(errno);
  // A file system that tells no blocks at all (a tmpfs without a size
  // limit) has no limit of its own.
  *bytes = st.f_blocks == 0 ? UINT64_MAX : static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return kOk;
}

}  // namespace dos
