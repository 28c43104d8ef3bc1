// Nothing is lost when the router is killed. A workload of ZIP and ARC group
// bags, with interior bags of both kinds holding messages of every route
// type, is routed once without a kill for reference. Then the router is
// killed with SIGKILL (itself, the interpreter and the archiver at once) at
// every command line it hands the interpreter, before the line runs and
// after it has run, and at random moments while the archiver of a line is
// at work, and in chains of several killed runs in a row. After every kill
// each group bag must be a valid archive, read back with Debian's tools,
// holding every interior bag and every message it held, each either as it
// was or as the reference run stamped it; then one normal run must finish
// the job with the same end state as the reference run and leave no
// archiver's temporary file behind.
//
// The same kills come from inside the serving interpreter too (the path of
// every real run), in the build with the DOS layer's fault seam.
//
// The figures at the end: kill points tried and messages lost (must be 0).
// RELIABILITY_KILL_SCALE=n tries n times as many random kills.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "bag_world.h"
#include "small_outbound.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

constexpr const char* kNoChange = " - No change since last run.";

// Bytes that no archiver can make smaller.
std::string noise(size_t len, unsigned seed) {
  std::string bytes(len, '\0');
  std::mt19937 random(seed);
  for (char& c : bytes) c = static_cast<char>(random() >> 24);
  return bytes;
}

// Group bags of both kinds, each with interior bags of both kinds; the
// messages take every route type, and some are left alone (encrypted, this
// node's own, no ".ORIGIN:" line). Two messages are large, and two group
// bags carry a large member that does not compress, so the archivers spend a
// while writing them.
std::vector<Archive> workload() {
  Archive b1{"B0000001.ZIP",
             false,
             {{"M0000001.MSG", message("Ann", "", "300/007 Porch")},                    // type 2
              {"M0000002.MSG", message("Bob", "300/7m9 400/1", "300/007 Porch")},       // type 1
              {"M0000003.MSG", "FROM: Cy\r\n.EC\r\nsecret\r\n.ORIGIN: 300/007 X\r\n"},  // encrypted
              {"R0000001.TXT", "not a message\r\n"}},
             {}};
  Archive b2{"B0000002.ZIP",
             false,
             {{"M0000004.MSG", message("Dee", "300/7m9 100/5m10", "300/007 Porch")},  // type 3
              {"M0000005.MSG", message("Eve", "", "100/005 Home")},                   // type 6
              {"M0000006.MSG", message("Fay", "100/5m9 200/3", "100/005 Home")}},     // type 5
             {}};
  Archive b3{"B1234567.ARC",
             true,
             {{"M1234567.MSG", message("Gus", "300/7m9 100/5", "300/007 Porch")},  // type 4.1
              {"M7654321.MSG", message("Hal", "400/1m9", "300/007 Porch")},        // type 3, p = 0
              {"M2345678.MSG", message("Ivy", "300/7m9", "")}},                    // no origin
             {}};
  Archive b4{"B2345678.ZIP",
             false,
             {{"M3456789.MSG",
               message("Jo", "", "400/001 Far", filler_text(200000, 1))}},  // type 2, large
             {}};
  Archive b5{"B3456789.ARC",
             true,
             {{"M4567890.MSG", message("Kim", "", "300/007 Porch")},
              {"M5678901.MSG", message("Lu", "400/1m9 300/7", "400/001 Far")}},
             {}};
  Archive b6{"B4567890.ZIP",
             false,
             {{"M6789012.MSG", message("Mo", "", "300/007 Porch", filler_text(300000, 2))},
              {"M7890123.MSG", message("Ned", "300/7m9", "300/007 Porch")}},
             {}};
  return {
      Archive{"G0001003.200",
              false,
              {{"README.TXT", "group bag notes\r\n"}, {"FILES.DAT", noise(1500000, 7)}},
              {b1, b2}},
      Archive{"G0002004.300", true, {{"FILES.DAT", noise(1500000, 8)}}, {b3, b4}},
      Archive{"G0003005.200", false, {}, {b5}},
      Archive{"G0004006.300", true, {}, {b6, b1}},
  };
}

std::string scratch_of(const TestMachine& m) {
  return m.root() + "/scratch";
}

bool is_bag_name(const std::string& host_name) {
  return host_name.size() >= 2 && host_name[1] == '0' &&
         (std::toupper(static_cast<unsigned char>(host_name[0])) == 'G' ||
          std::toupper(static_cast<unsigned char>(host_name[0])) == 'B');
}

// The reference: the bags before and after a run that is never killed, and
// the command lines that run handed the interpreter, with their times.
struct KillReference {
  std::vector<GroupBytes> groups;
  State before;
  State after;
  std::vector<std::string> lines;
  std::vector<long> micros;
};

