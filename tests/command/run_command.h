// A throw-away DOS machine for the interpreter's end-to-end tests, and a way
// to run build/bin/command on it.
#pragma once
#include <string>
#include <vector>

namespace command_test {

// A fresh DOSROOT (removed at the end) with drives C:, A: and D:, and a
// host folder "hostbin" (outside the machine) that is the only PATH entry.
class TempMachine {
 public:
  TempMachine();
  ~TempMachine();
  const std::string& root() const { return root_; }
  // The host path of a DOS-style relative path under the root: "C/KORVANE".
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }
  std::string host_bin() const { return root_ + "/hostbin"; }

  void write(const std::string& rel, const std::string& bytes, int mode = 0644) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  void make_dir(const std::string& rel) const;
  // The shared state file the host layer keeps (current drive and folders).
  std::string state() const;

  std::string path_value;  // PATH for the runs; host_bin() unless changed

 private:
  std::string root_;
};

struct RunResult {
  int status;
  std::string out;
};

// Runs the interpreter with these arguments (after its name) on the
// machine, with standard input read from `input`.
RunResult run_command(const TempMachine& m, const std::vector<std::string>& args,
                      const std::string& input = "");
// command /c LINE
RunResult run_line(const TempMachine& m, const std::string& line);

// The bytes of a host file.
std::string read_host_file(const std::string& path);

}  // namespace command_test
