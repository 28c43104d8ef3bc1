// Shared by the reliability tests: a DOS machine with an outbound folder of
// mail bags, the router run in a process group of its own (so that a test
// can kill it together with everything it started), the bags read back with
// Debian's reference tools, and snapshots of a whole folder tree.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "test_machine.h"

namespace reliability {

// The machine's node is 100/005; the clock is pinned to a Thursday at 14:05,
// so this node's stamp is th14.
constexpr const char* kSchedule = "NET=100\r\nNODE=005\r\n";
constexpr const char* kClock = "1994-06-16 14:05:00";

// A message as the host writes it.
std::string message(const std::string& from, const std::string& route, const std::string& origin,
                    const std::string& body = "Hello there.\r\n");
// A message from `from` as a node beyond this one sent it (origin 300/007,
// not yet stamped); the same message as this node stamps it in a bag
// addressed to 200/3, as G0001003.200 is; and the console lines of it
// routed as the member `member` of such a bag.
std::string honest_message(const std::string& from);
std::string stamped_message(const std::string& from);
std::string routed_lines(const std::string& member, const std::string& from);
// Text lines that deflate and crunch well, repeatable from `seed`.
std::string filler_text(size_t len, unsigned seed);

// One archive to be made by the reference tools: members in order, each a
// name and its bytes (an interior bag is itself an Archive, see below).
struct Archive {
  std::string name;
  bool arc = false;  // ARC (Debian arc, stored) or ZIP (Debian zip)
  std::vector<std::pair<std::string, std::string>> files;  // plain members
  std::vector<Archive> interiors;                          // interior bags, after the files
};

// The bytes of an archive made with Debian's zip or arc in a scratch folder
// under `scratch` (a host folder).
std::string build_archive(const Archive& a, const std::string& scratch);

// What a group bag holds, read with the reference tools: for every member
// that is itself an archive (a ZIP or ARC head) one entry per member of it,
// "INTERIOR/MEMBER", and for every other member one entry, "MEMBER".
// `valid` is false when the reference tool's test of the bag or of one of
// its interior bags fails, or an interior bag cannot be read; `problem`
// then says which.
struct BagContents {
  bool valid = true;
  std::string problem;
  std::map<std::string, std::string> entries;
};
BagContents read_bag(const std::string& host_path, const std::string& scratch);

// One member of an archive, taken out alone with the reference tools (for
// archives whose other members those tools refuse, such as names with
// folders that climb out); `names` leads through the interior bags, as in
// {"B0000001.ZIP", "M0000001.MSG"}. "<missing>" when it cannot be read.
std::string read_member(const std::string& host_path, const std::vector<std::string>& names,
                        const std::string& scratch);

// Lays out this node's side of a machine for a run: the schedule file of
// net 100 node 5 in C:\GT, the outbound folder C:\MAILOUT, the host folder
// scratch (for reading bags back), and the run's environment: GTPATH C:\GT,
// COMSPEC the built interpreter, the clock pinned at kClock.
void set_up_node(testing_support::TestMachine& m);

// The router, run on a machine in a process group of its own (the run ends
// when the last process of the group has), its standard output and errors
// together in `out`; `extra_env` is laid over the machine's environment.
testing_support::RunResult run_router(const testing_support::TestMachine& machine,
                                      const std::map<std::string, std::string>& extra_env,
                                      const std::vector<std::string>& args);

// Every entry of a host folder tree: relative path -> "d <mode>" for a
// folder, "f <mode> <bytes>" for a file, "l <target>" for a link.
std::map<std::string, std::string> snapshot(const std::string& host_dir);

// The command lines a trap interpreter recorded (NUL-separated records).
std::vector<std::string> recorded_lines(const std::string& log_path);

}  // namespace reliability
