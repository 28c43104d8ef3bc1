// baghaul-bridge DOSROOT: the host side of BAGHAUL.COM for the DOS machine
// in DOSROOT (see bridge.h).
#include <cstdio>
#include <cstring>

#include "dos/clock.h"
#include "dos/environment.h"
#include "dos/errors.h"
#include "dos/machine.h"
#include "dos/this_program.h"
#include "tools/bridge/bridge.h"

namespace {

constexpr char kMe[] = "baghaul-bridge";

void usage() {
  std::printf(
      "Usage: %s [--once] [--router PROGRAM] DOSROOT\n"
      "Answers the calls of BAGHAUL.COM from inside a DOS emulator whose drive C: is\n"
      "DOSROOT/C: each runs the BAGHAUL beside this program on the machine DOSROOT.\n"
      "  --once            answer the calls waiting now, then end\n"
      "  --router PROGRAM  the host path of the BAGHAUL to run\n"
      "COMSPEC, PATH and DOSCLOCK are passed on to BAGHAUL; GTPATH comes with each call.\n"
      "Manual: man baghaul-bridge\n",
      kMe);
}

int fail_usage(const char* what) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kMe, what, kMe);
  return 1;
}

}  // namespace

// Returns 0 after --help or a finished --once, 1 for arguments it cannot use, 2 when the router or
// the folder cannot be settled, and 33 when another bridge holds the lock. Without --once the last
// loop never returns.
int main(int argc, char** argv) {
  bool once = false;
  const char* router = nullptr;
  const char* root = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      usage();
      return 0;
    } else if (std::strcmp(argv[i], "--once") == 0) {
      once = true;
    } else if (std::strcmp(argv[i], "--router") == 0) {
      // The next argument is taken whatever it looks like, so "--router --once" names a program
      // called --once.
      if (++i == argc) return fail_usage("--router needs a program");
      router = argv[i];
    } else if (argv[i][0] == '-' || root != nullptr) {
      return fail_usage("one folder, DOSROOT, and the options above");
    } else {
      root = argv[i];
    }
  }
  if (root == nullptr) return fail_usage("the machine's folder, DOSROOT, is missing");
  static char beside[4096];
  if (router == nullptr) {
    // The 16 bytes held back leave room for "/BAGHAUL" and its zero, 9 in all.
    if (!dos::this_program_folder(beside, sizeof beside - 16)) {
      std::fprintf(stderr, "%s: cannot tell where it is installed: give --router\n", kMe);
      return 2;
    }
    std::strcat(beside, "/BAGHAUL");
    router = beside;
  }
  // This goes into the bridge's own environment, from which the router's run gets its DOSROOT.
  if (!dos::set_env("DOSROOT", root)) return fail_usage("DOSROOT cannot be set");
  dos::require_machine(kMe);
  int rc = bridge::start_bridge();
  if (rc == dos::kLockViolation) {
    std::fprintf(stderr, "%s: another baghaul-bridge serves %s\n", kMe, dos::machine_root());
    return 33;
  }
  if (rc != dos::kOk) {
    std::fprintf(stderr, "%s: cannot use %s on %s: %s\n", kMe, bridge::kFolder, dos::machine_root(),
                 dos::error_text(rc));
    return 2;
  }
  if (once) {
    // One call takes a batch of at most 64, so it is repeated until a pass answers none: 100
    // waiting requests go as 64, then 36, then 0. A request that cannot be taken is not counted
    // and so does not keep the loop going.
    while (bridge::answer_waiting(router) > 0) {
    }
    return 0;
  }
  for (;;) {
    // The pause comes only after an idle pass; a backlog is worked off without waiting.
    if (bridge::answer_waiting(router) == 0) dos::pause_ms(bridge::kPollMs);
  }
}
