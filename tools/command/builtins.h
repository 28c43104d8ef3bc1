// The interpreter's built-in commands. Each gets the text after its name
// (see Command::rest in line.h), writes its output and DOS's messages to
// standard output, and gives 0 when it did its work and 1 when it did not.
// The names of DOS's internal commands that the interpreter does not have
// answer "Bad command or file name" with dos::kNotStartedStatus, as a
// program that is not found does: they never start a program of that name.
#pragma once
#include <string>

#include "dos/textfile.h"
#include "tools/command/line.h"

namespace command {

// State that outlives one command.
struct ShellState {
  bool echo_on = true;          // what "echo" alone reports; lines are never shown
  bool exit_requested = false;  // "exit" was given
};

// Runs a built-in with the text after its name.
int run_builtin(Builtin builtin, const std::string& rest, ShellState* state);
// "C:" alone: makes that drive current.
int change_drive(char letter);

constexpr char kBadCommand[] = "Bad command or file name";

// Built-ins of files of their own.
int copy_command(const std::string& rest, ShellState* state);  // copy.cc
int dir_command(const std::string& rest, ShellState* state);   // dir.cc
int vol_command(const std::string& rest, ShellState* state);   // dir.cc

// Pieces the built-ins share.
// Prints "Invalid drive specification" and gives true for the errors that
// mean the drive has no folder.
bool report_drive_error(int rc);
// Standard input as text, shared by the line reader and the questions, so
// that neither loses what the other has read ahead.
dos::TextFile* standard_input();
// "Press any key to continue . . .", then a key: at a terminal one key
// press, otherwise the next character of standard input (an empty line
// counts as one), which is then not read as a line. The end of the input
// counts as a key.
void wait_for_key();
// Writes the question and reads an answer line from standard input; true
// when it begins with Y or y. The end of the input counts as no.
bool confirm(const char* question);

}  // namespace command
