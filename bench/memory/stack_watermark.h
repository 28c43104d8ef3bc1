// The deepest a program's main stack reached in a whole run, read from the
// program's own memory just before it ends, at full speed (no emulator).
//
// The program runs traced (ptrace) only so that it stops at its exit, before
// its memory goes away; the programs it starts are not traced. Stack pages
// come from the kernel zero-filled and nothing writes below the stack
// pointer, so the lowest non-zero byte of the stack area marks the deepest
// point reached; the figure is counted from the stack pointer the program
// started with (below its arguments and environment), so it covers the
// dynamic loader and C runtime start-up as well as main and what it calls.
#pragma once
#include <string>
#include <vector>

#include "bench/support/bench_util.h"

namespace bench {

struct StackWatermark {
  bool measured = false;  // false when the program could not be traced to its end
  long bytes = 0;         // deepest stack use, bytes
  int status = 0;         // the program's exit status
  std::string why;        // what went wrong when not measured
};

// Runs argv[0] (a host path) with `options` (its dir, stdout, stderr and
// env) and measures its stack.
StackWatermark measure_stack(const std::vector<std::string>& argv, const RunOptions& options);

}  // namespace bench