// What one kill cost, if anything.
struct KillCost {
  int messages_checked = 0;
  int messages_lost = 0;
  int caught_running = 0;                 // "during" kills that found the archiver at work
  int left_temp = 0;                      // kills that left an archiver's temporary file in MAILOUT
  std::map<std::string, int> temp_names;  // which files, how often
  std::vector<std::string> problems;
};

// After a kill: every group bag valid, every entry it held before still in
// it, as it was or as the reference run left it; no stray entry that looks
// like a bag.
void check_after_kill(const TestMachine& m, const KillReference& ref, const std::string& what,
                      KillCost* o) {
  State now = read_state(m, ref.groups);
  for (const auto& [group, before] : ref.before) {
    const BagContents& bag = now[group];
    const BagContents& stamped = ref.after.at(group);
    if (!bag.valid) o->problems.push_back(what + ": " + group + " invalid: " + bag.problem);
    for (const auto& [key, original] : before.entries) {
      ++o->messages_checked;
      auto it = bag.entries.find(key);
      bool kept = bag.valid && it != bag.entries.end() &&
                  (it->second == original || it->second == stamped.entries.at(key));
      if (!kept) {
        ++o->messages_lost;
        o->problems.push_back(what + ": " + group + "/" + key + " lost or damaged");
      }
    }
    for (const auto& [key, bytes] : bag.entries)
      if (before.entries.count(key) == 0)
        o->problems.push_back(what + ": " + group + " gained " + key);
  }
  bool temp_seen = false;
  for (const std::string& name : m.list("C/MAILOUT")) {
    bool workload_bag = std::any_of(ref.groups.begin(), ref.groups.end(),
                                    [&](const GroupBytes& g) { return g.name == name; });
    if (workload_bag || name == "BAGHAUL.$$$") continue;
    if (is_bag_name(name)) o->problems.push_back(what + ": stray bag-like entry " + name);
    temp_seen = true;
    ++o->temp_names[name];
  }
  o->left_temp += temp_seen;
}

// A normal run finishes the job: status 0, the reference end state, nothing
// left behind, and a further run finds every bag unchanged.
void check_completion(const TestMachine& m, const KillReference& ref, const std::string& what,
                      KillCost* o) {
  RunResult run = run_router(m, {}, {});
  if (run.status != 0 || run.out.find("Runtime error") != std::string::npos)
    o->problems.push_back(what + ": completing run ended with " + std::to_string(run.status) +
                          ":\n" + run.out);
  State now = read_state(m, ref.groups);
  for (const auto& [group, expected] : ref.after) {
    if (now[group].entries != expected.entries || !now[group].valid)
      o->problems.push_back(what + ": " + group + " differs from the reference end state");
  }
  std::vector<std::string> left = m.list("C/MAILOUT");
  if (left.size() != ref.groups.size()) {
    std::string names;
    for (auto& n : left) names += " " + n;
    o->problems.push_back(what + ": left in MAILOUT after completion:" + names);
  }
  RunResult again = run_router(m, {}, {});
  for (const GroupBytes& g : ref.groups)
    if (again.out.find(g.name + kNoChange) == std::string::npos)
      o->problems.push_back(what + ": " + g.name + " not recorded as routed");
}

struct KillPoint {
  std::string mode;  // before, after, during
  size_t line;       // 1-based
  long delay_us;     // for during
};

std::string describe(const KillPoint& k) {
  std::string d = k.mode + " line " + std::to_string(k.line);
  if (k.mode == "during") d += " +" + std::to_string(k.delay_us) + "us";
  return d;
}

// Where the kill comes from: a trap interpreter that stands for COMSPEC and
// starts the real one for each line, or the serving interpreter itself, one
// for the run with the archivers in its process, through the fault seam
// (dos/fault_seam.h), which only the fault-injection build has.
enum class KillPath { kTrap, kServing };

std::map<std::string, std::string> kill_env(const TestMachine& m, const KillPoint& k,
                                            KillPath path) {
  const std::string s = scratch_of(m);
  ::mkdir(s.c_str(), 0777);
  std::remove((s + "/counter").c_str());
  if (path == KillPath::kServing)
    return {{"COMSPEC", testing_support::programs::kCommand},
            {"DOSLINE_COUNTER", s + "/counter"},
            {"DOSKILL_NOTE", s + "/note"},
            {"DOSKILL", std::to_string(k.line) + ":" + k.mode + ":" + std::to_string(k.delay_us)}};
  return {{"COMSPEC", testing_support::programs::kTrapInterpreter},
          {"TRAP_REAL", testing_support::programs::kCommand},
          {"TRAP_COUNTER", s + "/counter"},
          {"TRAP_NOTE", s + "/note"},
          {"TRAP_KILL_AT", std::to_string(k.line)},
          {"TRAP_MODE", k.mode},
          {"TRAP_DELAY_US", std::to_string(k.delay_us)}};
}

