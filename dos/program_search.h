// Finding a program by name the way DOS's loader looks for a command that has
// no path: first in the current DOS directory, then in each host folder that
// the PATH variable names (":"-separated; empty entries are skipped, since
// the host's own working directory means nothing on the machine).
//
// The name is matched without regard to letter case, as every DOS name is;
// only regular files count. The first match wins.
#pragma once
#include <cstddef>

namespace dos {

// The host path of the program `name` (a plain DOS name such as
// "command.com") in *host_out; kFileNotFound when it is nowhere.
[[nodiscard]] int find_program(const char* name, char* host_out, size_t cap);

}  // namespace dos
