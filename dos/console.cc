/*
 * Sends bytes to standard output and standard error with raw write calls, and turns a host failure
 * into a DOS error code.
 */
#include "dos/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dos/errors.h"

namespace dos {

static int write_all(int fd, const char* s, size_t len) {
  // write may take only part of the bytes, so s and len advance by n; an interrupted call is
  // simply repeated.
  while (len > 0) {
    ssize_t n = ::write(fd, s, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kWriteFault;
    }
    s += n;
    len -= static_cast<size_t>(n);
  }
  return kOk;
}

int con_write(const char* s, size_t len) {
  return write_all(1, s, len);
}
int con_write(const char* s) {
  return con_write(s, std::strlen(s));
}

int con_line(const char* s, size_t len) {
  // One write for the text and its line end keeps a line whole.
  char buf[512];
  // Text of up to 510 bytes fits with its line end.
  if (len + 2 <= sizeof buf) {
    std::memcpy(buf, s, len);
    buf[len] = '\r';
    buf[len + 1] = '\n';
    return write_all(1, buf, len + 2);
  }
  int rc = write_all(1, s, len);
  return rc != kOk ? rc : write_all(1, "\r\n", 2);
}

int con_line(const char* s) {
  return con_line(s, std::strlen(s));
}

void con_error(const char* s) {
  write_all(2, s, std::strlen(s));
  write_all(2, "\n", 1);
}

}  // namespace dos
