// A throw-away DOS machine for the installers' end-to-end tests: DOSROOT is a
// fresh temporary folder whose subfolders A, C and D are the drives (R holds
// the log of the recording interpreter). Host-side helpers lay out disks and
// inspect them behind the machine's back, and run a program on the machine
// with its own environment, capturing the console bytes and its status.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace install_test {

// One exchange at a prompt: wait until the console shows `prompt` (after the
// previous one), do `act` (a disk swap, say), then type `key`.
struct Exchange {
  std::string prompt;
  std::function<void()> act;
  std::string key = "x";
};

struct Outcome {
  int status = -1;
  std::string console;    // standard output, byte for byte
  std::string errors;     // standard error
  size_t keys_read = 0;   // run(): bytes taken from the prepared input
  size_t keys_typed = 0;  // run_typed(): keys typed at the prompts
  bool timed_out = false;
};

class InstallerMachine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string host(const std::string& rel) const;
  void write_host(const std::string& rel, const std::string& bytes) const;
  std::string read_host(const std::string& rel) const;
  void make_host_dir(const std::string& rel) const;
  bool host_exists(const std::string& rel) const;
  bool host_is_dir(const std::string& rel) const;
  // Every entry below a folder, as sorted relative paths ("KORVANE/DBFS/").
  std::vector<std::string> host_tree(const std::string& rel) const;
  // Copies a host program into the machine, executable.
  void place_program(const std::string& from, const std::string& rel) const;
  // Empties a drive folder and lays out new files: a disk swap.
  void swap_disk(const std::string& drive, const std::map<std::string, std::string>& files) const;
  // The text of the machine's shared state file, "" when there is none.
  std::string machine_state() const;

  // Runs a program with DOSROOT and the given variables only. The input is
  // a prepared file of `keys`.
  Outcome run(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, const std::string& keys = "") const;
  // Runs a program whose input is typed prompt by prompt; after the last
  // exchange the input ends.
  Outcome run_typed(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::vector<Exchange>& exchanges) const;

  // The lines the recording interpreter was handed, in order.
  std::vector<std::string> recorded() const;

  std::string root_;
};

// The bytes of a host file (the fixture programs).
std::string read_file(const std::string& host_path);

}  // namespace install_test
