// Two runs of the router on one machine at once: started together and
// staggered across the first run's length, many times over. The second run
// must not take the first one's live work folder for a failed run's
// leftover: afterwards every message is in its own group bag, stamped once
// with that bag's address (none lost, none misrouted), and a run that found
// the lock taken says so in its one line and ends with its own status.
// A run that finds the lock taken touches nothing; a lock holder that is
// killed does not block the next run. The lock guards the outbound folder
// whatever GTPATH says: a lock file removed under a run, or a second run
// with another GTPATH, lets no second run in.
//
// The figures at the end: pairs run, messages checked, lost and misrouted
// (both must be 0).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include "bag_world.h"
#include "handmade_archives.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

const std::string kLockedLine =
    "Another BAGHAUL run holds C:\\GT\\BAGHAUL.LCK: this run leaves everything as it is.\r\n";
constexpr int kLockedStatus = 33;

// The workload: group bags of four nodes, ZIP and ARC, each with three
// interior bags of four messages. Every message has a name and a sender of
// its own, so one found in another bag, or twice, shows.
struct Group {
  std::string name;
  std::string address;  // the bag's address, as this node stamps it
  bool arc;
  std::map<std::string, std::string> messages;  // "INTERIOR/MEMBER" -> as the host wrote it
  std::string bytes;
};

std::string stamped(const std::string& original, const std::string& address) {
  std::string m = original;
  return m.insert(m.find(".ORIGIN:"), "  Route: 300/7 */* 100/5th14 " + address + "\r\n");
}

std::vector<Group> workload() {
  std::vector<Group> groups;
  for (int g = 0; g < 4; ++g) {
    Group group;
    group.arc = g % 2 == 1;
    const int node = 11 + g;
    char name[16];
    std::snprintf(name, sizeof name, "G0000%03d.%s", node, group.arc ? "300" : "200");
    group.name = name;
    group.address = std::string(group.arc ? "300/" : "200/") + std::to_string(node);
    std::vector<Member> interiors;
    for (int b = 0; b < 3; ++b) {
      std::vector<Member> messages;
      for (int k = 0; k < 4; ++k) {
        char member[16];
        std::snprintf(member, sizeof member, "M%d%d%d.MSG", g, b, k);
        const std::string text = message("From" + std::string(member), "", "300/007 Porch",
                                         filler_text(3000, g * 16 + b * 4 + k));
        messages.push_back({member, text});
      }
      char interior[16];
      std::snprintf(interior, sizeof interior, "B000%d%03d.%s", g, b, group.arc ? "ARC" : "ZIP");
      for (const Member& m : messages)
        group.messages[std::string(interior) + "/" + m.name] = m.data;
      interiors.push_back({interior, group.arc ? make_arc(messages) : make_zip(messages).bytes});
    }
    group.bytes = group.arc ? make_arc(interiors) : make_zip(interiors).bytes;
    groups.push_back(group);
  }
  return groups;
}

void lay_out(TestMachine& m, const std::vector<Group>& groups) {
  m.write("C/GT/SCHEDULE.BBS", kSchedule);
  m.mkdir("C/MAILOUT");
  m.mkdir("scratch");
  for (const Group& g : groups) m.write("C/MAILOUT/" + g.name, g.bytes);
  m.env["GTPATH"] = "C:\\GT";
  m.env["COMSPEC"] = testing_support::programs::kCommand;
  m.env["DOSCLOCK"] = kClock;
}

struct Tally {
  int checked = 0;
  int lost = 0;
  int misrouted = 0;  // in a bag it was not sent in, or not stamped with its bag's address once
  int refused = 0;    // runs that found the lock taken
  std::vector<std::string> problems;
};

// Every message of the workload, looked for in every group bag.
void count(const TestMachine& m, const std::vector<Group>& groups, const std::string& what,
           Tally* t) {
  std::vector<BagContents> now;
  for (const Group& g : groups) {
    now.push_back(read_bag(m.host("C/MAILOUT/" + g.name), m.host("scratch")));
    if (!now.back().valid) t->problems.push_back(what + ": " + g.name + " " + now.back().problem);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    for (const auto& [key, original] : groups[i].messages) {
      ++t->checked;
      auto it = now[i].entries.find(key);
      if (it == now[i].entries.end()) {
        ++t->lost;
        t->problems.push_back(what + ": " + groups[i].name + "/" + key + " lost");
      } else if (it->second != stamped(original, groups[i].address)) {
        ++t->misrouted;
        t->problems.push_back(what + ": " + groups[i].name + "/" + key + " not stamped once");
      }
      for (size_t j = 0; j < groups.size(); ++j)
        if (j != i && now[j].entries.count(key) != 0) {
          ++t->misrouted;
          t->problems.push_back(what + ": " + key + " found in " + groups[j].name);
        }
    }
    for (const auto& [key, bytes] : now[i].entries)
      if (groups[i].messages.count(key) == 0)
        t->problems.push_back(what + ": " + groups[i].name + " gained " + key);
  }
}

