// Every file operation of a run made to fail, one at a time (the DOS layer's
// test seam, dos/fault_seam.h). A small outbound folder (a ZIP and an ARC
// group bag, interior bags of both kinds, three messages) is routed once for
// reference. Then, for each program of a run (BAGHAUL, the interpreter, each
// archiver as the router starts it), the Nth file operation of every process
// of that program fails, for N = 1, 2, ... until a run no longer reaches N.
// After each such run: every group bag is a valid archive holding every entry
// it held, each as it was or as the reference run stamped it (never stamped
// twice, never damaged); a run that changed less than the reference run
// said so (a status that is not 0, or a line the reference run did not
// write). Then one clean run must reach the reference end state, leave
// nothing behind in the outbound folder, and the run after it must find
// every bag unchanged.
//
// The figures at the end: injection points run per program (the sum is the
// number of faulty runs) and problems (must be 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include "host_files.h"
#include "small_outbound.h"

namespace reliability {
namespace {

using testing_support::TestMachine;

struct Point {
  bool reached = false;
  std::vector<std::string> problems;
};

// One faulty run for `program` at N, failing with `error`, then the clean runs.
Point run_point(const std::string& program, int n, int error) {
  const Reference& ref = small_outbound_reference();
  Point p;
  TestMachine m;
  lay_out(m, ref.groups);
  const std::string note = m.root() + "/fault-note";
  const std::string what =
      program + " at " + std::to_string(n) + " (error " + std::to_string(error) + "): ";
  testing_support::RunResult run =
      run_router(m,
                 {{"DOSFAULT", program + ":" + std::to_string(n) + ":" + std::to_string(error)},
                  {"DOSFAULT_NOTE", note}},
                 {});
  p.reached = !testing_support::read_file(note).empty();
  if (!p.reached) return p;
  static_cast<void>(check_after_failed_run(m, run, what, &p.problems));
  check_completion(m, what, &p.problems);
  return p;
}

// Runs the points of one program in parallel batches until a batch holds a
// point the runs no longer reach. Gives the number of points reached.
int sweep(const std::string& program, int error, std::vector<std::string>* problems) {
  small_outbound_reference();
  const int threads = 4;
  int reached = 0;
  for (int first = 1;; first += threads) {
    std::vector<Point> points(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] { points[t] = run_point(program, first + t, error); });
    for (std::thread& t : pool) t.join();
    bool all_reached = true;
    for (const Point& p : points) {
      if (!p.reached) {
        all_reached = false;
        continue;
      }
      ++reached;
      problems->insert(problems->end(), p.problems.begin(), p.problems.end());
    }
    if (!all_reached) return reached;
  }
}

// Each program, with two errors any file operation may meet on a real
// machine: access denied (5) and a full disk (39).
class FaultSweep : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(FaultSweep, EveryFileOperationFailedOnceLosesNothing) {
  const auto [program, error] = GetParam();
  std::vector<std::string> problems;
  const int points = sweep(program, error, &problems);
  // The program must have been reached at all, or the sweep tried nothing.
  EXPECT_GT(points, 0);
  std::cout << program << " (error " << error << "): " << points << " injection points run, "
            << problems.size() << " problems\n";
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  EXPECT_EQ(problems.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultSweep,
                         ::testing::Combine(::testing::Values("BAGHAUL", "command", "pkzip",
                                                              "pkunzip", "pkarc", "pkxarc"),
                                            ::testing::Values(5, 39)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, int>>& info) {
                           return std::string(std::get<0>(info.param)) + "_error" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace reliability
