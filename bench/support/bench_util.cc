#include "bench/support/bench_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

void die(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

namespace {

// Waits for a child to end without reaping it, and reads its own user and
// system time (fields 14 and 15 of /proc/PID/stat) while it can.
double own_cpu_at_exit(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(all.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

int run(const std::vector<std::string>& argv, const RunOptions& options, double* cpu_seconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string& out = options.stdout_path.empty() ? "/dev/null" : options.stdout_path;
  const std::string& err = options.stderr_path.empty() ? "/dev/null" : options.stderr_path;
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char** env = options.env.empty() ? environ : envp.data();
  pid_t pid;
  int rc = argv[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env)
               : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) die("cannot start " + argv[0]);
  if (options.own_cpu_seconds != nullptr) *options.own_cpu_seconds += own_cpu_at_exit(pid);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (cpu_seconds != nullptr) {
    *cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255 + WTERMSIG(status);
}

double timed_run(const std::vector<std::string>& argv, const RunOptions& options,
                 double* cpu_seconds) {
  const double start = now();
  const int status = run(argv, options, cpu_seconds);
  const double took = now() - start;
  if (status != 0) die(argv[0] + " ended with status " + std::to_string(status));
  return took;
}

void shell(const std::string& line) {
  if (std::system(line.c_str()) != 0) die("failed: " + line);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) die("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) die("cannot read " + path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

uint64_t file_size(const std::string& path) {
  return fs::file_size(path);
}

std::string make_temp_dir(const std::string& tag, const std::string& parent) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = !parent.empty()                  ? parent
                          : tmp != nullptr && *tmp != '\0' ? std::string(tmp)
                                                           : "/tmp";
  std::string pattern = dir + "/" + tag + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) die("cannot make a folder like " + pattern);
  return pattern;
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  double load = -1;
  in >> load;
  return load;
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

void make_dirs(const std::string& path) {
  fs::create_directories(path);
}

void copy_file(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string bin_dir() {
  return BENCH_BIN_DIR;
}

std::vector<std::string> machine_env(const std::string& root, const std::string& tool_dir,
                                     const std::string& comspec) {
  std::vector<std::string> env = {
      "DOSROOT=" + root,
      "GTPATH=C:\\GT",
      "COMSPEC=" + comspec,
      "PATH=" + tool_dir + ":/usr/local/bin:/usr/bin:/bin",
      "DOSCLOCK=1994-06-16 14:05:00",
  };
  for (const char* name : {"HOME", "LANG", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace bench
