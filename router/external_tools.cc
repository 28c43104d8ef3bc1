// The start routine for the command interpreter. It passes a program path of
// at most 79 characters and a command tail of at most 126; a longer one is
// never cut, as a cut line can mean another command (a target folder cut
// short names a folder outside the work folder): it is not run at all.
// The interpreter's exit status is the archiver's. An interpreter that
// cannot be started, or an archiver it cannot start, is a fault of this
// machine: the run ends with one line naming what is missing.
#include <cstdlib>
#include <cstring>

#include "dos/errors.h"
#include "dos/interpreter.h"
#include "router/router.h"

bool command_failed = false;
bool archive_refused = false;

bool fits_command_tail(const Text& tail) {
  return tail.len <= kCommandTailMax;
}

// The program word of a command tail: the text after "/c " up to the next blank.
static Text program_word(const Text& tail) {
  Text word;
  for (size_t i = 3; i < tail.len && tail.s[i] != ' '; ++i) text_append(word, tail.s[i]);
  return word;
}

[[noreturn]] static void missing_program(const Text& line) {
  write_line(line);
  std::_Exit(kMissingProgramStatus);
}

bool run_command(const Text& tail) {
  archive_refused = false;
  if (!fits_command_tail(tail)) {
    command_failed = true;
    return false;
  }
  if (comspec.len > kProgramPathMax) missing_program(kNoInterpreterPrefix + comspec + ".");
  // The interpreter gets "/c" and the command line as its two arguments.
  const char* line = tail.s;
  if (std::strncmp(line, "/c ", 3) == 0) line += 3;
  int status = 0;
  if (dos::run_interpreter(comspec.s, line, &status) != dos::kOk)
    missing_program(kNoInterpreterPrefix + comspec + ".");
  if (status == dos::kNotStartedStatus)
    missing_program(kNoArchiverPrefix + program_word(tail) + kNoArchiverSuffix);
  if (status != 0) command_failed = true;
  archive_refused = status == kArchiveRefusedStatus;
  return status == 0;
}