// Whether the run's last line is the one of a run that found the lock taken
// (on whichever file or folder another run holds).
bool said_locked(const RunResult& r) {
  const std::string start = "Another BAGHAUL run holds ";
  const std::string end = ": this run leaves everything as it is.\r\n";
  const size_t line = r.out.rfind("\r\n", r.out.size() >= 3 ? r.out.size() - 3 : 0);
  const std::string last = r.out.substr(line == std::string::npos ? 0 : line + 2);
  return last.compare(0, start.size(), start) == 0 && last.size() > start.size() + end.size() &&
         last.compare(last.size() - end.size(), end.size(), end) == 0;
}

// What a pair of runs meets: something done to the machine between the two
// starts, and the environment of the second run.
struct Overlap {
  std::function<void(TestMachine&)> meanwhile;
  std::map<std::string, std::string> second_env;
  bool clean_run_after = false;  // one more run alone, before the messages are counted
};

// One pair: the second run starts `offset_us` after the first.
void run_pair(const std::vector<Group>& groups, long offset_us, const Overlap& overlap, Tally* t) {
  const std::string what = "offset " + std::to_string(offset_us) + "us";
  TestMachine m;
  lay_out(m, groups);
  RunResult first, second;
  std::thread a([&] { first = run_router(m, {}, {}); });
  std::this_thread::sleep_for(std::chrono::microseconds(offset_us));
  if (overlap.meanwhile) overlap.meanwhile(m);
  std::thread b([&] { second = run_router(m, overlap.second_env, {}); });
  a.join();
  b.join();
  int finished = 0;
  for (const RunResult* r : {&first, &second}) {
    if (r->status == 0 && r->out.find("Runtime error") == std::string::npos && !said_locked(*r))
      ++finished;
    else if (r->status == kLockedStatus && said_locked(*r))
      ++t->refused;
    else
      t->problems.push_back(what + ": a run ended with " + std::to_string(r->status) + ":\n" +
                            r->out);
  }
  if (finished == 0) t->problems.push_back(what + ": neither run routed the bags");
  if (overlap.clean_run_after) {
    RunResult clean = run_router(m, {}, {});
    if (clean.status != 0) t->problems.push_back(what + ": the clean run ended with " +
                                                 std::to_string(clean.status) + ":\n" + clean.out);
  }
  count(m, groups, what, t);
}

// How long one run of the workload takes here, its result checked.
long measure_one_run(const std::vector<Group>& groups) {
  TestMachine m;
  lay_out(m, groups);
  auto start = std::chrono::steady_clock::now();
  RunResult r = run_router(m, {}, {});
  const long run_us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - start)
                                            .count());
  EXPECT_EQ(r.status, 0) << r.out;
  Tally reference;
  count(m, groups, "reference run", &reference);
  EXPECT_TRUE(reference.problems.empty()) << reference.problems.front();
  return run_us;
}

// Runs every pair, three at a time, and reports the figures.
Tally run_pairs(const std::vector<Group>& groups, const std::vector<long>& offsets,
                const Overlap& overlap) {
  std::vector<Tally> tallies(offsets.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < offsets.size();)
        run_pair(groups, offsets[i], overlap, &tallies[i]);
    });
  for (auto& w : workers) w.join();
  Tally all;
  for (const Tally& t : tallies) {
    all.checked += t.checked;
    all.lost += t.lost;
    all.misrouted += t.misrouted;
    all.refused += t.refused;
    for (const std::string& p : t.problems) ADD_FAILURE() << p;
  }
  EXPECT_EQ(all.lost, 0);
  EXPECT_EQ(all.misrouted, 0);
  EXPECT_GT(all.checked, 0);
  std::cout << "pairs run: " << offsets.size() << "\nmessages checked: " << all.checked
            << "\nlost: " << all.lost << "\nmisrouted: " << all.misrouted
            << "\nruns that found the lock taken: " << all.refused << "\n";
  return all;
}

// Thirty starts of the second run spread across the first run's length.
std::vector<long> staggered(long run_us) {
  std::vector<long> offsets;
  for (int i = 1; i <= 30; ++i) offsets.push_back(run_us * i / 31);
  return offsets;
}

