#include "dos/interpreter_server.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/folder_watch.h"
#include "dos/fresh_start.h"
#include "dos/path.h"
#include "dos/this_program.h"

extern char** environ;

namespace dos {

namespace {

// Standard input, output and error, then the handles kept for programs.
constexpr int kMaxHandles = 3 + kMaxKeptForPrograms;
constexpr size_t kMaxLine = 1024;
// Above any handle number a caller keeps for its programs.
constexpr int kMovedHandles = 256;


// One line, as the caller sends it: the handles go beside it as rights.
struct Request {
  uint32_t size;                 // sizeof(Request) of the caller's build: a check on the layout
  uint32_t handles;              // how many were sent
  int32_t numbers[kMaxHandles];  // the number each has in the caller
  int32_t has_processors;        // 1 when `processors` is the caller's set
  cpu_set_t processors;          // where the programs the line starts may run
  char cwd[kHostPathMax];        // "" to stay where the server is
  char line[kMaxLine];
};

struct Reply {
  int32_t started;  // 0 when the working folder could not be entered, -1 for a request
                    // this server does not understand (another build's)
  int32_t status;   // the interpreter's exit status
};

// ---- the caller's side ----

struct Server {
  pid_t pid = -1;
  int socket = -1;
  char program[kHostPathMax] = "";
  unsigned long environment = 0;  // the hash of the environment it was started with
  int processor = -1;             // the one it is held to (hold_to_one_processor), -1 for none
};
Server g_server;

// While the caller waits for a line, it and the server are held to the
// processor the caller is on, so that handing the line over and back is a
// switch between two processes on one processor: a wakeup sent to another
// processor, idle and halted, costs some 25 us on a virtual machine, and a
// line has two. The caller takes its own set of processors back as soon as
// the line has run, so its own work may move; the server stays where the
// last line put it until the caller runs elsewhere, and what a line starts
// runs on the caller's set (start_programs_on).
//
// The sets live in static storage: the caller's stack is kept small.
cpu_set_t g_caller_processors;  // the caller's own set
cpu_set_t g_one_processor;
bool g_caller_known = false;  // g_caller_processors was read for this line
bool g_caller_held = false;

// Holds the caller, and the server when it is not held there yet, to the
// processor the caller runs on; does nothing where that cannot be asked.
void hold_to_one_processor() {
  g_caller_held = false;
  g_caller_known = ::sched_getaffinity(0, sizeof g_caller_processors, &g_caller_processors) == 0;
  const int cpu = ::sched_getcpu();
  if (!g_caller_known || cpu < 0 || cpu >= CPU_SETSIZE) return;
  CPU_ZERO(&g_one_processor);
  CPU_SET(cpu, &g_one_processor);
  if (g_server.processor != cpu) {
    if (::sched_setaffinity(g_server.pid, sizeof g_one_processor, &g_one_processor) != 0) return;
    g_server.processor = cpu;
  }
  g_caller_held = ::sched_setaffinity(0, sizeof g_one_processor, &g_one_processor) == 0;
}

// Gives the caller its own set of processors back.
void let_go_of_processor() {
  if (g_caller_held) {
    static_cast<void>(::sched_setaffinity(0, sizeof g_caller_processors, &g_caller_processors));
    g_caller_held = false;
  }
}

// The last interpreter path asked about and whether it serves, since every
// line asks and the answer is a few reads of the program file.
char g_checked[kHostPathMax] = "";
bool g_checked_serves = false;

unsigned long environment_hash() {
  unsigned long h = 5381;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    for (const char* c = *e; *c != '\0'; ++c) h = h * 33 + static_cast<unsigned char>(*c);
    h = h * 33 + 1;
  }
  return h;
}

// Ends the server (it ends when its socket closes) and gives its exit
// status as the host gives it to a parent (255 + signal for a kill).
int stop_server() {
  if (g_server.pid < 0) return 0;
  ::close(g_server.socket);
  int wstatus = 0;
  while (::waitpid(g_server.pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  g_server.pid = -1;
  g_server.socket = -1;
  g_server.processor = -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 255 + WTERMSIG(wstatus);
}

void stop_server_at_exit() {
  static_cast<void>(stop_server());
}

bool serves(const char* interpreter) {
  if (std::strcmp(interpreter, g_checked) != 0) {
    if (std::strlen(interpreter) >= sizeof g_checked) return false;
    std::strcpy(g_checked, interpreter);
    g_checked_serves =
        program_has_note(interpreter, kServeNoteName, kServeNoteType, kServeProtocol);
  }
  return g_checked_serves;
}

// Starts the server for the interpreter; false when it cannot be started.
// The server's end of the socket goes to kServeHandle in the child only
// (vfork shares memory, not the handle table). Every signal is blocked
// from the vfork until the exec, as for any started program.
bool start_server(const char* interpreter) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  char* argv[] = {const_cast<char*>(interpreter), const_cast<char*>(kServeSwitch), nullptr};
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::vfork();
  if (pid == 0) {
    if (::dup2(ends[1], kServeHandle) == kServeHandle) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      ::execve(interpreter, argv, environ);
    }
    ::_exit(127);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return false;
  }
  g_server.pid = pid;
  g_server.socket = ends[0];
  std::strcpy(g_server.program, interpreter);
  g_server.environment = environment_hash();
  static bool stop_at_exit = false;
  if (!stop_at_exit) {
    // The caller's exit waits for the server, so that nothing of this run
    // is left running when it has ended.
    stop_at_exit = std::atexit(stop_server_at_exit) == 0;
  }
  return true;
}

bool send_request(const Request& request, size_t length, const int* handles) {
  iovec part{const_cast<Request*>(&request), length};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxHandles)];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = CMSG_SPACE(sizeof(int) * request.handles);
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int) * request.handles);
  std::memcpy(CMSG_DATA(rights), handles, sizeof(int) * request.handles);
  ssize_t sent;
  while ((sent = ::sendmsg(g_server.socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return sent == static_cast<ssize_t>(length);
}

// ---- the server's side ----

// The server's socket, once it has moved it above the caller's numbers.
int g_socket = -1;

enum class Received { kWhole, kBroken, kEnd };

// Receives one request and its handles: kEnd at the end of the socket,
// kBroken for a request that is not whole (its handles are in `handles`).
Received receive_request(Request* request, int* handles, uint32_t* received) {
  iovec part{request, sizeof *request};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxHandles)];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = ::recvmsg(g_socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  *received = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < n && *received < kMaxHandles; ++i)
      std::memcpy(&handles[(*received)++], CMSG_DATA(c) + i * sizeof(int), sizeof(int));
  }
  if (got <= 0) return Received::kEnd;
  const size_t head = offsetof(Request, cwd);
  if (static_cast<size_t>(got) < head || (message.msg_flags & MSG_TRUNC) != 0 ||
      request->size != sizeof(Request) || request->handles != *received || request->handles < 3)
    return Received::kBroken;
  // The two texts are sent with their ends; a request without them is not whole.
  const char* texts = request->cwd;
  const size_t text_len = static_cast<size_t>(got) - head;
  const void* first_end = std::memchr(texts, '\0', text_len);
  if (first_end == nullptr) return Received::kBroken;
  const size_t cwd_len = static_cast<const char*>(first_end) - texts;
  if (cwd_len >= sizeof request->cwd) return Received::kBroken;
  const char* line = texts + cwd_len + 1;
  const size_t line_room = text_len - cwd_len - 1;
  if (line_room == 0 || std::memchr(line, '\0', line_room) == nullptr ||
      std::strlen(line) >= sizeof request->line)
    return Received::kBroken;
  std::memmove(request->line, line, std::strlen(line) + 1);
  return Received::kWhole;
}

