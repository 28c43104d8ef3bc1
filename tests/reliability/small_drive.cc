#include "small_drive.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host_files.h"

namespace reliability {

SmallDrive::SmallDrive(const std::string& host_dir, uint64_t bytes) : dir_(host_dir) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    why_ = "a small drive needs a tmpfs mounted, which is not permitted here (" +
           std::string(std::strerror(errno)) + "; run as root)";
  }
}

SmallDrive::~SmallDrive() {
  if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

uint64_t SmallDrive::free_bytes() const {
  struct statvfs st;
  if (::statvfs(dir_.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

void SmallDrive::leave_free(uint64_t free) {
  remove_filler();
  const uint64_t now_free = free_bytes();
  if (now_free <= free) return;
  const uint64_t size = now_free - free;
  // tmpfs takes room for written bytes only, not for a sparse length.
  // Close-on-exec: a run another thread starts meanwhile must not hold the
  // filler open, or its room would not come back when it is removed.
  int fd = ::open((dir_ + "/FILLER.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  static char page[65536];
  for (uint64_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof page, size - done));
    const ssize_t k = ::write(fd, page, n);
    if (k <= 0) break;
    done += static_cast<uint64_t>(k);
  }
  ::close(fd);
}

void SmallDrive::remove_filler() {
  ::unlink((dir_ + "/FILLER.BIN").c_str());
}

}  // namespace reliability
