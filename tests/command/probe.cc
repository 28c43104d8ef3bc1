// Reports how it was started: "cwd=<host working directory>" and one line
// "[<argument>]" per argument, on standard output. An argument "exit=N"
// makes it end with status N.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) std::strcpy(cwd, "?");
  std::printf("cwd=%s\n", cwd);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::printf("[%s]\n", argv[i]);
    if (std::strncmp(argv[i], "exit=", 5) == 0) status = std::atoi(argv[i] + 5);
  }
  return status;
}
