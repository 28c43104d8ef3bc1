/*
 * Compares device and inode numbers after resolving both paths and following symlinks; a path that
 * fails to resolve or stat makes the answer false.
 */
#include "dos/same_file.h"

#include <sys/stat.h>

#include "dos/errors.h"
#include "dos/path.h"

namespace dos {

bool same_file(const char* dos_a, const char* dos_b) {
  static ResolvedPath a, b;
  if (resolve_path(dos_a, Want::kExisting, &a) != kOk) return false;
  if (resolve_path(dos_b, Want::kExisting, &b) != kOk) return false;
  struct stat sa, sb;
  if (::stat(a.host, &sa) != 0 || ::stat(b.host, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace dos
