/*
 * Starts a program on the test machine and reads back the commands it issued. Both ways of running
 * share one set of options and differ in their keys: run() supplies them all beforehand,
 * run_typed() passes a list of exchanges. The recording on R: outlives a run, so tests clear that
 * drive between runs.
 */
#include "tests/install/installer_machine.h"

namespace install_test {

namespace {

// A run gets nothing of the test's own environment.
testing_support::RunOptions options_of(const std::map<std::string, std::string>& env) {
  testing_support::RunOptions options;
  options.env = env;
  // A name given in `env` must stay out of the unset list, or the two settings would conflict.
  for (const char* name : {"HOME", "TZ"})
    if (env.count(name) == 0) options.unset.push_back(name);
  options.deadline_ms = 30000;
  return options;
}

}  // namespace

RunResult InstallerMachine::run(const std::string& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                const std::string& keys) const {
  testing_support::RunOptions options = options_of(env);
  options.input = keys;
  options.input_from_file = true;
  return machine.run(program, args, options);
}

RunResult InstallerMachine::run_typed(const std::string& program,
                                      const std::vector<std::string>& args,
                                      const std::map<std::string, std::string>& env,
                                      const std::vector<Exchange>& exchanges) const {
  testing_support::RunOptions options = options_of(env);
  options.exchanges = exchanges;
  return machine.run(program, args, options);
}

std::vector<std::string> InstallerMachine::recorded() const {
  std::vector<std::string> lines;
  // No recording file means no command was recorded, which gives an empty list.
  if (!machine.exists("R/LINES.TXT")) return lines;
  const std::string text = machine.read("R/LINES.TXT");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // A last line without CR LF still counts: "cls\r\nmd x" gives "cls" and "md x", and `start`
    // then lies past the end.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

}  // namespace install_test
