// A small outbound folder for runs that go wrong on purpose (a failed file
// operation, a full drive): a ZIP and an ARC group bag with interior bags
// of both kinds and three messages, routed once on a plain machine for
// reference, and the checks every such run must pass.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "bag_world.h"

namespace reliability {

struct GroupBytes {
  std::string name;
  std::string bytes;
};
using State = std::map<std::string, BagContents>;  // group bag name -> contents

struct Reference {
  std::vector<GroupBytes> groups;
  State before, after;  // before and after a run that goes right
  std::string out;      // that run's output
};

// Made once per test program.
const Reference& small_outbound_reference();
// The same for an outbound folder of one's own: the group bags built with
// the reference tools and routed once on a plain machine.
Reference make_reference(const std::vector<Archive>& workload);

// Lays the schedule, the outbound folder and the environment out on a machine.
void lay_out(testing_support::TestMachine& m, const std::vector<GroupBytes>& groups);
State read_state(const testing_support::TestMachine& m, const std::vector<GroupBytes>& groups);

// After a run that went wrong: every group bag valid, holding every entry it
// held, each as it was or as the reference run stamped it (never twice), and
// nothing more; a run that did less than the reference run said so (a status
// that is not 0, or a line the reference run did not write). Problems are
// added, each starting with `what`. True when the run did all the reference
// run did.
bool check_after_failed_run(const testing_support::TestMachine& m,
                            const testing_support::RunResult& run, const std::string& what,
                            std::vector<std::string>* problems);
// The bags alone, after whatever befell the machine (a run that failed, a
// power cut): every group bag of `ref` valid, holding every entry it held,
// each as it was or as the reference run stamped it (never twice), and
// nothing more. True when they are as the reference run left them. The
// entries lost or damaged are added to `lost` when it is not null.
bool check_bags_kept(const testing_support::TestMachine& m, const Reference& ref,
                     const std::string& what, std::vector<std::string>* problems,
                     int* lost = nullptr);
// One clean run reaches the reference end state and leaves nothing but the
// bags in the outbound folder; the run after it finds every bag unchanged.
void check_completion(const testing_support::TestMachine& m, const std::string& what,
                      std::vector<std::string>* problems);
void check_completion(const testing_support::TestMachine& m, const Reference& ref,
                      const std::string& what, std::vector<std::string>* problems);

}  // namespace reliability
