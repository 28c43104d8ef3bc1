// The interpreter's end-to-end tests: a throw-away machine set up for its
// runs, and build/bin/command run on it.
#pragma once
#include <string>
#include <vector>

#include "test_machine.h"

namespace command_test {

using testing_support::RunOptions;
using testing_support::RunResult;
namespace programs = testing_support::programs;

// Drives C:, A: and D:, and a host folder "hostbin" (outside the drives)
// that is the only PATH entry; a run gets DOSROOT and PATH only.
class CommandMachine : public testing_support::TestMachine {
 public:
  CommandMachine();
  std::string host_bin() const { return host("hostbin"); }
};

// Runs the interpreter with these arguments (after its name) on the
// machine, its standard input a file holding `input`.
RunResult run_command(const CommandMachine& m, const std::vector<std::string>& args,
                      const std::string& input = "", RunOptions options = {});
// command /c LINE
RunResult run_line(const CommandMachine& m, const std::string& line);

}  // namespace command_test
