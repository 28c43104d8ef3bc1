// Nothing is lost when the power goes. The machine lies on a disk of its
// own, an XFS image or an ext4 image mounted noauto_da_alloc (neither
// writes a file out when it is renamed over another) or as ext4 is mounted
// by default, while another program
// on that disk commits the journal every few milliseconds, as a busy host's
// programs do. A ZIP and an ARC group bag, with interior bags of both
// kinds, are routed, and the power is cut: at a random moment during the
// run, with nothing more written (what the disk holds is what a power cut
// leaves), or right after the run, with the journal written and the data
// that was still in memory lost. After each cut the disk is mounted again
// (the journal is replayed): every message must be in its bag once, as it
// was or stamped once (after a cut right after a run: stamped, and the
// state file must record every bag, so that the next run finds them all
// unchanged); then one run must stamp every message exactly once,
// leave nothing but the bags in the outbound folder, and the next run find
// every bag unchanged.
//
// POWER_CUTS=n cuts the power n times on each file system (default 4; CI
// asks for more); a quarter of the cuts come right after a run. The cuts
// are spread over a few disks at once. Skipped, with the reason, where
// loop devices or mounting are not permitted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "loop_disk.h"
#include "small_outbound.h"

namespace reliability {
namespace {

using testing_support::disk_kind_name;
using testing_support::DiskKind;
using testing_support::JournalCommitter;
using testing_support::LoopDisk;
using testing_support::RunResult;
using testing_support::TestMachine;

constexpr int kDefaultCuts = 4;
constexpr unsigned kMaxDisks = 4;

// Messages of every kind the router rewrites: stamped anew, and stamped
// after the nodes before it; bodies of a few kilobytes, so that a bag
// rewritten is a few pages the disk has to be given.
std::vector<std::pair<std::string, std::string>> messages(int interior, int count) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < count; ++i) {
    const std::string from = "N" + std::to_string(interior) + "x" + std::to_string(i);
    const std::string route = i % 3 == 1 ? "300/7m9 400/1" : "";
    files.push_back({"M00" + std::to_string(interior) + "000" + std::to_string(i) + ".MSG",
                     message(from, route, "300/007 Porch",
                             filler_text(2000 + 1500 * static_cast<size_t>(i),
                                         static_cast<unsigned>(interior * 10 + i)))});
  }
  return files;
}

// A ZIP group bag of four interior bags of six messages, two of them ZIP
// and two ARC, and an ARC group bag of two interior bags of four.
std::vector<Archive> workload() {
  std::vector<Archive> zip_interiors, arc_interiors;
  for (int i = 1; i <= 4; ++i)
    zip_interiors.push_back({"B000000" + std::to_string(i) + (i % 2 ? ".ZIP" : ".ARC"),
                             i % 2 == 0,
                             messages(i, 6),
                             {}});
  for (int i = 5; i <= 6; ++i)
    arc_interiors.push_back({"B000000" + std::to_string(i) + (i % 2 ? ".ZIP" : ".ARC"),
                             i % 2 == 0,
                             messages(i, 4),
                             {}});
  return {Archive{"G0001003.200", false, {{"README.TXT", "notes\r\n"}}, zip_interiors},
          Archive{"G0002004.300", true, {}, arc_interiors}};
}

const Reference& reference() {
  static const Reference ref = make_reference(workload());
  return ref;
}

struct Cut {
  bool right_after;  // after a finished run, the journal written; else during one
  long delay_us;     // for a cut during a run: how long after its start
};

std::string describe(const Cut& c) {
  return c.right_after ? "right after a run" : "+" + std::to_string(c.delay_us) + "us into a run";
}

struct Outcome {
  int cuts_with_loss = 0;
  int runs_caught = 0;  // cuts during a run that the run did not outlast
  int messages_checked = 0;
  int messages_lost = 0;
  std::vector<std::string> problems;
};

// The cuts asked for per file system.
int cuts_asked() {
  const char* n = std::getenv("POWER_CUTS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : kDefaultCuts;
}

// A fresh machine with the reference's bags on the disk, the bags written
// out as the host left them long before the run.
void lay_out_on(LoopDisk& disk, TestMachine& m) {
  lay_out(m, reference().groups);
  disk.sync();
}

// How long a run takes on this disk, uncut, with the host at work: the
// cuts during a run fall within it.
long run_micros(LoopDisk& disk) {
  TestMachine m("C", disk.dir());
  lay_out_on(disk, m);
  JournalCommitter host(disk.dir());
  const auto start = std::chrono::steady_clock::now();
  RunResult run = run_router(m, {}, {});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, 0) << run.out;
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

// A run that had finished when the power went, its journal written, is
// kept whole: every message stamped, and the state file that records the
// bags as it left them, so that the next run finds every one unchanged
// (an empty or old state file would have it take them all again).
void check_finished_run_kept(const TestMachine& m, bool as_reference, const std::string& what,
                             std::vector<std::string>* problems) {
  if (!as_reference) problems->push_back(what + "the finished run's stamps did not all outlive it");
  const RunResult next = run_router(m, {}, {});
  for (const GroupBytes& g : reference().groups)
    if (next.out.find(g.name + " - No change since last run.") == std::string::npos)
      problems->push_back(what + g.name + " is not recorded in the state file (" +
                          std::to_string(m.read("C/GT/BAGHAUL.DAT").size()) + " bytes)");
}

// One cut on a fresh machine on the disk, then the checks. False when the
// power could not be cut or the disk not mounted again (it is of no more
// use then).
bool cut_once(LoopDisk& disk, const Cut& cut, Outcome* o) {
  const Reference& ref = reference();
  const std::string what =
      std::string(disk_kind_name(disk.kind())) + ", cut " + describe(cut) + ": ";
  TestMachine m("C", disk.dir());
  lay_out_on(disk, m);
  RunResult run;
  bool cut_made = false;
  {
    JournalCommitter host(disk.dir());
    if (cut.right_after) {
      run = run_router(m, {}, {});
      if (run.status != 0)
        o->problems.push_back(what + "the run failed before the cut:\n" + run.out);
      cut_made = disk.cut_power(true);
    } else {
      std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(cut.delay_us));
        cut_made = disk.cut_power(false);
      });
      run = run_router(m, {}, {});
      cutter.join();
      if (run.status != 0) ++o->runs_caught;
    }
  }
  if (!cut_made || !disk.remount()) {
    o->problems.push_back(what + disk.why());
    return false;
  }
  const size_t problems_before = o->problems.size();
  for (const auto& [group, bag] : ref.before)
    o->messages_checked += static_cast<int>(bag.entries.size());
  const int lost_before = o->messages_lost;
  const bool as_reference = check_bags_kept(m, ref, what, &o->problems, &o->messages_lost);
  if (o->messages_lost > lost_before) ++o->cuts_with_loss;
  if (cut.right_after) check_finished_run_kept(m, as_reference, what, &o->problems);
  check_completion(m, ref, what, &o->problems);
  if (o->problems.size() > problems_before)
    o->problems.push_back(what + "the run the power was cut in ended " +
                          std::to_string(run.status) + ":\n" + run.out);
  return true;
}

