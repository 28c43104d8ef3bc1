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

#include "bag_world.h"
#include "host_files.h"

namespace reliability {
namespace {

using testing_support::TestMachine;

constexpr const char* kNoChange = " - No change since last run.";

std::vector<Archive> workload() {
  Archive zip_interior{"B0000001.ZIP",
                       false,
                       {{"M0000001.MSG", message("Ann", "", "300/007 Porch")},
                        {"M0000002.MSG", message("Bob", "300/7m9 400/1", "300/007 Porch")}},
                       {}};
  Archive arc_interior{
      "B0000002.ARC", true, {{"M0000003.MSG", message("Cy", "", "400/001 Far")}}, {}};
  return {Archive{"G0000001.200", false, {{"README.TXT", "notes\r\n"}}, {zip_interior}},
          Archive{"G0000002.300", true, {}, {arc_interior}}};
}

struct GroupBytes {
  std::string name;
  std::string bytes;
};
using State = std::map<std::string, BagContents>;

void lay_out(TestMachine& m, const std::vector<GroupBytes>& groups) {
  m.write("C/GT/SCHEDULE.BBS", kSchedule);
  m.mkdir("C/MAILOUT");
  for (const GroupBytes& g : groups) m.write("C/MAILOUT/" + g.name, g.bytes);
  m.env["GTPATH"] = "C:\\GT";
  m.env["COMSPEC"] = testing_support::programs::kCommand;
  m.env["DOSCLOCK"] = kClock;
}

State read_state(const TestMachine& m, const std::vector<GroupBytes>& groups) {
  State s;
  for (const GroupBytes& g : groups)
    s[g.name] = read_bag(m.host("C/MAILOUT/" + g.name), m.root() + "/scratch");
  return s;
}

struct Reference {
  std::vector<GroupBytes> groups;
  State before, after;
  std::string out;
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    TestMachine build;
    for (const Archive& a : workload())
      r.groups.push_back({a.name, build_archive(a, build.root() + "/scratch")});
    TestMachine m;
    lay_out(m, r.groups);
    r.before = read_state(m, r.groups);
    testing_support::RunResult run = run_router(m, {}, {});
    EXPECT_EQ(run.status, 0) << run.out;
    r.out = run.out;
    r.after = read_state(m, r.groups);
    return r;
  }();
  return ref;
}

// The lines of a run's output that the reference run did not write.
std::vector<std::string> new_lines(const std::string& out, const std::string& ref_out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (ref_out.find(line) == std::string::npos) lines.push_back(line);
  return lines;
}

struct Point {
  bool reached = false;
  std::vector<std::string> problems;
};

// One faulty run for `program` at N, failing with `error`, then the clean runs.
Point run_point(const std::string& program, int n, int error) {
  const Reference& ref = reference();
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
  if (run.timed_out) p.problems.push_back(what + "the run did not end");
  // Nothing lost, nothing damaged, nothing stamped twice.
  State now = read_state(m, ref.groups);
  bool as_reference = true;
  for (const auto& [group, before] : ref.before) {
    const BagContents& bag = now[group];
    if (!bag.valid) p.problems.push_back(what + group + " damaged: " + bag.problem);
    for (const auto& [key, original] : before.entries) {
      auto it = bag.entries.find(key);
      if (it == bag.entries.end()) {
        p.problems.push_back(what + group + "/" + key + " lost");
      } else if (it->second != original && it->second != ref.after.at(group).entries.at(key)) {
        p.problems.push_back(what + group + "/" + key + " neither as it was nor stamped once");
      }
    }
    for (const auto& [key, bytes] : bag.entries)
      if (before.entries.count(key) == 0) p.problems.push_back(what + group + " gained " + key);
    as_reference = as_reference && bag.entries == ref.after.at(group).entries;
  }
  // A run that did less than the reference run says so.
  if (!as_reference && run.status == 0 && new_lines(run.out, ref.out).empty())
    p.problems.push_back(what + "the run did less and said nothing:\n" + run.out);
  // One clean run finishes the job, and the next finds nothing to do.
  testing_support::RunResult clean = run_router(m, {}, {});
  if (clean.status != 0)
    p.problems.push_back(what + "the clean run ended " + std::to_string(clean.status) + ":\n" +
                         clean.out);
  now = read_state(m, ref.groups);
  for (const auto& [group, expected] : ref.after)
    if (!now[group].valid || now[group].entries != expected.entries)
      p.problems.push_back(what + group + " differs from the reference after the clean run");
  std::vector<std::string> left = m.list("C/MAILOUT");
  if (left.size() != ref.groups.size()) {
    std::string names;
    for (const std::string& name : left) names += " " + name;
    p.problems.push_back(what + "left in MAILOUT after the clean run:" + names);
  }
  testing_support::RunResult again = run_router(m, {}, {});
  for (const GroupBytes& g : ref.groups)
    if (again.out.find(g.name + kNoChange) == std::string::npos)
      p.problems.push_back(what + g.name + " not recorded after the clean run");
  return p;
}

// Runs the points of one program in parallel batches until a batch holds a
// point the runs no longer reach. Gives the number of points reached.
int sweep(const std::string& program, int error, std::vector<std::string>* problems) {
  reference();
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
