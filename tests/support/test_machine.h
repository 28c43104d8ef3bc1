// Test support: a throw-away DOS machine in a temporary folder with
// host-side helpers, a way to run the real programs on it with a chosen
// environment (see process.h for what a run can do), the paths of the built
// programs, and scoped changes of this process's environment, of globals and
// of its standard output.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "built_programs.h"
#include "host_files.h"
#include "process.h"

namespace testing_support {

class TestMachine {
 public:
  // Makes $TMPDIR/dos.XXXXXX (or PARENT/dos.XXXXXX) with the given drive
  // folders (e.g. "C", "ACD"; "" for none).
  explicit TestMachine(const std::string& drives = "C", const std::string& parent = "");
  // Removes the folder, unless KEEP_TEST_MACHINE is set.
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  const std::string& root() const { return root_; }
  // Host path of a path under the root given with "/" ("C/MAILOUT/X").
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }

  void mkdir(const std::string& rel) const;  // with parents
  // Creates or empties the file (and its folders) and writes the bytes.
  void write(const std::string& rel, const std::string& bytes) const;
  void write(const std::string& rel, const std::string& bytes, unsigned mode) const;
  // The file's bytes; "<missing REL>" when there is none.
  std::string read(const std::string& rel) const;
  bool exists(const std::string& rel) const;
  bool is_dir(const std::string& rel) const;
  // Entry names of a folder, sorted.
  std::vector<std::string> list(const std::string& rel) const;
  // Every entry below a folder, as sorted relative paths; folders end in "/".
  std::vector<std::string> tree(const std::string& rel) const;
  void chmod(const std::string& rel, unsigned mode) const;
  void set_mtime(const std::string& rel, long long seconds) const;
  // Copies a host program into the machine, executable.
  void place_program(const std::string& from, const std::string& rel) const;
  // Empties a folder and lays out new files in it: a disk swap.
  void replace_files(const std::string& rel, const std::map<std::string, std::string>& files) const;
  // The text of the host layer's shared state file (current drive and
  // folders), "" when there is none.
  std::string state() const;

  // Environment for runs: DOSROOT is set; PATH defaults to the build's bin
  // folder then /usr/bin:/bin. A run adds HOME=/tmp and TZ=UTC unless set.
  std::map<std::string, std::string> env;

  // Runs a program (host path) with arguments, standard input `input`.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "") const;
  // The same with everything a run can be asked for: `options.env` is laid
  // over `env`, and the names in `options.unset` are left out (HOME and TZ
  // too); with `options.inherit_env` all that is laid over this process's
  // environment, and HOME and TZ are left as they are. A run that goes wrong on the test's side
  // (its deadline passed, a prompt never came) is a test failure, unless `expect_problem`.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                RunOptions options, bool expect_problem = false) const;

 private:
  std::string root_;
};

// Runs a host command line through /bin/sh in `dir` with this process's
// environment; for driving reference tools (zip, unzip, arc) in tests.
RunResult shell(const std::string& command, const std::string& dir = ".");

// Whether DOSBox, the DOS shell some tests compare ours with, is installed.
bool have_dosbox();

// Runs DOSBox headless (no window, no sound, as many cycles as it can) on
// the machine: its [autoexec] mounts each drive letter of `drives` on the
// machine's folder of that letter, then runs `autoexec`, then exits. Its
// configuration goes to the machine's dosbox.conf and its HOME is the
// machine's folder H. Returns the status of the run: 0 when DOSBox ran the
// lines and exited, 124 when it was still running after `deadline_s`.
int run_dosbox(const TestMachine& m, const std::string& drives,
               const std::vector<std::string>& autoexec, int deadline_s = 60);

// Sets (or with nullptr unsets) a variable of this process's environment for
// the life of the object, and calls tzset() both ways.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_;
};

// Keeps a variable's value and puts it back at the end of the scope: for
// tests that set the globals of the code under test.
template <typename T>
class Restore {
 public:
  explicit Restore(T& variable) : variable_(variable), saved_(variable) {}
  ~Restore() { variable_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& variable_;
  T saved_;
};

// Takes away, at the end of the scope, what a test mounted over `dir`
// (if it is still there), so that a failed check leaves no mount behind.
struct Unmount {
  std::string dir;
  ~Unmount();
};

// Catches what this process writes to a file descriptor (standard output
// by default) from construction until take() or the end of the object.
class CapturedOutput {
 public:
  explicit CapturedOutput(int fd = 1);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  // Gives the descriptor back and returns what was written to it.
  std::string take();

 private:
  int fd_;
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace testing_support
