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
// functions (dos/files.h, dos/find.h, dos/file_space.h, dos/file_copy.h).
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
#else
[[nodiscard]] inline int injected_fault(const char*) {
  return 0;
}
inline void begin_program_scope(const char*) {}
inline void end_program_scope() {}
#endif

}  // namespace dos
