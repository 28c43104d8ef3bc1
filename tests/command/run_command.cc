/*
 * Prepares the interpreter's test machine and starts the interpreter on it, with run_line as a
 * short form of run_command.
 */
#include "tests/command/run_command.h"

namespace command_test {

CommandMachine::CommandMachine() : TestMachine("CAD") {
  mkdir("hostbin");
  env = {{"DOSROOT", root()}, {"PATH", host_bin()}};
}

RunResult run_command(const CommandMachine& m, const std::vector<std::string>& args,
                      const std::string& input, RunOptions options) {
  options.input = input;
  options.input_from_file = true;
  // A variable the caller set in options.env is kept; otherwise it is removed from the run.
  for (const char* name : {"HOME", "TZ"})
    if (options.env.count(name) == 0) options.unset.push_back(name);
  return m.run(programs::kCommand, args, options);
}

RunResult run_line(const CommandMachine& m, const std::string& line) {
  return run_command(m, {"/c", line});
}

}  // namespace command_test
