#include "dos/interpreter.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "dos/errors.h"
#include "dos/interpreter_server.h"
#include "dos/machine.h"
#include "dos/path.h"

namespace dos {

bool serving_turned_off() {
  char value[8];
  if (get_env(kServeSetting, value, sizeof value) < 0) return false;
  return ::strcasecmp(value, "off") == 0 || ::strcasecmp(value, "no") == 0 ||
         std::strcmp(value, "0") == 0;
}

int run_interpreter(const char* comspec, const char* line, int* status) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  *status = 0;
  if (comspec == nullptr || comspec[0] == '\0') return kOk;
  static char host[kHostPathMax], cwd[kHostPathMax];
  if (!serving_turned_off() && program_start_paths(comspec, host, sizeof host, cwd, sizeof cwd)) {
    // The server starts the line where this program is when the current
    // DOS directory is gone, as a started program would.
    if (cwd[0] == '\0' && ::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    bool served = false;
    const int rc = serve_line(host, cwd, line, status, &served);
    if (served) {
      reload_machine_state();
      return rc;
    }
  }
  const char* args[] = {"/c", line};
  return run_program(comspec, args, 2, status);
}

}  // namespace dos