// Puts the caller's handles at the numbers they have in the caller. Each is
// first moved above every number it is to take, so that putting one in
// place never closes another still to be placed. False when one could not
// be placed. Between lines nothing is open below kMovedHandles but the
// standard handles (drop_handles), and above it only the server's own
// (its socket, the null device, the folder watches' notices), which were
// taken first: so the handles as received, and then their moved
// copies, each lie in a stretch that holds nothing else, and one call
// closes each stretch.
bool place_handles(const Request& request, const int* handles) {
  int moved[kMaxHandles];
  bool placed = true;
  int low = -1, high = -1;  // the stretch of moved copies
  for (uint32_t i = 0; i < request.handles; ++i) {
    moved[i] = ::fcntl(handles[i], F_DUPFD_CLOEXEC, kMovedHandles);
    placed = placed && moved[i] >= 0;
    if (moved[i] >= 0 && (low < 0 || moved[i] < low)) low = moved[i];
    if (moved[i] > high) high = moved[i];
  }
  for (uint32_t i = 0; i < request.handles; ++i)
    if (handles[i] < 3 || handles[i] >= kMovedHandles) ::close(handles[i]);
  ::close_range(3, kMovedHandles - 1, 0);
  for (uint32_t i = 0; i < request.handles; ++i) {
    if (moved[i] < 0) continue;
    placed = placed && ::dup2(moved[i], request.numbers[i]) >= 0;
  }
  if (low >= 0) ::close_range(static_cast<unsigned>(low), static_cast<unsigned>(high), 0);
  return placed;
}

// Gives back every handle below the server's own: the line's standard ones
// go back to the null device, the others (the caller's kept handles, any a
// line left open) are closed.
void drop_handles(int null) {
  ::close_range(3, kMovedHandles - 1, 0);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
}

// Runs one line in this process as the interpreter started for it would,
// and gives its exit status.
int run_line(const char* program, EntryPoint interpreter, Request* request) {
  char* argv[] = {const_cast<char*>(program), const_cast<char*>("/c"), request->line, nullptr};
  // As the host does with an exit status: only its low byte reaches the parent.
  return interpreter(3, argv) & 0xFF;
}

}  // namespace

