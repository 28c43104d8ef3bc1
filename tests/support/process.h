// Starting a host program for a test or a benchmark: standard input from
// bytes (through a pipe or a file) or typed prompt by prompt, standard output
// and errors captured (or sent to files), an optional process group of its
// own, and a deadline after which the program (and its group) is killed and
// the result says so. Free of GoogleTest, so that the benchmarks can use it.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// One exchange at a prompt: wait until standard output shows `prompt` (after
// the previous one), do `act` (a disk swap, say), then type `key`.
struct Exchange {
  std::string prompt;
  std::function<void()> act;
  std::string key = "x";
};

// A program's I/O counts from /proc/PID/io, read just before it is reaped:
// its own and those of every child it reaped (the kernel adds a child's
// counts to its parent's at the reaping); all 0 when they could not be read.
struct IoCounts {
  unsigned long long wchar = 0;                  // bytes handed to write, copy_file_range, ...
  unsigned long long write_bytes = 0;            // bytes sent towards the storage (0 on tmpfs)
  unsigned long long cancelled_write_bytes = 0;  // of those, dropped before they were written
};

// What a run gave.
struct RunResult {
  std::string out;         // standard output, byte for byte
  std::string err;         // standard error
  int status = -1;         // exit status; 128 + signal when killed; -1 when it never started
  bool timed_out = false;  // the deadline passed and the program was killed
  std::string problem;     // why the run went wrong on the test's side ("" when it did not)
  size_t keys_read = 0;    // input from a file: the bytes the program and its children took
  size_t keys_typed = 0;   // exchanges: the keys typed at the prompts
  double cpu_seconds = 0;  // processor time of the program and the children it waited for
  IoCounts io;             // with RunOptions::read_io
  long peak_rss_kib = 0;   // the largest resident memory of the program or a child it waited for
};

// How a program is started.
struct RunOptions {
  // Standard input. Without exchanges: these bytes, then the end.
  std::string input;
  // Input from a file holding `input` (seekable, and it tells keys_read)
  // instead of a pipe.
  bool input_from_file = false;
  // When not empty: the input is typed prompt by prompt, and ends after the
  // last exchange. A prompt that never comes is a problem of the run.
  std::vector<Exchange> exchanges;

  // The environment: exactly `env` ("NAME" -> value), or with `inherit_env`
  // ours with `env` laid over it and the names in `unset` taken out.
  std::map<std::string, std::string> env;
  bool inherit_env = false;
  std::vector<std::string> unset;

  std::string dir;           // working directory; "" keeps ours
  bool search_path = false;  // look the program up on PATH when it has no "/"

  // A process group of its own: the deadline kills the whole group, and the
  // run ends only when every process of the group has ended (the test
  // process becomes a subreaper, so orphans of the group are waited for too).
  bool own_group = false;
  bool merge_err = false;  // standard error into standard output
  // Files for standard output and errors instead of capturing them
  // ("/dev/null" throws them away).
  std::string out_path;
  std::string err_path;
  bool read_io = false;  // fill RunResult::io
  // At most this many open handles in the program (RLIMIT_NOFILE, set by a
  // shell that then becomes the program); 0 leaves the limit as it is. The
  // program gets no handle of the test's beyond its standard three.
  int max_open_files = 0;

  // Milliseconds from the start after which the program (and its group) is
  // killed; 0 for no deadline.
  int deadline_ms = 120000;
};

// Starts argv[0] with the arguments that follow and waits for it.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// The text of a deadline's kill in RunResult::problem.
std::string deadline_problem(int deadline_ms);

// Folder of the built programs (build/bin); built_programs.h names each.
std::string bin_dir();

// "'text'" for /bin/sh, whatever the text holds.
std::string sh_quoted(const std::string& text);

}  // namespace testing_support
