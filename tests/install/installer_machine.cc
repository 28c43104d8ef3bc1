#include "tests/install/installer_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace install_test {

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 30000;

std::vector<std::string> environment_of(const std::string& root,
                                        const std::map<std::string, std::string>& env) {
  std::vector<std::string> out{"DOSROOT=" + root};
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

struct Child {
  pid_t pid = -1;
  int out_fd = -1;
  int err_fd = -1;
};

// Starts the program with its standard input from `in_fd` and its output
// and errors into pipes.
Child start(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, int in_fd) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  child.out_fd = out[0];
  child.err_fd = err[0];
  return child;
}

// Reads whatever is ready on the two pipes, waiting at most `ms`. False once
// both have ended.
bool pump(Child* child, Outcome* outcome, int ms) {
  pollfd fds[2] = {{child->out_fd, POLLIN, 0}, {child->err_fd, POLLIN, 0}};
  int open_fds = (child->out_fd >= 0) + (child->err_fd >= 0);
  if (open_fds == 0) return false;
  if (::poll(fds, 2, ms) <= 0) return true;
  std::string* sinks[2] = {&outcome->console, &outcome->errors};
  int* fd_of[2] = {&child->out_fd, &child->err_fd};
  for (int i = 0; i < 2; ++i) {
    if (*fd_of[i] < 0 || fds[i].revents == 0) continue;
    char buf[4096];
    ssize_t n = ::read(*fd_of[i], buf, sizeof buf);
    if (n > 0) {
      sinks[i]->append(buf, static_cast<size_t>(n));
    } else {
      ::close(*fd_of[i]);
      *fd_of[i] = -1;
    }
  }
  return true;
}

int elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - since)
                              .count());
}

// Reads the child's output to its end and waits for it.
void finish(Child* child, Outcome* outcome, std::chrono::steady_clock::time_point since) {
  while (pump(child, outcome, 100)) {
    if (elapsed_ms(since) > kTimeoutMs) {
      outcome->timed_out = true;
      ::kill(child->pid, SIGKILL);
      break;
    }
  }
  if (child->out_fd >= 0) ::close(child->out_fd);
  if (child->err_fd >= 0) ::close(child->err_fd);
  int wstatus = 0;
  ::waitpid(child->pid, &wstatus, 0);
  outcome->status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

std::string read_file(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void InstallerMachine::SetUp() {
  ::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not end the test
  char tmpl[] = "/tmp/install_test.XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  for (const char* drive : {"A", "C", "D", "R"}) make_host_dir(drive);
}

void InstallerMachine::TearDown() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string InstallerMachine::host(const std::string& rel) const {
  return root_ + "/" + rel;
}

void InstallerMachine::write_host(const std::string& rel, const std::string& bytes) const {
  fs::create_directories(fs::path(host(rel)).parent_path());
  std::ofstream(host(rel), std::ios::binary) << bytes;
}

std::string InstallerMachine::read_host(const std::string& rel) const {
  return read_file(host(rel));
}

void InstallerMachine::make_host_dir(const std::string& rel) const {
  fs::create_directories(host(rel));
}

bool InstallerMachine::host_exists(const std::string& rel) const {
  return fs::exists(fs::symlink_status(host(rel)));
}

bool InstallerMachine::host_is_dir(const std::string& rel) const {
  return fs::is_directory(host(rel));
}

std::vector<std::string> InstallerMachine::host_tree(const std::string& rel) const {
  std::vector<std::string> names;
  fs::path base(host(rel));
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    std::string name = fs::relative(entry.path(), base).string();
    names.push_back(entry.is_directory() ? name + "/" : name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void InstallerMachine::place_program(const std::string& from, const std::string& rel) const {
  write_host(rel, read_file(from));
  fs::permissions(host(rel), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

void InstallerMachine::swap_disk(const std::string& drive,
                                 const std::map<std::string, std::string>& files) const {
  for (const auto& entry : fs::directory_iterator(host(drive))) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : files) write_host(drive + "/" + name, bytes);
}

std::string InstallerMachine::machine_state() const {
  return host_exists("CURDIR.DAT") ? read_host("CURDIR.DAT") : "";
}

Outcome InstallerMachine::run(const std::string& program, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              const std::string& keys) const {
  std::string input = host("keys.in");
  std::ofstream(input, std::ios::binary) << keys;
  int in_fd = ::open(input.c_str(), O_RDONLY);
  Outcome outcome;
  auto since = std::chrono::steady_clock::now();
  Child child = start(program, args, environment_of(root_, env), in_fd);
  if (child.pid < 0) {
    ::close(in_fd);
    ADD_FAILURE() << "cannot start " << program;
    return outcome;
  }
  finish(&child, &outcome, since);
  // The program's input is this very open file: where it stands tells how
  // many bytes the program and the programs it started took.
  outcome.keys_read = static_cast<size_t>(::lseek(in_fd, 0, SEEK_CUR));
  ::close(in_fd);
  return outcome;
}

Outcome InstallerMachine::run_typed(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::map<std::string, std::string>& env,
                                    const std::vector<Exchange>& exchanges) const {
  int in[2];
  Outcome outcome;
  if (::pipe(in) != 0) return outcome;
  auto since = std::chrono::steady_clock::now();
  Child child = start(program, args, environment_of(root_, env), in[0]);
  ::close(in[0]);
  size_t seen = 0;
  for (const Exchange& exchange : exchanges) {
    size_t at;
    while ((at = outcome.console.find(exchange.prompt, seen)) == std::string::npos) {
      if (!pump(&child, &outcome, 100)) break;
      if (elapsed_ms(since) > kTimeoutMs) break;
    }
    if (at == std::string::npos) {
      ADD_FAILURE() << "the prompt never came: " << exchange.prompt << "\nconsole:\n"
                    << outcome.console;
      break;
    }
    seen = at + exchange.prompt.size();
    if (exchange.act) exchange.act();
    if (::write(in[1], exchange.key.data(), exchange.key.size()) ==
        static_cast<ssize_t>(exchange.key.size()))
      outcome.keys_typed += exchange.key.size();
  }
  ::close(in[1]);
  finish(&child, &outcome, since);
  return outcome;
}

std::vector<std::string> InstallerMachine::recorded() const {
  std::vector<std::string> lines;
  if (!host_exists("R/LINES.TXT")) return lines;
  std::string text = read_host("R/LINES.TXT");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace install_test