// One killed run; true when the kill happened.
bool killed_run(const TestMachine& m, const KillReference& ref, const KillPoint& k, KillPath path,
                KillCost* o) {
  std::remove((scratch_of(m) + "/note").c_str());
  RunResult run = run_router(m, kill_env(m, k, path), {});
  if (run.status != 128 + SIGKILL) {
    o->problems.push_back(describe(k) + ": not killed (status " + std::to_string(run.status) + ")");
    return false;
  }
  if (testing_support::read_file(scratch_of(m) + "/note") == "during\n") ++o->caught_running;
  check_after_kill(m, ref, describe(k), o);
  return true;
}

KillCost single_kill(const std::vector<GroupBytes>& groups, const KillReference& ref,
                     const KillPoint& k, KillPath path) {
  KillCost o;
  TestMachine m;
  lay_out(m, groups);
  if (killed_run(m, ref, k, path, &o)) check_completion(m, ref, describe(k), &o);
  return o;
}

// Several killed runs in a row on one machine, then the completing run.
KillCost chain_of_kills(const std::vector<GroupBytes>& groups, const KillReference& ref,
                        const std::vector<KillPoint>& kills, KillPath path) {
  KillCost o;
  TestMachine m;
  lay_out(m, groups);
  std::string what = "chain";
  for (const KillPoint& k : kills) {
    what += " / " + describe(k);
    KillCost one;
    if (killed_run(m, ref, k, path, &one)) {
      o.caught_running += one.caught_running;
      o.left_temp += one.left_temp;
      for (auto& [name, n] : one.temp_names) o.temp_names[name] += n;
    }
    o.messages_checked += one.messages_checked;
    o.messages_lost += one.messages_lost;
    for (auto& p : one.problems) o.problems.push_back(what + ": " + p);
  }
  check_completion(m, ref, what, &o);
  return o;
}

KillReference make_reference() {
  KillReference ref;
  TestMachine build;
  for (const Archive& a : workload())
    ref.groups.push_back({a.name, build_archive(a, scratch_of(build))});
  TestMachine m;
  lay_out(m, ref.groups);
  ref.before = read_state(m, ref.groups);
  const std::string s = scratch_of(m);
  RunResult run = run_router(m,
                             {{"COMSPEC", testing_support::programs::kTrapInterpreter},
                              {"TRAP_REAL", testing_support::programs::kCommand},
                              {"TRAP_LOG", s + "/log"},
                              {"TRAP_TIMES", s + "/times"}},
                             {});
  EXPECT_EQ(run.status, 0) << run.out;
  ref.after = read_state(m, ref.groups);
  ref.lines = recorded_lines(s + "/log");
  std::istringstream times(testing_support::read_file(s + "/times"));
  for (long us; times >> us;) ref.micros.push_back(us);
  return ref;
}

struct KillPlan {
  std::vector<KillPoint> single;               // each on a fresh machine
  std::vector<std::vector<KillPoint>> chains;  // killed runs in a row on one machine
};

// Every line before and after it runs; random moments inside a line's run,
// up to its time in the reference run, on any line and as many again on
// the lines that write an archive; and chains of random kills. The seed is
// fixed, so every run of the test tries the same kill points.
KillPlan plan_kills(const KillReference& ref, size_t scale) {
  KillPlan plan;
  std::mt19937 random(1994);
  const size_t lines = ref.lines.size();
  for (size_t n = 1; n <= lines; ++n) {
    plan.single.push_back({"before", n, 0});
    plan.single.push_back({"after", n, 0});
  }
  std::vector<size_t> writing;
  for (size_t n = 1; n <= lines; ++n)
    if (ref.lines[n - 1].find(" -a ") != std::string::npos) writing.push_back(n);
  auto moment = [&](size_t n) {
    return static_cast<long>(random() %
                             static_cast<unsigned long>(std::max(1L, ref.micros[n - 1])));
  };
  for (size_t i = 0; i < lines * scale; ++i) {
    size_t any = 1 + random() % lines;
    plan.single.push_back({"during", any, moment(any)});
    size_t write = writing[random() % writing.size()];
    plan.single.push_back({"during", write, moment(write)});
  }
  // A run after a kill has a few lines less (messages it stamped before
  // need no rewrite), so the chains stay clear of the last lines.
  const char* const modes[] = {"before", "after", "during"};
  plan.chains.resize(6 * scale);
  for (auto& chain : plan.chains)
    for (int k = 0; k < 5; ++k) {
      size_t n = 1 + random() % (lines - 10);
      const char* mode = modes[random() % 3];
      chain.push_back({mode, n, moment(n)});
    }
  return plan;
}

