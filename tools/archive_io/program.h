// What the four archivers share around their work: each describes itself
// once (its name, its usage lines, its exit statuses, whether "/X" is an
// option as "-X" is) and reads its options, reports its failures and ends
// through these, so that they all do it one way.
#pragma once
#include <string>

namespace archive_io {

struct Program {
  const char* name;          // as its messages begin: "pkzip"
  const char* const* usage;  // its usage lines, ended by nullptr
  int usage_status;          // the exit status of a command line it does not take
  int failed_status;         // the exit status of a run that failed
  bool slash_options;        // "/X" is an option as "-X" is
};

// True for "-X" (or "/X", for a program that takes it), X the option
// letter in either case.
bool is_option(const Program& program, const char* arg, char letter);

// Writes the usage lines; returns the usage status.
int usage(const Program& program);

// Writes "<name>: <text>" as one console line; returns the failed status.
int fail(const Program& program, const std::string& text);

// Writes "<name>: <what> <path>: <DOS error text>" as one console line;
// returns the failed status.
int fail_dos(const Program& program, const char* what, const char* path, int code);

// The program's entry point: the version line for --version
// (answers_version, dos_files.h); else `run` over the command line, its
// status then passed through hint_host_paths (dos_files.h).
int run_program(const Program& program, int (*run)(int argc, char** argv), int argc, char** argv);

}  // namespace archive_io
