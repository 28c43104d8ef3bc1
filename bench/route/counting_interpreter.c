/* Stands in for the command interpreter in the benchmark's counting run:
   writes the command line it was given to the file $ROUTE_BENCH_LOG, one
   line each, then becomes the real interpreter $ROUTE_BENCH_COMSPEC with the
   same arguments. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* log = getenv("ROUTE_BENCH_LOG");
  const char* real = getenv("ROUTE_BENCH_COMSPEC");
  if (log == NULL || real == NULL) return 127;
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return 127;
  /* One write per line, so that a line is never split. */
  char line[4096];
  size_t len = 0;
  for (int i = 1; i < argc; ++i) {
    size_t n = strlen(argv[i]);
    if (len + n + 2 > sizeof line) return 127;
    memcpy(line + len, argv[i], n);
    len += n;
    line[len++] = i + 1 < argc ? ' ' : '\n';
  }
  if (write(fd, line, len) != (ssize_t)len) return 127;
  close(fd);
  argv[0] = (char*)real;
  execv(real, argv);
  return 127;
}
