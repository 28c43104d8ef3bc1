// The start routine for the command interpreter: the program path is cut to
// 79 characters and the command tail to 126, the program is started and
// waited for, and nothing about its outcome is looked at.
#include <cstring>

#include "dos/process.h"
#include "router/router.h"

void run_command(const Text& tail) {
  Text program = copy_text(comspec, 1, 79);
  Text cut_tail = copy_text(tail, 1, 126);
  // The interpreter gets "/c" and the command line as its two arguments.
  const char* line = cut_tail.s;
  if (std::strncmp(line, "/c ", 3) == 0) line += 3;
  (void)dos::run_interpreter(program.s, line);
}
