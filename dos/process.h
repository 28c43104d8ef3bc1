// The environment, other programs, and the end of a run.
#pragma once

#include <sched.h>

#include <cstddef>

namespace dos {

// The value of an environment variable copied into out (cut to cap - 1);
// the result is its length, or -1 when it is not set. `out` is always set
// (empty when the variable is not), so a caller that needs only the value
// may drop the result.
int get_env(const char* name, char* out, size_t cap);

// Starts a program and waits for it to end. `program` is a host path (a
// relative one is taken from this program's working folder), or a DOS path
// with a drive letter, which is resolved through the machine. The
// program gets args[0..nargs) after its own name, inherits standard input,
// output and error, and runs with its host working directory at the current
// DOS directory. Afterwards the machine's shared state is read again, since
// the program may have changed the drive or a directory.
// kOk when it ran (its exit status in *status, 255 + signal for a kill);
// kFileNotFound when it could not be started.
[[nodiscard]] int run_program(const char* program, const char* const* args, int nargs, int* status);
// Makes the programs this process starts from now on run on `processors`,
// whatever set this process itself is held to (the interpreter that serves
// lines is held to its caller's processor while a line runs; what the line
// starts gets the caller's set). nullptr: on this process's own set.
void start_programs_on(const cpu_set_t* processors);
// Like run_program, but the program replaces this process; returns only when
// it could not be started.
[[nodiscard]] int exec_program(const char* program, const char* const* args, int nargs);

// Keeps a handle of this process for every program it starts, as an
// inherited handle would be (the run lock): a line handed to an interpreter
// that serves gets it too (interpreter_server.h). At most
// kMaxKeptForPrograms; standard handles and any beyond are not kept.
constexpr int kMaxKeptForPrograms = 4;
void keep_for_programs(int fd);
// The handles kept so far, in the order kept: their count, the first at
// *fds.
[[nodiscard]] int kept_for_programs(const int** fds);

// A program's entry point, taking its arguments as main does.
using EntryPoint = int (*)(int argc, char** argv);

// Runs an entry point of this very program in this process, as run_program
// would start the file `program` that holds it (see this_program.h): it
// gets the program's host path as its own name and args[0..nargs) after
// it, the standard handles as they are, and runs with the host working
// directory at the current DOS directory, which is put back afterwards.
// Then the machine's shared state is taken as the entry left it in this
// process (reload_after_program_here in machine.h).
// kOk when it ran (its exit status, as the host would give it, in
// *status); kFileNotFound when it could not be started. With `last` (this
// process ends after it, as it would after an exec), the host folder is not
// put back and the state not read again, since nothing here uses them.
[[nodiscard]] int run_entry_point(EntryPoint entry, const char* program, const char* const* args,
                                  int nargs, int* status, bool last = false);

// Where run_program would start `program`: the host path of its file in
// `host` and the host folder of the current DOS directory in `cwd` ("" when
// that directory is gone). False when the program cannot be named; then
// neither is set.
[[nodiscard]] bool program_start_paths(const char* program, char* host, size_t host_cap,
                                       char* cwd, size_t cwd_cap);

// The exit status of our command interpreter for a line whose program it
// could not start ("Bad command or file name"): a program's own failure is
// told apart from a program that is missing.
constexpr int kNotStartedStatus = 127;

// Ctrl-Break (SIGINT) ends the run at once, silently, with status 255.
void install_break_handler();

}  // namespace dos
