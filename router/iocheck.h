// The automatic I/O check of the router: an operation under the check that
// fails ends the run at once with one console line,
//   Runtime error 002 at read_schedule C:\GT\SCHEDULE.BBS.
// (the error number in three digits, the operation and the DOS path it was
// working on) and the error number as exit status.
#pragma once

// Writes the line through the console and ends the process with `code`.
// A `hint` that is not null follows as one line on standard error: what the
// sysop can do about a fault of the machine's set-up. The report line itself
// stays as it is.
[[noreturn]] void runtime_error(int code, const char* place, const char* dos_path,
                                const char* hint = nullptr);

// Goes on when `status` is 0 (success); any other DOS error ends the run.
inline void io_check(int status, const char* place, const char* dos_path) {
  if (status != 0) runtime_error(status, place, dos_path);
}
