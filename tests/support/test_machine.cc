#include "test_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

std::string bin_dir() {
  return TEST_BIN_DIR;
}

TestMachine::TestMachine(const std::string& drives) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = buf.data();
  for (char d : drives) mkdir(std::string(1, d));
  env["DOSROOT"] = root_;
  env["PATH"] = bin_dir() + ":/usr/bin:/bin";
}

TestMachine::~TestMachine() {
  if (std::getenv("KEEP_TEST_MACHINE") == nullptr) {
    // Make everything writable again first: tests make read-only files and drives.
    shell("chmod -R u+w '" + root_ + "' 2>/dev/null; rm -rf '" + root_ + "'");
  }
}

void TestMachine::mkdir(const std::string& rel) const {
  std::string path = root_;
  std::stringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    path += "/" + part;
    ::mkdir(path.c_str(), 0777);
  }
}

void TestMachine::write(const std::string& rel, const std::string& bytes) const {
  auto slash = rel.rfind('/');
  if (slash != std::string::npos) mkdir(rel.substr(0, slash));
  std::ofstream f(host(rel), std::ios::binary | std::ios::trunc);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + rel);
}

std::string TestMachine::read(const std::string& rel) const {
  std::ifstream f(host(rel), std::ios::binary);
  if (!f) return std::string("<missing ") + rel + ">";
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool TestMachine::exists(const std::string& rel) const {
  struct stat st;
  return ::lstat(host(rel).c_str(), &st) == 0;
}

std::vector<std::string> TestMachine::list(const std::string& rel) const {
  std::vector<std::string> names;
  DIR* d = ::opendir(host(rel).c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.push_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

RunResult spawn_and_collect(const std::vector<std::string>& argv_s,
                            const std::vector<std::string>& env_s, const std::string& input,
                            const std::string& dir) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
  for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
    posix_spawn_file_actions_addclose(&fa, fd);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env_s) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  int rc =
      posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), env_s.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = "cannot start " + argv_s[0];
    return result;
  }
  // Feed the input and drain both outputs without deadlocking.
  size_t fed = 0;
  if (input.empty()) close(in_pipe[1]);
  bool in_open = !input.empty(), out_open = true, err_open = true;
  signal(SIGPIPE, SIG_IGN);
  while (out_open || err_open || in_open) {
    std::vector<pollfd> fds;
    if (out_open) fds.push_back({out_pipe[0], POLLIN, 0});
    if (err_open) fds.push_back({err_pipe[0], POLLIN, 0});
    if (in_open) fds.push_back({in_pipe[1], POLLOUT, 0});
    if (poll(fds.data(), fds.size(), 60000) <= 0) break;
    for (auto& p : fds) {
      if (p.revents == 0) continue;
      if (p.fd == in_pipe[1]) {
        ssize_t n = ::write(in_pipe[1], input.data() + fed, input.size() - fed);
        if (n > 0) fed += static_cast<size_t>(n);
        if (n <= 0 || fed == input.size()) {
          close(in_pipe[1]);
          in_open = false;
        }
        continue;
      }
      char buf[65536];
      ssize_t n = ::read(p.fd, buf, sizeof buf);
      bool is_out = p.fd == out_pipe[0];
      if (n <= 0) {
        close(p.fd);
        (is_out ? out_open : err_open) = false;
      } else {
        (is_out ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  if (in_open) close(in_pipe[1]);
  if (out_open) close(out_pipe[0]);
  if (err_open) close(err_pipe[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  result.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return result;
}

}  // namespace

RunResult TestMachine::run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input) const {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envs;
  for (auto& [k, v] : env) envs.push_back(k + "=" + v);
  if (env.find("HOME") == env.end()) envs.push_back("HOME=/tmp");
  if (env.find("TZ") == env.end()) envs.push_back("TZ=UTC");
  return spawn_and_collect(argv, envs, input, "");
}

RunResult shell(const std::string& command, const std::string& dir) {
  return spawn_and_collect({"/bin/sh", "-c", command}, {}, "", dir);
}

}  // namespace testing_support
