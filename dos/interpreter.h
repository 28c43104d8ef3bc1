// The command interpreter, as the programs that hand it command lines start
// it. Part of the interpreter_server library, beside the server that runs
// those lines when the interpreter is a build of this system
// (interpreter_server.h).
#pragma once

#include "dos/process.h"

namespace dos {

// Runs the command line by the interpreter `comspec` (a host path, or a DOS
// path with a drive letter) as "COMSPEC /c LINE" started and waited for
// would run it. When that interpreter can serve lines, the line is handed
// to one that was started once (serve_line), unless the environment
// variable kServeSetting says "off" (off_switch_set): then every line is a
// fresh start of the interpreter. Afterwards the machine's shared state is
// read again, as after any program. An empty or null comspec starts
// nothing. kOk or kFileNotFound as for run_program; the interpreter's exit
// status goes to *status when status is not null (0 when nothing was
// started).
[[nodiscard]] int run_interpreter(const char* comspec, const char* line, int* status = nullptr);

// The setting that turns serving off: "off", "no" or "0", letter case not
// counting; unset or any other value leaves it on.
constexpr char kServeSetting[] = "DOSSERVE";
[[nodiscard]] bool serving_turned_off();

}  // namespace dos
