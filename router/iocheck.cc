/*
 * Ends the run on a failed operation, with one formatted console line, an optional hint on
 * standard error and the low byte of the error code as exit status.
 */
#include "router/iocheck.h"

#include <cstdio>
#include <cstdlib>

#include "dos/console.h"

void runtime_error(int code, const char* place, const char* dos_path, const char* hint) {
  char line[400];
  if (dos_path != nullptr && dos_path[0] != '\0')
    std::snprintf(line, sizeof line, "Runtime error %03d at %s %s.", code, place, dos_path);
  else
    std::snprintf(line, sizeof line, "Runtime error %03d at %s.", code, place);
  // The status is not checked: io_check would lead back here, without end if the console itself
  // fails.
  dos::con_line(line);
  if (hint != nullptr) dos::con_error(hint);
  std::_Exit(code & 0xFF);
}
