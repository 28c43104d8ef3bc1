/* Stands in for the command interpreter in the reliability tests: records
   every command line it is handed and can kill the whole run at a chosen one.

   Environment:
     TRAP_REAL      the real interpreter, started with the same arguments
     TRAP_LOG       file that gets each command line followed by a NUL byte
                    (NUL, since no command line can hold one)
     TRAP_TIMES     file that gets "<microseconds>\n" per line: how long the
                    real interpreter took (only for lines that are not killed)
     TRAP_COUNTER   file holding the number of lines handed over so far
     TRAP_KILL_AT   1-based number of the line at which to kill (0: never)
     TRAP_MODE      "before": kill without running the line;
                    "after":  run it to its end, then kill;
                    "during": start it, wait TRAP_DELAY_US microseconds, kill
     TRAP_NOTE      file that gets "during\n" when a "during" kill caught the
                    real interpreter still running, "after\n" when it had ended

   The kill is SIGKILL to the whole process group, which the test makes the
   router lead: the router, this program, the interpreter and the archiver
   die together, as on a power cut or a kill -9 of the session. */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static long env_number(const char* name) {
  const char* v = getenv(name);
  return v == NULL ? 0 : strtol(v, NULL, 10);
}

static void append_to(const char* path, const char* bytes, size_t len) {
  if (path == NULL) return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  /* One write, so that a record is never split. */
  if (write(fd, bytes, len) != (ssize_t)len) _exit(127);
  close(fd);
}

/* The joined command line: "/c" and the line, as the router hands them. */
static size_t joined_line(int argc, char** argv, char* out, size_t cap) {
  size_t len = 0;
  for (int i = 1; i < argc; ++i) {
    size_t n = strlen(argv[i]);
    if (len + n + 2 > cap) _exit(127);
    memcpy(out + len, argv[i], n);
    len += n;
    if (i + 1 < argc) out[len++] = ' ';
  }
  out[len] = '\0';
  return len;
}

/* Adds one to the counter file and returns the new count. */
static long next_count(const char* path) {
  long count = 0;
  if (path == NULL) return 0;
  FILE* f = fopen(path, "r");
  if (f != NULL) {
    if (fscanf(f, "%ld", &count) != 1) count = 0;
    fclose(f);
  }
  ++count;
  f = fopen(path, "w");
  if (f == NULL) _exit(127);
  fprintf(f, "%ld\n", count);
  fclose(f);
  return count;
}

static long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000L + ts.tv_nsec / 1000;
}

static void kill_the_run(void) {
  kill(0, SIGKILL);
  _exit(127); /* not reached */
}

int main(int argc, char** argv) {
  const char* real = getenv("TRAP_REAL");
  if (real == NULL) return 127;
  char line[8192];
  size_t len = joined_line(argc, argv, line, sizeof line);
  append_to(getenv("TRAP_LOG"), line, len + 1);
  long count = next_count(getenv("TRAP_COUNTER"));
  long kill_at = env_number("TRAP_KILL_AT");
  const char* mode = getenv("TRAP_MODE");
  int killing = kill_at > 0 && count == kill_at && mode != NULL;

  if (killing && strcmp(mode, "before") == 0) kill_the_run();

  argv[0] = (char*)real;
  long started = now_us();
  pid_t pid;
  if (posix_spawn(&pid, real, NULL, NULL, argv, environ) != 0) return 127;
  if (killing && strcmp(mode, "during") == 0) {
    long delay = env_number("TRAP_DELAY_US");
    if (delay > 0) usleep((useconds_t)delay);
    int status;
    const char* caught = waitpid(pid, &status, WNOHANG) == 0 ? "during\n" : "after\n";
    append_to(getenv("TRAP_NOTE"), caught, strlen(caught));
    kill_the_run();
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (killing) kill_the_run();
  char took[32];
  int n = snprintf(took, sizeof took, "%ld\n", now_us() - started);
  append_to(getenv("TRAP_TIMES"), took, (size_t)n);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