void cut_power_repeatedly(DiskKind kind) {
  const int count = cuts_asked();
  std::vector<std::unique_ptr<LoopDisk>> disks;
  for (unsigned i = 0; i < std::min<unsigned>(kMaxDisks, static_cast<unsigned>(count)); ++i) {
    disks.push_back(std::make_unique<LoopDisk>(kind));
    if (!disks.back()->ok()) GTEST_SKIP() << disks.back()->why();
  }
  const Reference& ref = reference();
  ASSERT_EQ(ref.after.at("G0001003.200").entries.size(), 25u);
  const long run_us = run_micros(*disks[0]);

  // A quarter of the cuts right after a run, the others at moments up to a
  // little past a run's length; the seed is fixed, so every run of the test
  // tries the same moments.
  std::mt19937 random(1994 + static_cast<unsigned>(kind));
  std::vector<Cut> cuts;
  for (int i = 0; i < count; ++i) {
    const unsigned long span = static_cast<unsigned long>(run_us + run_us / 5 + 1);
    cuts.push_back({i % 4 == 3, static_cast<long>(random() % span)});
  }

  std::vector<Outcome> outcomes(disks.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (size_t w = 0; w < disks.size(); ++w)
    workers.emplace_back([&, w] {
      for (size_t i; (i = next++) < cuts.size();)
        if (!cut_once(*disks[w], cuts[i], &outcomes[w])) break;
    });
  for (std::thread& t : workers) t.join();

  int checked = 0, lost = 0, cuts_with_loss = 0, caught = 0;
  std::vector<std::string> problems;
  for (const Outcome& o : outcomes) {
    cuts_with_loss += o.cuts_with_loss;
    caught += o.runs_caught;
    checked += o.messages_checked;
    lost += o.messages_lost;
    problems.insert(problems.end(), o.problems.begin(), o.problems.end());
  }
  for (size_t i = 0; i < problems.size() && i < 12; ++i) ADD_FAILURE() << problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems";
  EXPECT_EQ(lost, 0);
  const auto after =
      std::count_if(cuts.begin(), cuts.end(), [](const Cut& c) { return c.right_after; });
  std::cout << disk_kind_name(kind) << ": " << cuts.size() << " power cuts (" << after
            << " right after a run, " << cuts.size() - static_cast<size_t>(after)
            << " during a run of " << run_us / 1000 << " ms) on " << disks.size() << " disks\n"
            << "cuts during a run that ended it: " << caught << "\n"
            << "cuts after which a member was lost or damaged: " << cuts_with_loss << "\n"
            << "members checked after the cuts (messages and the bags' other files): " << checked
            << "\nlost or damaged: " << lost << "\n";
}

// The machine's current drive, which decides the outbound folder a run
// routes, outlives a power cut right after the command that changed it, on
// every file system.
TEST(PowerCutTest, TheCurrentDriveOutlivesAPowerCut) {
  for (DiskKind kind : {DiskKind::kXfs, DiskKind::kExt4NoAutoDaAlloc, DiskKind::kExt4}) {
    LoopDisk disk(kind);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    TestMachine m("CD", disk.dir());
    m.env["COMSPEC"] = testing_support::programs::kCommand;
    disk.sync();
    {
      JournalCommitter host(disk.dir());
      RunResult r = m.run(testing_support::programs::kCommand, {"/c", "d:"});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      ASSERT_TRUE(disk.cut_power(true)) << disk.why();
    }
    ASSERT_TRUE(disk.remount()) << disk.why();
    EXPECT_NE(m.state().find("drive D"), std::string::npos)
        << disk_kind_name(kind) << ": the state is \"" << m.state() << "\"";
  }
}

TEST(PowerCutTest, NothingIsLostOnXfs) {
  cut_power_repeatedly(DiskKind::kXfs);
}

TEST(PowerCutTest, NothingIsLostOnExt4WithoutAutoDaAlloc) {
  cut_power_repeatedly(DiskKind::kExt4NoAutoDaAlloc);
}

TEST(PowerCutTest, NothingIsLostOnExt4) {
  cut_power_repeatedly(DiskKind::kExt4);
}

}  // namespace
}  // namespace reliability