int serve_line(const char* interpreter, const char* cwd, const char* line, int* status,
               bool* served) {
  *served = false;
  static Request request;
  const size_t cwd_len = std::strlen(cwd), line_len = std::strlen(line);
  if (cwd_len >= sizeof request.cwd || line_len >= sizeof request.line || !serves(interpreter))
    return kOk;
  if (g_server.pid >= 0 && (std::strcmp(g_server.program, interpreter) != 0 ||
                            g_server.environment != environment_hash()))
    stop_server();
  if (g_server.pid < 0 && !start_server(interpreter)) return kOk;

  int handles[kMaxHandles];
  request.handles = 0;
  const int* kept = nullptr;
  const int kept_count = kept_for_programs(&kept);
  for (int i = 0; i < 3 + kept_count; ++i) {
    const int number = i < 3 ? i : kept[i - 3];
    if (number >= kMovedHandles) return kOk;
    // A standard handle that is closed stays closed for the line too; only
    // a server can pass the open ones, so such a line is started as usual.
    if (::fcntl(number, F_GETFD) < 0) return kOk;
    request.numbers[request.handles] = number;
    handles[request.handles++] = number;
  }
  request.size = sizeof(Request);
  std::memcpy(request.cwd, cwd, cwd_len + 1);
  std::memcpy(request.cwd + cwd_len + 1, line, line_len + 1);
  const size_t length = offsetof(Request, cwd) + cwd_len + 1 + line_len + 1;
  hold_to_one_processor();
  // What the line starts runs where a program the caller started would.
  request.has_processors = g_caller_known ? 1 : 0;
  if (g_caller_known) request.processors = g_caller_processors;
  if (!send_request(request, length, handles)) {
    let_go_of_processor();
    stop_server();  // gone before the line: start it as any program instead
    return kOk;
  }
  *served = true;
  Reply reply{};
  ssize_t got;
  while ((got = ::recv(g_server.socket, &reply, sizeof reply, 0)) < 0 && errno == EINTR) {
  }
  let_go_of_processor();
  if (got != static_cast<ssize_t>(sizeof reply)) {
    // The line ended the server's process (an exit, a signal): its end is
    // the line's, as it would have been the end of the line's own process.
    *status = stop_server();
    return kOk;
  }
  if (reply.started < 0) {
    // Not understood: nothing ran, so the line is started as any program.
    stop_server();
    *served = false;
    return kOk;
  }
  if (reply.started == 0) return kFileNotFound;
  *status = reply.status;
  return kOk;
}

void serve_lines(const char* program, EntryPoint interpreter) {
  // The server's own handles (its socket, the null device) lie above every
  // number a caller's handle may take. Nothing of the caller's stays open:
  // the handles of a line come with it, and are given back once it has run.
  const int socket = ::fcntl(kServeHandle, F_DUPFD_CLOEXEC, kMovedHandles);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (socket < 0 || null < 0) ::_exit(127);
  const int high_null = ::fcntl(null, F_DUPFD_CLOEXEC, kMovedHandles);
  if (high_null < 0) ::_exit(127);
  ::close(null);
  g_socket = socket;
  // The server looks the same names up line after line: a watch on each
  // PATH folder tells it the folder is unchanged without a stat of its own.
  // Should the kernel give no notices, the lookups check each folder by stat.
  (void)start_folder_watches(kMovedHandles);
  drop_handles(high_null);
  static Request request;
  int handles[kMaxHandles];
  for (;;) {
    uint32_t received = 0;
    const Received got = receive_request(&request, handles, &received);
    // The caller has gone: the server ends as an interpreter does, through
    // exit, so that what runs at a process's end (a leak check) runs here.
    if (got == Received::kEnd) std::exit(0);
    Reply reply{1, 0};
    if (got == Received::kBroken) {
      reply.started = -1;
      for (uint32_t i = 0; i < received; ++i) ::close(handles[i]);
    } else if (!place_handles(request, handles) ||
               (request.cwd[0] != '\0' && ::chdir(request.cwd) != 0)) {
      reply.started = 0;
    } else {
      // The line starts as a fresh process would: every module drops what
      // earlier lines left it (dos/fresh_start.h); the machine is read
      // again at the line's start, since the caller may have changed it.
      start_afresh();
      // The caller holds this server to one processor while the line runs
      // (hold_to_one_processor); what the line starts runs on the caller's set.
      start_programs_on(request.has_processors != 0 ? &request.processors : nullptr);
      begin_served_line(request.line);
      reply.status = run_line(program, interpreter, &request);
      end_served_line();
    }
    drop_handles(high_null);
    if (::send(g_socket, &reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) std::exit(0);
  }
}

}  // namespace dos
