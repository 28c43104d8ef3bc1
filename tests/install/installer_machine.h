// The fixture of the installers' end-to-end tests: a throw-away machine
// whose drives are A, C and D (R holds the log of the recording
// interpreter), and runs of a program on it with DOSROOT and the given
// variables only.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "test_machine.h"

namespace install_test {

using testing_support::Exchange;
using testing_support::RunResult;
namespace programs = testing_support::programs;

class InstallerMachine : public ::testing::Test {
 protected:
  InstallerMachine() { machine.env = {{"DOSROOT", machine.root()}}; }

  // Runs a program with DOSROOT and `env` only, its input a prepared file
  // of `keys` (RunResult::keys_read tells how many the program took).
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::string& keys = "") const;
  // Runs a program whose input is typed prompt by prompt; after the last
  // exchange the input ends.
  RunResult run_typed(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env,
                      const std::vector<Exchange>& exchanges) const;

  // The lines the recording interpreter was handed, in order.
  std::vector<std::string> recorded() const;

  testing_support::TestMachine machine{"ACDR"};
};

}  // namespace install_test
