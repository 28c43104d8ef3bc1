// Times one "command /c LINE" run against "/bin/sh -c LINE" doing the same,
// for a program that does nothing: found on PATH, found in the current
// folder, and with its output sent to the null device. Each figure is the
// median of RUNS runs (default 400), the two interpreters taking turns.
//
//   command_bench [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void die(const std::string& why) {
  std::fprintf(stderr, "command_bench: %s\n", why.c_str());
  std::exit(1);
}

// Runs a program with its output thrown away and returns the seconds it took.
double run(const std::vector<std::string>& args, const std::string& dir,
           const std::vector<std::string>& env) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
    die("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(args[0] + " " + args.back() + " failed");
  return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Case {
  const char* what;
  std::string dos_line;  // for command /c
  std::string sh_line;   // for /bin/sh -c
};

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 400;
  if (runs < 1) die("RUNS must be a positive number");
  char pattern[] = "/tmp/command_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) die("mkdtemp failed");
  std::string root = pattern, drive = root + "/C", bin = root + "/bin";
  fs::create_directory(drive);
  fs::create_directory(bin);
  fs::copy_file(NOTHING_BIN, bin + "/nothing");
  fs::copy_file(NOTHING_BIN, drive + "/NOTHING.EXE");
  // The program's folder comes after the usual ones, as the archivers' does.
  std::vector<std::string> env = {"DOSROOT=" + root, "PATH=/usr/local/bin:/usr/bin:/bin:" + bin};

  const Case cases[] = {
      {"program on PATH", "nothing", "nothing"},
      {"program in the current folder", "nothing", "./NOTHING.EXE"},
      {"program on PATH, output to the null device", "nothing >nul", "nothing >/dev/null"},
  };
  // The first case runs with no NOTHING.EXE in the current folder.
  std::printf("%-45s %12s %12s %8s\n", "one run of a program that does nothing", "command /c",
              "sh -c", "ratio");
  for (const Case& c : cases) {
    bool here = std::string(c.sh_line).rfind("./", 0) == 0;
    std::string dir = here ? drive : root;
    if (!here) fs::rename(drive + "/NOTHING.EXE", root + "/NOTHING.EXE");
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(run({COMMAND_BIN, "/c", c.dos_line}, dir, env));
      theirs.push_back(run({"/bin/sh", "-c", c.sh_line}, dir, env));
    }
    if (!here) fs::rename(root + "/NOTHING.EXE", drive + "/NOTHING.EXE");
    double a = median(ours), b = median(theirs);
    std::printf("%-45s %9.3f ms %9.3f ms %8.2f\n", c.what, a * 1e3, b * 1e3, a / b);
  }
  fs::remove_all(root);
  return 0;
}
