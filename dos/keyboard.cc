/*
 * Reads one byte from handle 0, switching a terminal out of line mode and echo just for that read.
 */
#include "dos/keyboard.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace dos {

static int read_byte() {
  unsigned char c;
  for (;;) {
    // Unbuffered, so later bytes stay for whoever reads handle 0 next.
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

int read_key() {
  struct termios saved;
  if (!isatty(0) || tcgetattr(0, &saved) != 0) return read_byte();
  struct termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  int key = read_byte();
  tcsetattr(0, TCSANOW, &saved);
  return key;
}

}  // namespace dos
