#include "small_drive.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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
  int fd = ::open((dir_ + "/FILLER.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

MeasuredRun run_measured(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& out_path) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  MeasuredRun run;
  const int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return run;
  int ws = 0;
  struct rusage usage {};
  while (::wait4(pid, &ws, 0, &usage) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  run.peak_kib = usage.ru_maxrss;
  run.out = testing_support::read_file(out_path);
  return run;
}

}  // namespace reliability
