// The console: standard output, written at once (no buffering, so the lines
// of this program and of the programs it starts stay in order). Every line
// ends with CR LF. A failed write reports kWriteFault. A program that has
// no one else to tell about a console it cannot write may drop the result;
// the router does not, its console is under the automatic I/O check.
#pragma once
#include <cstddef>

namespace dos {

int con_write(const char* s, size_t len);
int con_write(const char* s);
// The text and CR LF.
int con_line(const char* s, size_t len);
int con_line(const char* s);
// Standard error, for host-side messages that must not mix with the output.
void con_error(const char* s);

}  // namespace dos
