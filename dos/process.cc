#include "dos/process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/fresh_start.h"
#include "dos/machine.h"
#include "dos/path.h"

extern char** environ;

namespace dos {

namespace {

constexpr int kMaxArgs = 64;

// What starting a program works with, in one place rather than a buffer of
// each function's own: a start takes in one or two pages, not four. Static,
// as kilobytes in the frame would be taken for every program started, at
// the deepest point of the starter's calls. A start uses them one after the
// other (the program's path, then the folder it runs in) and not after the
// program has run, so a program run in this process may start another.
struct StartScratch {
  char host[kHostPathMax];  // the program's host path
  char cwd[kHostPathMax];   // the host folder it runs in
  ResolvedPath resolved;
};
StartScratch g_start;

// The host path of a program named by a host path or a DOS path with a drive.
bool program_host_path(const char* program, char* out, size_t cap) {
  bool dos_form = program[0] != '\0' && program[1] == ':';
  if (!dos_form && program[0] == '/') {
    if (std::strlen(program) + 1 > cap) return false;
    std::strcpy(out, program);
    return true;
  }
  if (!dos_form) {
    // The program starts in the current DOS directory: a relative host path
    // is taken from this program's working folder, before that change (read
    // into the folder's place, which current_host_dir fills afterwards).
    char* cwd = g_start.cwd;
    if (program[0] == '\0' || ::getcwd(cwd, sizeof g_start.cwd) == nullptr) return false;
    int n = std::snprintf(out, cap, "%s/%s", cwd, program);
    return n > 0 && static_cast<size_t>(n) < cap;
  }
  ResolvedPath& r = g_start.resolved;
  if (resolve_path(program, Want::kExisting, &r) != kOk || r.is_dir) return false;
  if (std::strlen(r.host) + 1 > cap) return false;
  std::strcpy(out, r.host);
  return true;
}

// The host folder of the current DOS directory, or "" when it is gone.
void current_host_dir(char* out, size_t cap) {
  ResolvedPath& r = g_start.resolved;
  out[0] = '\0';
  if (resolve_dir(".", &r) == kOk && std::strlen(r.host) < cap) std::strcpy(out, r.host);
}

bool build_argv(const char* host_program, const char* const* args, int nargs, char** argv) {
  if (nargs + 2 > kMaxArgs) return false;
  argv[0] = const_cast<char*>(host_program);
  for (int i = 0; i < nargs; ++i) argv[i + 1] = const_cast<char*>(args[i]);
  argv[nargs + 1] = nullptr;
  return true;
}

void on_break(int) {
  ::_exit(255);
}

// What a started child could not do before its program ran: the errno of
// the failed working-directory change or exec, 0 when the exec succeeded.
// The child of vfork shares this process's memory until it execs or exits,
// so it leaves the errno here for the parent.
volatile int start_failure = 0;

// The processors a started program may run on, when they are not this
// process's own (start_programs_on).
cpu_set_t g_program_processors;
bool g_program_processors_set = false;

// Starts `host` with argv in the host folder `cwd` ("" keeps ours) and gives
// its process id, or -1 when it could not be started (then it has been
// waited for). vfork rather than posix_spawn: glibc's posix_spawn sets every
// one of the 64 signals back in the child before the exec (some 120 system
// calls a start), while the exec itself already resets every caught signal
// and keeps the ignored ones, which is all a started program needs. Every
// signal is blocked from before the vfork until the child execs, so no
// handler runs in the child on the parent's stack; the child puts the mask
// back just before the exec, and the program starts with the parent's mask.
pid_t start_child(const char* host, char** argv, const char* cwd) {
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &old);
  start_failure = 0;
  const pid_t pid = ::vfork();
  if (pid == 0) {
    if (g_program_processors_set) {
      static_cast<void>(::sched_setaffinity(0, sizeof g_program_processors, &g_program_processors));
    }
    if (cwd[0] == '\0' || ::chdir(cwd) == 0) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      ::execve(host, argv, environ);
    }
    start_failure = errno != 0 ? errno : ENOEXEC;
    ::_exit(127);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return -1;
  if (start_failure != 0) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
    return -1;
  }
  return pid;
}

