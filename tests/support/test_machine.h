// Test support: a throw-away DOS machine in a temporary folder, and a way to
// run the real programs on it with a chosen environment.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
  int status = -1;  // exit status; 128 + signal when killed
};

class TestMachine {
 public:
  // Makes $TMPDIR/dosXXXXXX with the given drive folders (e.g. "C").
  explicit TestMachine(const std::string& drives = "C");
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a path under the root given with "/" ("C/MAILOUT/X").
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }

  void mkdir(const std::string& rel) const;  // with parents
  void write(const std::string& rel, const std::string& bytes) const;
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  // Entry names of a folder, sorted.
  std::vector<std::string> list(const std::string& rel) const;

  // Environment for runs: DOSROOT is set; PATH defaults to the build's bin
  // folder then /usr/bin:/bin.
  std::map<std::string, std::string> env;

  // Runs a program (host path) with arguments, standard input `input`.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "") const;

 private:
  std::string root_;
};

// Runs a host command line through /bin/sh in `dir` and returns its output;
// for driving reference tools (zip, unzip, arc) in tests.
RunResult shell(const std::string& command, const std::string& dir = ".");

// Folder of the built programs (build/bin).
std::string bin_dir();

}  // namespace testing_support
