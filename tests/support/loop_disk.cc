#include "loop_disk.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host_files.h"
#include "process.h"

namespace testing_support {
namespace {

// The shutdown call of XFS, which ext4 answers under the same number, and
// its two ways: the journal written out first, or not.
constexpr unsigned long kShutdown = _IOR('X', 125, uint32_t);
constexpr uint32_t kShutdownJournalWritten = 1;
constexpr uint32_t kShutdownNothingWritten = 2;

// XFS takes no file system under 300 MiB; the image is sparse, so only what
// is written costs room.
constexpr long long kXfsBytes = 320LL << 20;
constexpr long long kExt4Bytes = 128LL << 20;

// A host program found on PATH; "" when it ran, else what went wrong.
std::string run_tool(const std::vector<std::string>& argv) {
  RunOptions options;
  options.inherit_env = true;
  options.search_path = true;
  options.merge_err = true;
  options.deadline_ms = 60000;
  RunResult r = run_program(argv, options);
  if (r.status == 0) return "";
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  return line + " ended " + std::to_string(r.status) + ": " + r.out + r.problem;
}

std::string image_parent() {
  return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

}  // namespace

const char* disk_kind_name(DiskKind kind) {
  switch (kind) {
    case DiskKind::kXfs:
      return "XFS";
    case DiskKind::kExt4NoAutoDaAlloc:
      return "ext4 noauto_da_alloc";
    case DiskKind::kExt4:
      break;
  }
  return "ext4";
}

LoopDisk::LoopDisk(DiskKind kind, const std::string& parent) : kind_(kind) {
  if (::geteuid() != 0) {
    why_ = std::string("an ") + disk_kind_name(kind) + " image mounted on a loop device takes root";
    return;
  }
  const char* mkfs = kind == DiskKind::kXfs ? "mkfs.xfs" : "mkfs.ext4";
  if (!on_path(mkfs)) {
    why_ = std::string(mkfs) + " is not installed (package " +
           (kind == DiskKind::kXfs ? "xfsprogs" : "e2fsprogs") + ")";
    return;
  }
  const std::string folder = make_temp_dir("loopdisk", parent.empty() ? image_parent() : parent);
  image_ = folder + ".img";
  dir_ = folder;
  const int fd = ::open(image_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const long long bytes = kind == DiskKind::kXfs ? kXfsBytes : kExt4Bytes;
  if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
    why_ = "cannot make the image " + image_ + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return;
  }
  ::close(fd);
  why_ = kind == DiskKind::kXfs ? run_tool({"mkfs.xfs", "-q", "-f", image_})
                                : run_tool({"mkfs.ext4", "-q", "-F", image_});
  if (!why_.empty()) return;
  mount();
}

LoopDisk::~LoopDisk() {
  if (mounted_) {
    // A program that still has a file open keeps the file system busy for
    // a moment after its run; the last resort detaches it all the same.
    bool done = false;
    for (int i = 0; i < 50 && !done; ++i) {
      done = ::umount2(dir_.c_str(), 0) == 0;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!done) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  if (!dir_.empty()) ::rmdir(dir_.c_str());
  if (!image_.empty()) ::unlink(image_.c_str());
}

// mount(8) sets the loop device up and gives it back at the unmount.
bool LoopDisk::mount() {
  const std::string options =
      kind_ == DiskKind::kExt4NoAutoDaAlloc ? "loop,noauto_da_alloc" : "loop";
  const std::string failed = run_tool({"mount", "-o", options, image_, dir_});
  mounted_ = failed.empty();
  if (!mounted_) why_ = "loop devices or mounting are not permitted here: " + failed;
  return mounted_;
}

void LoopDisk::sync() const {
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

bool LoopDisk::cut_power(bool journal_written) {
  const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  uint32_t how = journal_written ? kShutdownJournalWritten : kShutdownNothingWritten;
  const bool cut = fd >= 0 && ::ioctl(fd, kShutdown, &how) == 0;
  if (!cut) why_ = std::string("the shutdown call failed: ") + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return cut;
}

bool LoopDisk::remount() {
  bool unmounted = false;
  for (int i = 0; i < 50 && !unmounted; ++i) {
    unmounted = ::umount2(dir_.c_str(), 0) == 0;
    if (!unmounted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!unmounted) {
    why_ = std::string("cannot unmount ") + dir_ + ": " + std::strerror(errno);
    return false;
  }
  mounted_ = false;
  return mount();
}

JournalCommitter::JournalCommitter(const std::string& dir) {
  thread_ = std::thread([this, path = dir + "/host-log.txt"] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    static const char kLine[] = "the host at work\n";
    while (!stop_) {
      (void)!::write(fd, kLine, sizeof kLine - 1);
      ::fsync(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::close(fd);
  });
}

JournalCommitter::~JournalCommitter() {
  stop_ = true;
  thread_.join();
}

}  // namespace testing_support