// Runs the jobs on a few threads, each on its own machine.
template <typename Job>
std::vector<KillCost> run_all(size_t count, Job job) {
  std::vector<KillCost> outcomes(count);
  std::atomic<size_t> next{0};
  unsigned workers = std::max(2u, std::min(12u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < count;) outcomes[i] = job(i);
    });
  for (auto& t : threads) t.join();
  return outcomes;
}

// Every kill point of the plan, from the given path; the figures at the end.
void kill_everywhere(KillPath path) {
  KillReference ref = make_reference();
  ASSERT_GT(ref.lines.size(), 20u);
  ASSERT_EQ(ref.micros.size(), ref.lines.size());
  // The reference run itself routed and kept everything.
  for (const auto& [group, bag] : ref.after) {
    ASSERT_TRUE(bag.valid) << group << ": " << bag.problem;
    std::vector<std::string> keys_before, keys_after;
    for (auto& e : ref.before.at(group).entries) keys_before.push_back(e.first);
    for (auto& e : bag.entries) keys_after.push_back(e.first);
    ASSERT_EQ(keys_after, keys_before) << group;
  }
  const std::string stamped = ref.after.at("G0001003.200").entries.at("B0000001.ZIP/M0000001.MSG");
  ASSERT_NE(stamped.find("  Route: 300/7 */* 100/5th14 200/3\r\n"), std::string::npos) << stamped;
  if (path == KillPath::kServing) {
    // The serving interpreter is handed the very lines the trap saw, so
    // the plan's line numbers mean the same lines.
    TestMachine m;
    lay_out(m, ref.groups);
    ::mkdir(scratch_of(m).c_str(), 0777);
    RunResult run = run_router(m,
                               {{"COMSPEC", testing_support::programs::kCommand},
                                {"DOSLINE_LOG", scratch_of(m) + "/log"}},
                               {});
    ASSERT_EQ(run.status, 0) << run.out;
    ASSERT_EQ(recorded_lines(scratch_of(m) + "/log"), ref.lines);
  }

  int scale = 1;
  if (const char* s = std::getenv("RELIABILITY_KILL_SCALE")) scale = std::max(1, std::atoi(s));
  KillPlan plan = plan_kills(ref, static_cast<size_t>(scale));
  const std::vector<KillPoint>& points = plan.single;
  const std::vector<std::vector<KillPoint>>& chains = plan.chains;
  const size_t lines = ref.lines.size();

  const size_t jobs = points.size() + chains.size();
  std::vector<KillCost> outcomes = run_all(jobs, [&](size_t i) {
    return i < points.size() ? single_kill(ref.groups, ref, points[i], path)
                             : chain_of_kills(ref.groups, ref, chains[i - points.size()], path);
  });

  size_t kill_points = points.size(), checked = 0, lost = 0, caught = 0, temps = 0;
  for (auto& chain : chains) kill_points += chain.size();
  std::vector<std::string> problems;
  std::map<std::string, int> temp_names;
  for (const KillCost& o : outcomes) {
    for (auto& [name, n] : o.temp_names) temp_names[name] += n;
    checked += static_cast<size_t>(o.messages_checked);
    lost += static_cast<size_t>(o.messages_lost);
    caught += static_cast<size_t>(o.caught_running);
    temps += static_cast<size_t>(o.left_temp);
    problems.insert(problems.end(), o.problems.begin(), o.problems.end());
  }
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems";
  EXPECT_EQ(lost, 0u);

  std::cout << "command lines in the reference run: " << lines << "\n"
            << "kill points tried: " << kill_points << " (" << 2 * lines << " before/after a line, "
            << points.size() - 2 * lines << " random, " << kill_points - points.size() << " in "
            << chains.size() << " chains)\n"
            << "random kills that caught the archiver at work: " << caught << "\n"
            << "kills that left an archiver's temporary file: " << temps;
  for (auto& [name, n] : temp_names)
    std::cout << (name == temp_names.begin()->first ? " (" : ", ") << name << " " << n;
  std::cout << (temp_names.empty() ? "" : ")") << "\n"
            << "members checked after kills (messages and the bags' other files): " << checked
            << "\n"
            << "messages lost: " << lost << "\n";
}

TEST(KillTest, NothingIsLostWhenTheRouterIsKilled) {
  kill_everywhere(KillPath::kTrap);
}

// The path every real run takes: one serving interpreter for the run, the
// archivers in its process, killed before, after and in the middle of its
// lines.
TEST(KillTest, NothingIsLostWhenTheServingInterpreterIsKilled) {
#ifdef DOS_FAULT_INJECTION
  kill_everywhere(KillPath::kServing);
#else
  GTEST_SKIP() << "the serving interpreter's kill seam is built only with DOS_FAULT_INJECTION";
#endif
}

}  // namespace
}  // namespace reliability
