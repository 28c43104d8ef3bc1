#include "bench/memory/stack_watermark.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

namespace {

// The [stack] area of a process: its lowest address and its end.
bool stack_area(pid_t pid, unsigned long* low, unsigned long* high) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() < 7 || line.compare(line.size() - 7, 7, "[stack]") != 0) continue;
    return std::sscanf(line.c_str(), "%lx-%lx", low, high) == 2;
  }
  return false;
}

// The stack pointer the process started with (field 28 of /proc/PID/stat).
bool start_of_stack(pid_t pid, unsigned long* start) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return false;
  std::istringstream fields(all.substr(close + 2));
  std::string field;
  // Fields from the state (3rd) on; startstack is the 28th.
  for (int n = 3; n <= 28; ++n) {
    if (!(fields >> field)) return false;
  }
  *start = std::stoul(field);
  return true;
}

// Reads the stack area below the starting stack pointer and finds the
// lowest byte that is not zero.
bool deepest_use(pid_t pid, long* bytes, std::string* why) {
  unsigned long low = 0, high = 0, start = 0;
  if (!stack_area(pid, &low, &high) || !start_of_stack(pid, &start) || start <= low ||
      start > high) {
    *why = "cannot find the stack area";
    return false;
  }
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (mem < 0) {
    *why = std::string("cannot read the memory: ") + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> bytes_below(start - low);
  const ssize_t got = ::pread(mem, bytes_below.data(), bytes_below.size(), static_cast<off_t>(low));
  ::close(mem);
  if (got != static_cast<ssize_t>(bytes_below.size())) {
    *why = "short read of the stack";
    return false;
  }
  size_t first = 0;
  while (first < bytes_below.size() && bytes_below[first] == 0) ++first;
  *bytes = static_cast<long>(bytes_below.size() - first);
  return true;
}

}  // namespace

StackWatermark measure_stack(const std::vector<std::string>& argv, const RunOptions& options) {
  StackWatermark result;
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : options.env) entries.push_back(name + "=" + value);
  for (const std::string& e : entries) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char** env = options.env.empty() ? environ : envp.data();
  const std::string out = options.out_path.empty() ? "/dev/null" : options.out_path;
  const std::string err = options.err_path.empty() ? "/dev/null" : options.err_path;

  const pid_t pid = ::fork();
  if (pid < 0) die("fork failed");
  if (pid == 0) {
    // Only calls that are safe after a fork in a threaded program.
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(127);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(127);
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    ::execve(args[0], args.data(), env);
    ::_exit(127);
  }
  int status = 0;
  // The first stop comes after the exec.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    result.why = "the program did not start traced";
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (::waitpid(pid, &status, 0) != pid) {
      if (errno == EINTR) continue;
      die("waitpid failed while tracing");
    }
    if (WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) {
      result.status = 255 + WTERMSIG(status);
      break;
    }
    int deliver = WSTOPSIG(status);
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      result.measured = deepest_use(pid, &result.bytes, &result.why);
      deliver = 0;
    } else if (deliver == SIGTRAP) {
      deliver = 0;
    }
    // Every other stop is a signal for the program (SIGCHLD from each program
    // it started): pass it on.
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  if (!result.measured && result.why.empty())
    result.why = "the program ended without its exit stop";
  return result;
}

}  // namespace bench
