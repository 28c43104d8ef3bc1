#include "dos/file_space.h"

#include <errno.h>
#include <fcntl.h>

#include "dos/errors.h"
#include "dos/fault_seam.h"

namespace dos {

int reserve_space(File* file, uint64_t size) {
  if (int fault = injected_fault("reserve_space")) return fault;
  if (size == 0) return kOk;
  for (;;) {
    if (::fallocate(file->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return kOk;
    if (errno == EINTR) continue;
    // A file system without the call is no failure: the space is taken as
    // the data is written.
    if (errno == EOPNOTSUPP || errno == ENOSYS) return kOk;
    return error_from_errno(errno);
  }
}

}  // namespace dos
