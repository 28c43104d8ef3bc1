// Shared by the bridge's tests: a machine with mail bags for the router,
// its native twin, the host side (baghaul-bridge) running beside a test,
// and DOSBox started without a display on the machine's drive C:.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "test_machine.h"

namespace bridge_test {

// The host side's own statuses, as BAGHAUL.COM ends with them.
constexpr int kNoHostStatus = 250;
constexpr int kRefusedStatus = 251;

// Lays out the router's machine: the schedule file of node 100/005, two
// changed group bags in C:\MAILOUT (ZIP and ARC, with interior bags and
// messages from beyond this node), the folder C:\BAGHAUL, and the
// environment of a run (GTPATH C:\GT, COMSPEC, the clock pinned).
void lay_out(testing_support::TestMachine& m);
// The names of the bags lay_out puts in C:\MAILOUT.
std::vector<std::string> bag_names();

// The native router run on the machine as a shell runs it: standard output
// alone in `out`.
testing_support::RunResult run_native(const testing_support::TestMachine& m,
                                      const std::vector<std::string>& args);

// baghaul-bridge DOSROOT, started with the machine's environment and
// stopped (SIGTERM) when the object ends; its standard error goes to
// DOSROOT/bridge.log.
class Bridge {
 public:
  explicit Bridge(const testing_support::TestMachine& m,
                  const std::vector<std::string>& extra = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

 private:
  pid_t pid_ = -1;
};

// Host path of the assembled BAGHAUL.COM.
std::string baghaul_com();
using testing_support::have_dosbox;

// Runs DOSBox on the machine (drive C: mounted from DOSROOT/C, C:\ current)
// with GTPATH=C:\GT and `env_lines` ("SET NAME=VALUE" lines) set, then the
// batch file C:\EVENT.BAT holding `batch` (CR LF lines); it exits when the
// batch file ends. BAGHAUL.COM lies in C:\GT. The status of the run; a
// DOSBox that hangs is killed after `deadline_s`.
int run_dosbox(const testing_support::TestMachine& m, const std::vector<std::string>& batch,
               const std::vector<std::string>& env_lines = {}, int deadline_s = 120);

// Batch lines that write the errorlevel the last program ended with, as a
// number, into the DOS file `file`.
std::vector<std::string> errorlevel_into(const std::string& file);

}  // namespace bridge_test
