#include "dos/file_space.h"

#include <errno.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/path.h"

namespace dos {

int reserve_space(File* file, uint64_t size) {
  if (int fault = injected_fault("reserve_space")) return fault;
  if (size == 0) return kOk;
  // The room is checked, not taken: taking it would zero every page of a
  // file held in memory (tmpfs), and on a disk it would leave the file's
  // blocks reserved but unwritten, to be converted again when the file is
  // flushed before it is put in place (dos/durable.h).
  struct statfs fs;
  if (::fstatfs(file->fd, &fs) != 0) return kOk;
  // A tmpfs mounted without a size limit tells no blocks at all.
  if (fs.f_blocks == 0) return kOk;
  const uint64_t unit =
      fs.f_frsize != 0 ? static_cast<uint64_t>(fs.f_frsize) : static_cast<uint64_t>(fs.f_bsize);
  const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * unit;
  return size <= free_bytes ? kOk : kDiskFull;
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
