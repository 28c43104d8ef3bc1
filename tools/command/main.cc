// command: the machine's command interpreter, and its archivers.
//
//   command /c LINE   runs the one line and ends with its status
//   command           runs the lines of standard input
//
// The words after "/c" are joined with single blanks into the line; a line
// handed over as one argument is kept as it stands. Switches before "/c"
// are ignored.
//
// Started with only "--serve-lines", it runs the lines a program hands it
// over the socket it was given (see dos/interpreter_server.h).
//
// Started under the name of an archiver (pkzip, pkunzip, pkarc, pkxarc: a
// link to this program or a copy of it), it is that archiver; see
// archivers.h.
#include <cstring>
#include <string>

#include "dos/interpreter_server.h"
#include "dos/machine.h"
#include "tools/archive_io/run_memory.h"
#include "tools/command/archivers.h"
#include "tools/command/builtins.h"
#include "tools/command/shell.h"

namespace {

// The interpreter's work. `own_process` tells that the process ends after
// it, so that the program a "/c" line starts may take the process's place.
int interpret(int argc, char** argv, bool own_process) {
  dos::require_machine("command");
  // Every archiver a batch or a stream of lines runs, runs in this process.
  // An allocator that refuses the settings only makes the later runs cost more.
  static_cast<void>(archive_io::keep_memory_between_runs());
  command::ShellState state;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '/' || (arg[1] != 'c' && arg[1] != 'C')) continue;
    // "/cLINE" is "/c LINE" too, as DOS takes it.
    std::string line = arg.substr(2);
    for (int j = i + 1; j < argc; ++j) {
      if (!line.empty()) line += ' ';
      line += argv[j];
    }
    int status = command::run_line(line, own_process, &state);
    return status > 255 ? 255 : status;
  }
  int status = command::run_input(&state);
  return status > 255 ? 255 : status;
}

int interpreter_main(int argc, char** argv) {
  return interpret(argc, argv, true);
}

// One line a server runs (dos/interpreter_server.h): as a fresh start of the
// interpreter would, except that the process goes on to the next line.
int served_line_main(int argc, char** argv) {
  return interpret(argc, argv, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], dos::kServeSwitch) == 0)
    dos::serve_lines(argv[0], served_line_main);
  const dos::EntryPoint archiver = command::archiver_named(argc > 0 ? argv[0] : nullptr);
  if (archiver != nullptr) return archiver(argc, argv);
  return interpreter_main(argc, argv);
}
