#include "dos/durable.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/path.h"

namespace dos {

namespace {

// True when the folder part of a canonical DOS path ends in ".$$$", as it
// does for C:\MAILOUT\BAGHAUL.$$$\B0000001.ZIP.
bool in_scratch_folder(const char* canonical) {
  const char* last = std::strrchr(canonical, '\\');
  if (last == nullptr) return false;
  static constexpr char kMark[] = ".$$$";
  const size_t mark = sizeof kMark - 1;
  const size_t folder = static_cast<size_t>(last - canonical);
  return folder >= mark && std::memcmp(last - mark, kMark, mark) == 0;
}

}  // namespace

int flush_file(File* file) {
  if (int fault = injected_fault("flush_file")) return fault;
  while (::fdatasync(file->fd) != 0) {
    if (errno == EINTR) continue;
    // A file system that keeps nothing to flush (some special ones) says so.
    if (errno == EINVAL || errno == EROFS) return kOk;
    if (errno == ENOSPC || errno == EDQUOT) return kDiskFull;
    if (errno == EBADF) return kInvalidHandle;
    return kWriteFault;
  }
  return kOk;
}

bool replacement_needs_flush(const char* target) {
  static ResolvedPath r;
  if (resolve_path(target, Want::kParent, &r) != kOk) return false;
  return !in_scratch_folder(r.dos);
}

}  // namespace dos
