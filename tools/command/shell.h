// Running command lines: redirection, built-ins, drive changes, programs
// and batch files.
//
// A program is found as dos/program_lookup.h describes: a name with a
// folder ("C:\KORVANE\UPDT", "A:INSTALL") is looked for in that folder, a
// bare name in the current DOS folder and then in each absolute folder of
// the host's PATH (relative entries are skipped: the interpreter's own host
// working directory means nothing on the machine). Host PATH folders are
// not read whole but probed for the name as typed, in lower and in upper
// case (see probe_program_in). A .COM, .EXE or host
// program gets the rest of the line split into words as its arguments (no
// quoting; see line.h), runs with its host working directory at the current
// DOS folder and is never handed to a host shell. A program found under an
// archiver's name that is this very program (archivers.h) is not started:
// its entry point runs here, with the same arguments, handles, folder and
// exit status. A .BAT file's lines are run
// here, with %0 to %9 standing for its name and arguments; as in DOS, a batch
// file that names another batch file goes on in that one and does not come
// back (a redirection on that line is dropped). Lines of a batch file are
// not shown, whatever "echo" says.
#pragma once
#include <string>

#include "tools/command/builtins.h"

namespace command {

// Runs one command line and gives its status: the program's exit status,
// 0 or 1 for a built-in, or dos::kNotStartedStatus when the program cannot
// be found or started ("Bad command or file name"), so that a caller tells
// a missing program from one that failed. `last` tells that nothing follows the line, so a
// program it starts may take the interpreter's place instead of being waited
// for.
int run_line(const std::string& line, bool last, ShellState* state);

// Runs the lines of standard input until it ends or "exit" is given; at a
// terminal each line is asked for with the prompt "C:\KORVANE>". Gives the
// status of the last line.
int run_input(ShellState* state);

}  // namespace command
