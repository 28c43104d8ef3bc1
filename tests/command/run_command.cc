#include "tests/command/run_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace command_test {

namespace fs = std::filesystem;

TempMachine::TempMachine() {
  char pattern[] = "/tmp/command_test.XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  for (const char* d : {"C", "A", "D", "hostbin"}) fs::create_directory(root_ + "/" + d);
  path_value = host_bin();
}

TempMachine::~TempMachine() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempMachine::write(const std::string& rel, const std::string& bytes, int mode) const {
  std::string path = host(rel);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

std::string TempMachine::read(const std::string& rel) const {
  return read_host_file(host(rel));
}

bool TempMachine::exists(const std::string& rel) const {
  return fs::exists(host(rel));
}

void TempMachine::make_dir(const std::string& rel) const {
  fs::create_directories(host(rel));
}

std::string TempMachine::state() const {
  return read("CURDIR.DAT");
}

std::string read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

RunResult run_command(const TempMachine& m, const std::vector<std::string>& args,
                      const std::string& input) {
  std::string in_path = m.root() + "/stdin.txt", out_path = m.root() + "/stdout.txt";
  {
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    in << input;
  }
  std::vector<char*> argv;
  std::string bin = COMMAND_BIN;
  argv.push_back(bin.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string dosroot = "DOSROOT=" + m.root(), path = "PATH=" + m.path_value;
  char* envp[] = {dosroot.data(), path.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid;
  int rc = posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + bin);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  RunResult result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = read_host_file(out_path);
  ::unlink(out_path.c_str());
  ::unlink(in_path.c_str());
  return result;
}

RunResult run_line(const TempMachine& m, const std::string& line) {
  return run_command(m, {"/c", line});
}

}  // namespace command_test
