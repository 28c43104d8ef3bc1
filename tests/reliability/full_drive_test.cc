// The router on a drive that is full, or nearly: drive C (the schedule, the
// outbound folder, the work folder, the state file) is a tmpfs of its own,
// and a filler file leaves a chosen number of bytes free, stepped from none
// at all to more than a whole run needs. After each run on the full drive,
// no bag is damaged and no message lost or stamped twice; a run that did
// less than it would have said so. Then the filler goes (room is back), and
// one clean run stamps every message exactly once and the next finds every
// bag unchanged. The small outbound folder holds a ZIP and an ARC group bag,
// with interior bags of both kinds.
//
// Mounting takes root (CI runs as root); elsewhere the test is skipped and
// says why.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "small_drive.h"
#include "small_outbound.h"

namespace reliability {
namespace {

using testing_support::TestMachine;

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kDrive = 4 * 1024 * kKiB;

struct Step {
  bool skipped = false;
  bool cut_short = false;  // the run on the full drive did less than the reference run
  std::string why;
  std::vector<std::string> problems;
};

Step run_step(uint64_t free) {
  Step step;
  const Reference& ref = small_outbound_reference();
  TestMachine m;
  SmallDrive drive(m.host("C"), kDrive);
  if (!drive.ok()) {
    step.skipped = true;
    step.why = drive.why();
    return step;
  }
  lay_out(m, ref.groups);
  drive.leave_free(free);
  const std::string what = std::to_string(free / kKiB) + " KiB free: ";
  testing_support::RunResult run = run_router(m, {}, {});
  const size_t before = step.problems.size();
  step.cut_short = !check_after_failed_run(m, run, what, &step.problems);
  drive.remove_filler();
  check_completion(m, what, &step.problems);
  // The full drive's run, for the problems it led to.
  if (step.problems.size() > before)
    step.problems.push_back(what + "the run on the full drive ended " + std::to_string(run.status) +
                            ":\n" + run.out);
  return step;
}

// Every 16 KiB up to a little more than the 1 MiB an archiver keeps free
// after a member, then every KiB just past it, where the room for one
// member more comes and goes.
std::vector<uint64_t> free_steps() {
  std::vector<uint64_t> steps;
  for (uint64_t f = 0; f <= 1024 * kKiB + 128 * kKiB; f += 16 * kKiB) steps.push_back(f);
  for (uint64_t f = 1024 * kKiB + 1 * kKiB; f < 1024 * kKiB + 48 * kKiB; f += kKiB)
    if (f % (16 * kKiB) != 0) steps.push_back(f);
  return steps;
}

TEST(FullDrive, AfterRoomIsBackEveryMessageIsStampedExactlyOnce) {
  small_outbound_reference();
  const std::vector<uint64_t> steps = free_steps();
  std::vector<Step> results(steps.size());
  const size_t threads = 4;
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      for (size_t i = t; i < steps.size(); i += threads) results[i] = run_step(steps[i]);
    });
  for (std::thread& t : pool) t.join();
  if (results[0].skipped) GTEST_SKIP() << results[0].why;
  size_t problems = 0, cut_short = 0;
  for (const Step& s : results) cut_short += s.cut_short;
  // The steps must reach from a drive too full for anything to one with
  // room for the whole run, or they test nothing.
  EXPECT_TRUE(results.front().cut_short);
  EXPECT_FALSE(results.back().cut_short);
  for (const Step& s : results)
    for (const std::string& p : s.problems)
      if (++problems <= 20) ADD_FAILURE() << p;
  std::cout << steps.size() << " free-space steps run, " << cut_short
            << " of them cut short by the full drive, " << problems << " problems\n";
  EXPECT_EQ(problems, 0u);
}

}  // namespace
}  // namespace reliability
