// The router's console: every write runs under the automatic I/O check.
#include "dos/console.h"

#include <cstring>

#include "router/iocheck.h"
#include "router/router.h"

void write_text(const char* s) {
  io_check(dos::con_write(s), "console", "");
}
void write_text(const Text& t) {
  io_check(dos::con_write(t.s, t.len), "console", "");
}
void write_line(const char* s) {
  io_check(dos::con_line(s), "console", "");
}
void write_line(const Text& t) {
  io_check(dos::con_line(t.s, t.len), "console", "");
}

void debug_line(const char* s) {
  if (debug_mode) write_line(s);
}