// Names a program to start: its host path in g_start.host, the argument
// vector that starts with it in argv, and the host folder of the current DOS
// directory in g_start.cwd. False when the program cannot be named.
bool prepare_start(const char* program, const char* const* args, int nargs, char** argv) {
  if (!program_host_path(program, g_start.host, sizeof g_start.host) ||
      !build_argv(g_start.host, args, nargs, argv))
    return false;
  current_host_dir(g_start.cwd, sizeof g_start.cwd);
  return true;
}

}  // namespace

int get_env(const char* name, char* out, size_t cap) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    if (cap > 0) out[0] = '\0';
    return -1;
  }
  size_t len = std::strlen(value);
  if (cap > 0) {
    size_t n = len < cap - 1 ? len : cap - 1;
    std::memcpy(out, value, n);
    out[n] = '\0';
  }
  return static_cast<int>(len);
}

namespace {
int g_kept[kMaxKeptForPrograms];
int g_kept_count = 0;
}  // namespace

void keep_for_programs(int fd) {
  if (fd > 2 && g_kept_count < kMaxKeptForPrograms) g_kept[g_kept_count++] = fd;
}

int kept_for_programs(const int** fds) {
  *fds = g_kept;
  return g_kept_count;
}

void start_programs_on(const cpu_set_t* processors) {
  g_program_processors_set = processors != nullptr;
  if (processors != nullptr) g_program_processors = *processors;
}

namespace {
// A process that has just started starts its programs on its own processors.
const FreshStart g_own_processors([] { start_programs_on(nullptr); });
}  // namespace

int run_program(const char* program, const char* const* args, int nargs, int* status) {
  char* argv[kMaxArgs];
  if (!prepare_start(program, args, nargs, argv)) return kFileNotFound;
  const char* host = g_start.host;
  const char* cwd = g_start.cwd;
  const pid_t pid = start_child(host, argv, cwd);
  if (pid < 0) return kFileNotFound;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (status != nullptr)
    *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 255 + WTERMSIG(wstatus);
  reload_machine_state();
  return kOk;
}

int exec_program(const char* program, const char* const* args, int nargs) {
  char* argv[kMaxArgs];
  if (!prepare_start(program, args, nargs, argv)) return kFileNotFound;
  const char* host = g_start.host;
  const char* cwd = g_start.cwd;
  if (cwd[0] != '\0' && ::chdir(cwd) != 0) return kPathNotFound;
  if (g_program_processors_set) {
    static_cast<void>(::sched_setaffinity(0, sizeof g_program_processors, &g_program_processors));
  }
  ::execve(host, argv, environ);
  return kFileNotFound;
}

int run_entry_point(EntryPoint entry, const char* program, const char* const* args, int nargs,
                    int* status, bool last) {
  char* argv[kMaxArgs];
  if (!prepare_start(program, args, nargs, argv)) return kFileNotFound;
  const char* host = g_start.host;
  const char* cwd = g_start.cwd;
  // The interpreter's own folder, to come back to.
  const int back = cwd[0] != '\0' && !last ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  if (cwd[0] != '\0' && (back >= 0 || last) && ::chdir(cwd) != 0) {
    if (back >= 0) ::close(back);
    return kFileNotFound;  // as a start in that working directory fails
  }
  // As the host does with an exit status: only its low byte reaches the parent.
  begin_program_scope(host);
  const int result = entry(nargs + 1, argv) & 0xFF;
  end_program_scope();
  if (back >= 0) {
    // Nothing later depends on coming back (the interpreter works by DOS
    // paths); it only keeps the host folder as it was.
    const bool back_home = ::fchdir(back) == 0;
    static_cast<void>(back_home);
    ::close(back);
  }
  if (status != nullptr) *status = result;
  if (!last) reload_after_program_here();
  return kOk;
}

bool program_start_paths(const char* program, char* host, size_t host_cap, char* cwd,
                         size_t cwd_cap) {
  if (!program_host_path(program, host, host_cap)) return false;
  current_host_dir(cwd, cwd_cap);
  return true;
}

void install_break_handler() {
  struct sigaction sa {};
  sa.sa_handler = on_break;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  // A console that went away must show as a failed write, not kill the run.
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace dos
