// A seam for tests: the Nth file operation of a process fails with a chosen
// DOS error. Built only with the CMake option DOS_FAULT_INJECTION (the test
// build); in every other build injected_fault() is a constant 0 and the seam
// is gone.
//
// Set through the environment, so that it reaches every program a run
// starts:
//   DOSFAULT=PROGRAM:N:ERROR   in each process whose name (the last part of
//                              the name it was started under) is PROGRAM,
//                              or in every process for "*", the Nth file
//                              operation (counted from 1) fails with DOS
//                              error ERROR instead of being done
//   DOSFAULT_NOTE=HOST_PATH    a process that makes a failure appends one
//                              line to this host file:
//                              "PROGRAM N ERROR OPERATION"
// A file operation is one call of the layer's file, search, space or copy
// functions (dos/files.h, dos/find.h, dos/file_space.h, dos/file_copy.h,
// dos/durable.h).
//
// A second seam is for the serving interpreter (dos/interpreter_server.h),
// which runs a run's command lines in one process, archivers and all, where
// no interpreter of a test's own can stand between the router and them:
//   DOSLINE_COUNTER=HOST_PATH  counts the lines served, across every server
//                              of a run in turn (a line that ends its
//                              server's process leaves the count to the next)
//   DOSKILL=N:MODE[:DELAY_US]  the Nth line kills the server's whole process
//                              group (the run: the router, the server and what
//                              it started) with SIGKILL: "before" the line
//                              runs, "after" it has run, or "during": DELAY_US
//                              microseconds after it started, or at its end
//                              when it ends first
//   DOSKILL_NOTE=HOST_PATH     gets "during" when such a kill came while the
//                              line ran, "after" when the line ended first
//   DOSLINE_LOG=HOST_PATH      gets each line served as the interpreter's
//                              arguments would give it ("/c LINE"), then a
//                              NUL byte
#pragma once

namespace dos {

#ifdef DOS_FAULT_INJECTION
// Counts one file operation; the DOS error it is to fail with, or 0.
[[nodiscard]] int injected_fault(const char* operation);
// An entry point run in this process as a program of its own (see
// run_entry_point in process.h) is a fresh process to the seam: from
// begin_program_scope to end_program_scope, file operations are counted
// afresh for the name of `program` (its host path), and the process's own
// plan and count are put back at the end.
void begin_program_scope(const char* program);
void end_program_scope();
// A process that runs one program after another as if each had a process of
// its own counts afresh for each, with the plan read again (dos/fresh_start.h).
// Around each line a serving interpreter runs: count, log and kill as the
// plan says.
void begin_served_line(const char* line);
void end_served_line();
#else
[[nodiscard]] inline int injected_fault(const char*) {
  return 0;
}
inline void begin_program_scope(const char*) {}
inline void end_program_scope() {}
inline void begin_served_line(const char*) {}
inline void end_served_line() {}
#endif

}  // namespace dos
