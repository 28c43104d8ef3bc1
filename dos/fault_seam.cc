#include "dos/fault_seam.h"

#ifdef DOS_FAULT_INJECTION
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos/fresh_start.h"

namespace dos {

namespace {

struct Plan {
  bool read = false;
  bool armed = false;
  long target = 0;
  int error = 0;
  long count = 0;
};

Plan g_plan;
// The name the plan is for: the process's own, or that of the program run
// in it for a while.
const char* g_name = nullptr;
Plan g_saved_plan;
const char* g_saved_name = nullptr;
char g_scope_name[256];

const char* program_name() {
  return g_name != nullptr ? g_name : program_invocation_short_name;
}

void read_plan() {
  g_plan.read = true;
  const char* plan = std::getenv("DOSFAULT");
  if (plan == nullptr) return;
  const char* colon = std::strchr(plan, ':');
  if (colon == nullptr) return;
  const size_t name_len = static_cast<size_t>(colon - plan);
  const char* self = program_name();
  const bool every = name_len == 1 && plan[0] == '*';
  // The lengths are compared too, so a plan for PACK does not match a program named PACKER.
  if (!every && (std::strlen(self) != name_len || std::strncmp(self, plan, name_len) != 0)) return;
  char* end = nullptr;
  g_plan.target = std::strtol(colon + 1, &end, 10);
  // Counting starts at 1, so a target below 1 could not be met; the plan then stays unarmed.
  if (end == nullptr || *end != ':' || g_plan.target < 1) return;
  g_plan.error = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  g_plan.armed = g_plan.error > 0;
}

void note(const char* operation) {
  const char* path = std::getenv("DOSFAULT_NOTE");
  if (path == nullptr) return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[256];
  int n = std::snprintf(line, sizeof line, "%s %ld %d %s\n", program_name(), g_plan.target,
                        g_plan.error, operation);
  if (n > 0) {
    ssize_t ignored = ::write(fd, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
    (void)ignored;
  }
  ::close(fd);
}

}  // namespace

int injected_fault(const char* operation) {
  if (!g_plan.read) read_plan();
  // With target 3, calls 1 and 2 return 0, call 3 fails, and call 4 returns 0 again.
  if (!g_plan.armed || ++g_plan.count != g_plan.target) return 0;
  // The host calls in note may change errno, so it is put back for the caller.
  int saved = errno;
  note(operation);
  errno = saved;
  return g_plan.error;
}

void begin_program_scope(const char* program) {
  g_saved_plan = g_plan;
  g_saved_name = g_name;
  const char* slash = std::strrchr(program, '/');
  std::snprintf(g_scope_name, sizeof g_scope_name, "%s", slash == nullptr ? program : slash + 1);
  g_name = g_scope_name;
  g_plan = Plan();
}

namespace {

// A process that has just started counts from its first operation, with the
// plan read again.
void restart_fault_count() {
  g_plan = Plan();
  g_name = nullptr;
}
const FreshStart g_count_afresh(restart_fault_count);

}  // namespace

void end_program_scope() {
  g_plan = g_saved_plan;
  g_name = g_saved_name;
}

namespace {

// The kill plan of the line in hand.
enum class KillMode { kNone, kBefore, kAfter, kDuring };
KillMode g_kill = KillMode::kNone;

// Appends bytes to the host file the variable names, if it is set.
void append_to(const char* variable, const char* bytes, size_t len) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = ::write(fd, bytes, len);
  (void)ignored;
  ::close(fd);
}

// The number of this line among the lines of the run, counted in the file.
long count_line() {
  const char* path = std::getenv("DOSLINE_COUNTER");
  if (path == nullptr) return 0;
  int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  char text[32] = {};
  ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  long n = (got > 0 ? std::strtol(text, nullptr, 10) : 0) + 1;
  int len = std::snprintf(text, sizeof text, "%ld\n", n);
  if (::ftruncate(fd, 0) == 0 && len > 0) {
    ssize_t ignored = ::pwrite(fd, text, static_cast<size_t>(len), 0);
    (void)ignored;
  }
  ::close(fd);
  return n;
}

[[noreturn]] void kill_run(const char* note) {
  append_to("DOSKILL_NOTE", note, std::strlen(note));
  ::kill(0, SIGKILL);
  ::_exit(137);  // not reached: the kill takes this process too
}

void on_alarm(int) {
  kill_run("during\n");
}

// Reads DOSKILL for the line numbered n; arms a "during" kill's timer.
void plan_kill(long n) {
  g_kill = KillMode::kNone;
  const char* plan = std::getenv("DOSKILL");
  if (plan == nullptr || n == 0) return;
  char* end = nullptr;
  if (std::strtol(plan, &end, 10) != n || *end != ':') return;
  const char* mode = end + 1;
  if (std::strncmp(mode, "before", 6) == 0) kill_run("before\n");
  if (std::strncmp(mode, "after", 5) == 0) g_kill = KillMode::kAfter;
  if (std::strncmp(mode, "during", 6) != 0) return;
  g_kill = KillMode::kDuring;
  const char* delay = std::strchr(mode, ':');
  long us = delay == nullptr ? 0 : std::strtol(delay + 1, nullptr, 10);
  if (us < 1) us = 1;  // a timer of 0 would be none
  struct sigaction action {};
  action.sa_handler = on_alarm;
  ::sigaction(SIGALRM, &action, nullptr);
  struct itimerval timer {};
  timer.it_value.tv_sec = us / 1000000;
  timer.it_value.tv_usec = us % 1000000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

void begin_served_line(const char* line) {
  // As an interpreter's arguments give it: "/c LINE".
  static char record[2048];
  int n = std::snprintf(record, sizeof record, "/c %s", line);
  if (n > 0 && static_cast<size_t>(n) < sizeof record)
    append_to("DOSLINE_LOG", record, static_cast<size_t>(n) + 1);
  plan_kill(count_line());
}

void end_served_line() {
  if (g_kill == KillMode::kAfter || g_kill == KillMode::kDuring) kill_run("after\n");
}

}  // namespace dos
#endif