TEST(RunLock, RunsStartedTogetherOrStaggeredLoseAndMisrouteNothing) {
  const std::vector<Group> groups = workload();
  const long run_us = measure_one_run(groups);
  std::cout << "one run takes " << run_us / 1000 << " ms\n";
  std::vector<long> offsets(10, 0);  // started together
  for (int i = 1; i <= 20; ++i) offsets.push_back(run_us * i / 21);
  run_pairs(groups, offsets, Overlap{});
}

// The lock file taken away while a run holds it (a sysop tidying GTPATH):
// the second run makes a new one and locks that, but the outbound folder is
// still held, so it touches nothing.
TEST(RunLock, ALockFileRemovedUnderARunLetsNoSecondRunIn) {
  const std::vector<Group> groups = workload();
  Overlap overlap;
  overlap.meanwhile = [](TestMachine& m) { ::unlink(m.host("C/GT/BAGHAUL.LCK").c_str()); };
  overlap.clean_run_after = true;
  run_pairs(groups, staggered(measure_one_run(groups)), overlap);
}

// A second run with another GTPATH (a copy of the host's folder) over the
// same \MAILOUT: its own lock file is free, the outbound folder is not.
TEST(RunLock, ASecondRunWithAnotherGtpathOverTheSameOutboundTouchesNothing) {
  const std::vector<Group> groups = workload();
  Overlap overlap;
  overlap.meanwhile = [](TestMachine& m) { m.write("C/GT2/SCHEDULE.BBS", kSchedule); };
  overlap.second_env = {{"GTPATH", "C:\\GT2"}};
  overlap.clean_run_after = true;
  run_pairs(groups, staggered(measure_one_run(groups)), overlap);
}

// While another process holds the lock file, or the outbound folder, a run
// writes its one line naming what is held and ends with its own status,
// leaving the machine exactly as it was: the work folder of the live run,
// the bags and the state file alike.
TEST(RunLock, ARunThatFindsTheLockTakenTouchesNothing) {
  const std::vector<Group> groups = workload();
  const struct {
    const char* held;  // under the machine's root
    std::string line;
  } cases[] = {
      {"C/GT/BAGHAUL.LCK", kLockedLine},
      {"C/MAILOUT",
       "Another BAGHAUL run holds C:\\MAILOUT: this run leaves everything as it is.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    TestMachine m;
    lay_out(m, groups);
    m.write("C/MAILOUT/BAGHAUL.$$$/LIST", "B0000000.ZIP\r\n");
    m.write("C/GT/BAGHAUL.DAT", "G0000011.200 1 2\r\n");
    m.write("C/GT/BAGHAUL.LCK", "");
    const int fd = ::open(m.host(c.held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const auto before = snapshot(m.root());
    RunResult r = run_router(m, {}, {"debug"});
    EXPECT_EQ(r.status, kLockedStatus);
    EXPECT_EQ(r.out, std::string("\x1b[2J\r\n") +
                         "BAGHAUL version 1.20  Copyright (C) 1993, 1994 Wexcombe Data\r\n\r\n" +
                         "Debugging output enabled.\r\n\r\n" + c.line);
    EXPECT_EQ(snapshot(m.root()), before);
    ::close(fd);
    // With the lock free the same machine is routed, its leftover cleaned up.
    r = run_router(m, {}, {});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Previous run must have failed!  Cleaning up temp dir!\r\n"),
              std::string::npos);
    Tally t;
    count(m, groups, "after the lock was freed", &t);
    for (const std::string& p : t.problems) ADD_FAILURE() << p;
  }
}

// A run killed while it holds the lock (here with its interpreter hanging
// on the first command) does not block the next one: the kernel frees the
// lock with the last process of the run.
TEST(RunLock, AKilledLockHolderDoesNotBlockTheNextRun) {
  const std::vector<Group> groups = workload();
  TestMachine m;
  lay_out(m, groups);
  const std::string hang = m.host("scratch/hang");
  m.write("scratch/hang", "#!/bin/sh\nexec sleep 60\n");
  ASSERT_EQ(::chmod(hang.c_str(), 0755), 0);
  testing_support::RunOptions options;
  options.env = {{"COMSPEC", hang}};
  options.own_group = true;
  options.merge_err = true;
  options.deadline_ms = 1500;
  RunResult killed = m.run(testing_support::programs::kBaghaul, {}, options, true);
  EXPECT_TRUE(killed.timed_out);
  RunResult next = run_router(m, {}, {});
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(next.out.find(kLockedLine), std::string::npos);
  Tally t;
  count(m, groups, "after the killed run", &t);
  for (const std::string& p : t.problems) ADD_FAILURE() << p;
}

}  // namespace
}  // namespace reliability
