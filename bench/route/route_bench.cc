// route_bench: BAGHAUL on sample machines from a few messages to 10,000,
// against the floor of starting the programs it starts, as a sysop's run
// costs it.
//
//   route_bench [--quick] [--pairs N] [--shape NxMxK]... [--all-rewritten]
//               [--appended] [--bag-full | --bag-only | --no-bag] [--dir DIR]
//               [--png FILE] [--keep]
//
// For each shape (N group bags of M interior bags of K messages, see
// bench/support/workload.h) the machine is laid out once and then routed in
// several pairs (--pairs, default 5): each pair routes a fresh copy of the
// machine (made before the clock starts) and times the floor beside it, the
// two sides taking turns at going first, so that a change in the machine's
// load moves both. A figure is the median of the per-pair ratios, with their
// spread (least and greatest); the whole run is judged, as the sysop waits
// for it.
//
// The run is set up as the README and baghaul-setup's profile lines tell a
// sysop to: the archivers' folder put in front of a login PATH. On two
// shapes a third side routes the same machine with the archivers' folder
// appended to that PATH instead (as a sysop may have it), to show what the
// order costs; those shapes are routed in at least kPathOrderPairs pairs.
//
// The floors, timed next to each run: one start of a statically linked C
// program that does nothing, by posix_spawn from a small C parent
// (spawn_floor.c), one start after another; and "command /c nothing". A
// floor is a cost per start, so each side starts its program kFloorStarts
// times (or as many times as the run hands lines over, when fewer), and its
// figure per start is set against the run's per line.
//
// The command lines BAGHAUL hands to the interpreter are computed from the
// workload, checked against what BAGHAUL reports on its console, and, on the
// small shapes, counted by a stand-in interpreter that records each line (in
// an extra, untimed run).
//
// Beside each run, not taken out of it: the cost of the archive rewrites
// that grows with the bag sizes ("growth"). The two additions a rewritten
// message costs are timed in this process through the archivers' entry
// points (as the interpreter that serves the run's lines runs them) on bags
// of the shape's sizes, and the same addition to a one-member archive; the
// difference, times the rewritten messages, is the growth. It is set against
// the kernel's copy of the bytes those additions rewrite (copy_file_range in
// this process), and against that copy and its rename over an older copy.
// The bytes a run writes are read from the kernel's count for BAGHAUL and
// the programs it reaped (/proc/PID/io).
//
// Then the cost that grows with one bag: one group bag holding one interior
// bag of n messages, routed for a few n (--bag-full adds 2,000 and 3,000;
// that takes a minute or more), with the bytes written, and the fit
// t = a*n + b*n^2 (and the same for the bytes). --bag-only routes that
// series alone, --no-bag leaves it out.
//
// --quick routes only the three smallest shapes and a small bag series.
// --all-rewritten routes the --shape shapes with every message rewritten;
// --appended routes them with the archivers' folder appended to PATH too.
// --dir names the folder for the machines (default /dev/shm, a memory file
// system, else $TMPDIR or /tmp). --png names the plot (default route.png);
// without gnuplot the plot is skipped with a note.
// Nothing here fails on a time; the goals are printed beside the figures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_util.h"
#include "bench/support/in_process.h"
#include "bench/support/workload.h"
#include "dos/errors.h"
#include "dos/machine.h"
#include "dos/process.h"
#include "tools/arc/programs.h"
#include "tools/archive_io/run_memory.h"
#include "tools/zip/programs.h"

namespace {

namespace fs = std::filesystem;
using bench::IoCounts;
using bench::KindCounts;
using bench::Mix;
using bench::RunOptions;
using bench::Shape;
using bench::Spread;
using bench::Workload;

constexpr int kDefaultPairs = 5;
// The two PATH orders differ by a fraction of the noise of one pair, so the
// shapes routed in both get at least this many pairs; a multiple of four,
// so that each order goes first, and follows the floors, as often as the
// other.
constexpr int kPathOrderPairs = 16;
constexpr long kFloorStarts = 1000;       // starts per floor side, at most
constexpr long kCountUpTo = 200;          // shapes with at most this many messages are counted too
constexpr int kAddRuns = 15;              // copies timed for the kernel's copy
constexpr int kAddRound = 10;             // additions in one round of the rewrite cost
constexpr int kAddRounds = 9;             // rounds per addition
constexpr int kLineRuns = 21;             // runs per kind of line in the breakdown
constexpr double kPhysicalGoal = 1.5;     // BAGHAUL per line over the floor per start
constexpr double kInterpreterGoal = 1.2;  // the same over "command /c nothing"

using bench::kLoginPath;

struct PlannedShape {
  Shape shape;
  Mix mix = Mix::kMixed;
  const char* note = "";     // "" for the main series, else what differs
  bool show_lines = false;   // print where the time of a line goes
  bool appended = false;     // also route with the archivers' folder last on PATH
};

// The main series grows every dimension; the three 2,000-message shapes each
// grow one dimension of the 200-message shape tenfold; two shapes are
// routed again with every message rewritten, as in a hub's usual bag.
const PlannedShape kShapes[] = {
    {{2, 1, 2}, Mix::kMixed, ""},
    {{2, 2, 10}, Mix::kMixed, ""},
    {{2, 5, 20}, Mix::kMixed, "", true, true},
    {{20, 5, 20}, Mix::kMixed, "N x10", false, true},
    {{2, 50, 20}, Mix::kMixed, "M x10"},
    {{2, 5, 200}, Mix::kMixed, "K x10"},
    {{20, 10, 50}, Mix::kMixed, "", true},
    {{2, 5, 20}, Mix::kAllRewritten, "all rewr."},
    {{20, 5, 20}, Mix::kAllRewritten, "all rewr."},
};

// The messages of the one-bag series: one group bag, one interior bag.
const long kBagSeries[] = {250, 500, 1000, 1500};
const long kBagSeriesQuick[] = {100, 200, 400};
const long kBagSeriesFull[] = {2000, 3000};

// The programs a run uses, copied into one folder so that the interpreter's
// program search sees only them, as on a real machine.
struct Tools {
  std::string dir;
  std::string command;
  std::string baghaul;
  std::string counter;
  std::string nothing;
  std::string archiver(const char* name) const { return dir + "/" + name; }
};

Tools install_tools(const std::string& base) {
  Tools t;
  t.dir = base + "/tools";
  bench::make_dirs(t.dir);
  for (const char* name : {"command", "pkzip", "pkunzip", "pkarc", "pkxarc"})
    bench::copy_file(bench::bin_dir() + "/" + name, t.dir + "/" + name);
  bench::copy_file(bench::programs::kNothing, t.dir + "/nothing");
  bench::copy_file(bench::programs::kCountingInterpreter, t.dir + "/counter");
  fs::permissions(t.dir + "/nothing", fs::perms::owner_all, fs::perm_options::add);
  fs::permissions(t.dir + "/counter", fs::perms::owner_all, fs::perm_options::add);
  t.command = t.dir + "/command";
  t.counter = t.dir + "/counter";
  t.nothing = t.dir + "/nothing";
  t.baghaul = bench::programs::kBaghaul;
  return t;
}

// The environment of a run on the machine at `root`, with `comspec` for
// the interpreter: the archivers' folder in front of a login PATH, as
// documented, or appended to it.
std::map<std::string, std::string> run_env(const std::string& root, const Tools& t,
                                           const std::string& comspec, bool appended) {
  std::map<std::string, std::string> env = bench::machine_env(root, t.dir, comspec);
  env["PATH"] = appended ? std::string(kLoginPath) + ":" + t.dir : t.dir + ":" + kLoginPath;
  return env;
}

// One kind of command line as BAGHAUL hands it to the interpreter, timed on
// copies of this shape's bags: the median of kLineRuns runs.
struct LineCost {
  std::string what;
  double ms = 0;
  long count = 0;  // how many such lines the run had
};

// One pair of sides: the served runs and the floors timed next to them.
struct Pair {
  double wall = 0, cpu = 0;         // the run, as documented: seconds, and processor seconds
  double appended = 0;              // the run with the archivers' folder last (0 when not routed)
  double floor = 0, floor_cpu = 0;  // one start of the static no-op, wall and processor
  double cmd = 0, cmd_cpu = 0;      // one run of "command /c nothing"
  IoCounts io;                      // what the documented run wrote
};

// The system calls of one untimed run, as strace -f -c counts them for
// BAGHAUL and every program under it: all of them, and those that look at
// folders and files by name or read folders (the per-line work that the
// PATH order could change).
struct CallCounts {
  long all = -1;  // -1: not counted (no strace)
  long metadata = 0;
};

bool is_metadata_call(const std::string& name) {
  static const char* const kNames[] = {"newfstatat", "statx", "stat", "lstat", "openat",
                                       "open", "getdents64", "readlink", "access"};
  for (const char* n : kNames)
    if (name == n) return true;
  return false;
}

struct Result {
  PlannedShape plan;
  Workload workload;
  long lines = 0;     // computed command lines
  long counted = -1;  // counted by the stand-in interpreter, -1 when not
  CallCounts calls, appended_calls;  // of one untimed run in each PATH order
  std::vector<Pair> pairs;
  std::vector<LineCost> line_costs;  // filled for the shapes that print where the time goes
  double growth = 0;                 // the additions' part above adding to a one-member archive
  double rewritten_mb = 0;           // bytes those additions rewrite, in MB (1e6)
  double copy = 0;                   // the kernel's copy of as many bytes, in one process
  double putting = 0;                // and putting those copies in place of older ones

  // A figure of every pair, with its median and spread.
  template <typename F>
  Spread over_pairs(F figure) const {
    std::vector<double> values;
    for (const Pair& p : pairs) values.push_back(figure(p));
    return bench::spread_of(values);
  }
  double per_line(double seconds) const { return seconds * 1e3 / static_cast<double>(lines); }
  Spread ms_per_line() const {
    return over_pairs([&](const Pair& p) { return per_line(p.wall); });
  }
  Spread over_floor() const {
    return over_pairs([&](const Pair& p) { return p.wall / lines / p.floor; });
  }
  Spread over_cmd() const {
    return over_pairs([&](const Pair& p) { return p.wall / lines / p.cmd; });
  }
  Spread cpu_over_floor() const {
    return over_pairs([&](const Pair& p) { return p.cpu / lines / p.floor_cpu; });
  }
  Spread appended_over_floor() const {
    return over_pairs([&](const Pair& p) { return p.appended / lines / p.floor; });
  }
  Spread appended_over_documented() const {
    return over_pairs([&](const Pair& p) { return p.appended / p.wall; });
  }
  double written_mb() const {
    return over_pairs([](const Pair& p) { return static_cast<double>(p.io.wchar); }).median / 1e6;
  }
};

// The physical floor: n starts of the static no-op by the C parent; the
// seconds of one start, its processor seconds in *cpu.
double spawn_floor(const Tools& t, long n, const std::string& scratch, double* cpu) {
  RunOptions o;
  o.out_path = scratch + "/floor.txt";
  if (bench::run({bench::programs::kSpawnFloor, std::to_string(n), t.nothing}, o) != 0)
    bench::die("the floor's parent failed");
  double wall = 0, used = 0;
  if (std::sscanf(bench::read_file(o.out_path).c_str(), "%lf %lf", &wall, &used) != 2)
    bench::die("the floor's parent printed no figures");
  std::remove(o.out_path.c_str());
  *cpu = used / static_cast<double>(n);
  return wall / static_cast<double>(n);
}

// What the kernel takes to copy a file into a new one with copy_file_range,
// in this process, and then to put the copy in the place of an older copy
// by a rename, as an archiver puts a rewritten archive in place: that frees
// the older copy, and on ext4 it writes the new one out first. The medians
// of kAddRuns copies.
struct KernelCopy {
  double copy = 0, putting = 0;
};

void copy_whole(int in, int out, const std::string& what) {
  struct stat st {};
  ::fstat(in, &st);
  off_t left = st.st_size;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n <= 0) bench::die("copy_file_range failed on " + what);
    left -= n;
  }
}

KernelCopy kernel_copy(const std::string& from, const std::string& scratch) {
  const std::string to = scratch + "/copy.tmp", older = scratch + "/older.tmp";
  std::vector<double> copies, frees;
  for (int run = 0; run < kAddRuns; ++run) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int old_out = ::open(older.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || old_out < 0) bench::die("cannot open " + from + " for the copy floor");
    copy_whole(in, old_out, from);  // the copy that is replaced, untimed
    ::close(old_out);
    ::lseek(in, 0, SEEK_SET);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) bench::die("cannot open " + to + " for the copy floor");
    const double start = bench::now();
    copy_whole(in, out, from);
    copies.push_back(bench::now() - start);
    ::close(in);
    ::close(out);
    const double replaced = bench::now();
    if (std::rename(to.c_str(), older.c_str()) != 0) bench::die("cannot rename " + to);
    frees.push_back(bench::now() - replaced);
  }
  std::remove(older.c_str());
  return {bench::median(copies), bench::median(frees)};
}

// The seconds of one start of a program, over n starts one after another;
// the processor seconds of one in *cpu.
double per_start(const std::vector<std::string>& argv, long n, const RunOptions& options,
                 double* cpu) {
  double used = 0;
  const double start = bench::now();
  for (long i = 0; i < n; ++i) {
    if (bench::run(argv, options, &used) != 0) bench::die(argv[0] + " failed in a floor run");
  }
  *cpu = used / static_cast<double>(n);
  return (bench::now() - start) / static_cast<double>(n);
}

// Lines of a file that start with a prefix.
long count_lines(const std::string& path, const char* prefix) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  long n = 0;
  while (std::getline(in, line)) n += line.rfind(prefix, 0) == 0;
  return n;
}

// Checks that BAGHAUL did the whole workload: every message seen, every
// rewritten one reported with its route, the work folder gone.
void check_run(const Workload& w, const std::string& log) {
  const long seen = count_lines(log, "    M");
  const long routed = count_lines(log, "    Route: ");
  if (seen != w.messages() || routed != w.rewritten()) {
    bench::die(w.shape.label() + ": BAGHAUL reported " + std::to_string(seen) + " messages, " +
               std::to_string(routed) + " routed; the workload has " +
               std::to_string(w.messages()) + " and " + std::to_string(w.rewritten()) +
               " (console in " + log + ")");
  }
  if (fs::exists(w.root + "/C/MAILOUT/BAGHAUL.$$$")) bench::die("the work folder was left");
}

// Routes a copy of the machine through the stand-in interpreter and checks
// what it recorded against the computed lines, kind by kind.
long counted_lines(const Workload& w, const Tools& t) {
  const std::string copy = w.root + "-counted";
  bench::shell("cp -a '" + w.root + "' '" + copy + "'");
  RunOptions o;
  o.dir = copy;
  o.env = run_env(copy, t, t.counter, false);
  o.env["ROUTE_BENCH_LOG"] = copy + "/lines.txt";
  o.env["ROUTE_BENCH_COMSPEC"] = t.command;
  o.out_path = copy + "/console.txt";
  bench::timed_run({t.baghaul}, o);
  const std::string lines = copy + "/lines.txt";
  const long extracts = count_lines(lines, "/c pkunzip -o ") + count_lines(lines, "/c pkxarc -r ");
  const long adds = count_lines(lines, "/c pkzip -a ") + count_lines(lines, "/c pkarc -a ");
  const long listings = count_lines(lines, "/c PKUNZIP ") + count_lines(lines, "/c PKXARC -v ");
  const long all = count_lines(lines, "");
  const long groups = w.zip.groups + w.arc.groups, interiors = w.zip.interiors + w.arc.interiors;
  if (extracts != interiors + w.messages() || adds != 2 * w.rewritten() ||
      listings != groups + interiors || all != extracts + adds + listings) {
    bench::die(w.shape.label() + ": the recorded command lines (" + lines +
               ") differ from the computed ones");
  }
  bench::remove_tree(copy);
  return all;
}

struct AddCosts {
  double group = 0;     // an interior bag into a group bag of this shape
  double interior = 0;  // a message into an interior bag of this shape
  double one = 0;       // a message into an archive of one member
  double bytes = 0;     // the group bag's and the interior bag's lengths
  double copy = 0;      // the kernel's copy of those two files
  double putting = 0;   // and putting the two copies in place of older ones
};

// The mean seconds of one run of an archiver's entry point in this process,
// over a round of kAddRound runs, as the interpreter that serves the run's
// lines runs it: no program start, standard output to the null device.
double add_round(dos::EntryPoint entry, const std::string& program,
                 const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  const bench::OutputToNull quiet;
  return bench::mean_entry_seconds(
      entry, program, argv, kAddRound,
      program + " " + args[0] + " " + args[1] + " in the rewrite cost");
}

// Times the additions a rewritten message costs on copies of the first group
// bag of a kind, as routed. They run in this process, through the entry
// points the interpreter calls, because the run hands its lines to one
// interpreter that runs our archivers in its own process: what grows with
// the bags is then the archivers' work, not a program start.
AddCosts add_costs(const Workload& w, int group, const Tools& t) {
  const bool zip = bench::is_zip_group(group);
  const std::string bag = bench::group_bag_name(group);
  const std::string interior = bench::interior_bag_name(w.shape, group, 0);
  const std::string message = bench::message_name(w.shape, group, 0, 0);
  const std::string scratch = w.root + "/C/RW";
  bench::make_dirs(scratch);
  bench::copy_file(w.root + "/C/MAILOUT/" + bag, scratch + "/" + bag);
  ::setenv("DOSROOT", w.root.c_str(), 1);
  ::setenv("DOSCLOCK", "1994-06-16 14:05:00", 1);
  dos::forget_machine();
  if (!dos::machine_init()) bench::die("the machine of " + w.root + " did not start");
  const dos::EntryPoint extract = zip ? zip_programs::pkunzip_main : arc_programs::pkxarc_main;
  const dos::EntryPoint add = zip ? zip_programs::pkzip_main : arc_programs::pkarc_main;
  const std::string extractor = t.archiver(zip ? "pkunzip" : "pkxarc");
  const std::string adder = t.archiver(zip ? "pkzip" : "pkarc");
  const std::string x = zip ? "-o" : "-r";
  const std::string rw = "C:\\RW\\", one = rw + (zip ? "ONE.ZIP" : "ONE.ARC");
  (void)add_round(extract, extractor, {x, rw + bag, interior, "C:\\RW"});
  (void)add_round(extract, extractor, {x, rw + interior, message, "C:\\RW"});
  (void)add_round(add, adder, {"-a", one, rw + message});  // warms the caches and makes ONE
  (void)add_round(add, adder, {"-a", rw + bag, rw + interior});
  std::vector<double> g, i, s;
  for (int round = 0; round < kAddRounds; ++round) {
    g.push_back(add_round(add, adder, {"-a", rw + bag, rw + interior}));
    i.push_back(add_round(add, adder, {"-a", rw + interior, rw + message}));
    s.push_back(add_round(add, adder, {"-a", one, rw + message}));
  }
  dos::forget_machine();
  ::unsetenv("DOSROOT");
  ::unsetenv("DOSCLOCK");
  const double bytes = static_cast<double>(bench::file_size(scratch + "/" + bag) +
                                           bench::file_size(scratch + "/" + interior));
  const KernelCopy of_bag = kernel_copy(scratch + "/" + bag, scratch);
  const KernelCopy of_interior = kernel_copy(scratch + "/" + interior, scratch);
  bench::remove_tree(scratch);
  return {bench::median(g),
          bench::median(i),
          bench::median(s),
          bytes,
          of_bag.copy + of_interior.copy,
          of_bag.putting + of_interior.putting};
}

// Times every kind of line of a run through the interpreter, on copies of
// the first group bag of each kind (as routed), beside the two floors.
std::vector<LineCost> line_costs(const Workload& w, const Tools& t) {
  std::vector<LineCost> costs;
  const std::string scratch = w.root + "/C/LC";
  RunOptions o;
  o.dir = w.root + "/C";
  o.env = run_env(w.root, t, t.command, false);
  auto timed = [&](const std::vector<std::string>& argv, const std::string& remove_first) {
    std::vector<double> times;
    for (int run = 0; run < kLineRuns; ++run) {
      if (!remove_first.empty()) std::remove(remove_first.c_str());
      times.push_back(bench::timed_run(argv, o));
    }
    return bench::median(times) * 1e3;
  };
  costs.push_back({"/bin/true", timed({"/bin/true"}, ""), 0});
  costs.push_back({"command /c nothing", timed({t.command, "/c", "nothing"}, ""), 0});
  for (int group = 0; group < std::min(2, w.shape.groups); ++group) {
    const bool zip = bench::is_zip_group(group);
    const KindCounts& k = zip ? w.zip : w.arc;
    const std::string bag = bench::group_bag_name(group);
    const std::string interior = bench::interior_bag_name(w.shape, group, 0);
    const std::string message = bench::message_name(w.shape, group, 0, 0);
    bench::make_dirs(scratch);
    bench::copy_file(w.root + "/C/MAILOUT/" + bag, scratch + "/" + bag);
    const std::string lc = "C:\\LC\\";
    const std::string kind = zip ? "ZIP: " : "ARC: ";
    auto line = [&](const std::string& text) {
      return std::vector<std::string>{t.command, "/c", text};
    };
    const std::string list_group = zip ? "PKUNZIP " + lc + bag + " *.* -@" + lc + "LIST >nul"
                                       : "PKXARC -v " + lc + bag + " >" + lc + "TEMPLIST";
    const std::string list_interior =
        zip ? "PKUNZIP " + lc + interior + " *.* -@" + lc + "LIST >nul"
            : "PKXARC -v " + lc + interior + " >" + lc + "TEMPLIST";
    const std::string x = zip ? "pkunzip -o " : "pkxarc -r ";
    const std::string add = zip ? "pkzip -a " : "pkarc -a ";
    // Taken out once untimed, so that the additions have their files.
    bench::timed_run(line(x + lc + bag + " " + interior + " " + lc + " >nul"), o);
    bench::timed_run(line(x + lc + interior + " " + message + " " + lc + " >nul"), o);
    costs.push_back({kind + "list the group bag", timed(line(list_group), ""), k.groups});
    costs.push_back(
        {kind + "take out an interior bag",
         timed(line(x + lc + bag + " " + interior + " " + lc + " >nul"), scratch + "/" + interior),
         k.interiors});
    costs.push_back({kind + "list the interior bag", timed(line(list_interior), ""), k.interiors});
    costs.push_back({kind + "take out a message",
                     timed(line(x + lc + interior + " " + message + " " + lc + " >nul"),
                           scratch + "/" + message),
                     k.messages});
    costs.push_back({kind + "add the message to its interior bag",
                     timed(line(add + lc + interior + " " + lc + message + " >nul"), ""),
                     k.rewritten});
    costs.push_back({kind + "add the interior bag to the group bag",
                     timed(line(add + lc + bag + " " + lc + interior + " >nul"), ""), k.rewritten});
    bench::remove_tree(scratch);
  }
  return costs;
}

// Where a line's time goes: each kind of line timed alone, weighted by how
// many the run had, against the run itself.
void print_line_costs(const Result& r) {
  std::printf(
      "\nwhere the time of a line goes, %s (each kind of line through the interpreter, "
      "median of %d runs):\n",
      r.plan.shape.label().c_str(), kLineRuns);
  const double nothing = r.line_costs[1].ms;
  double weighted = 0;
  long lines = 0;
  for (const LineCost& c : r.line_costs) {
    std::printf("  %-44s %7.3f ms", c.what.c_str(), c.ms);
    if (c.count > 0) std::printf("  %+7.3f  x%ld", c.ms - nothing, c.count);
    std::printf("\n");
    weighted += c.ms * static_cast<double>(c.count);
    lines += c.count;
  }
  std::printf("  %-44s %7.3f ms per line (%ld lines)\n", "those lines alone, weighted",
              weighted / static_cast<double>(lines), lines);
  std::printf("  %-44s %7.3f ms per line, processor time %.3f ms (medians of %zu runs)\n",
              "the run", r.ms_per_line().median,
              r.over_pairs([&](const Pair& p) { return r.per_line(p.cpu); }).median,
              r.pairs.size());
  std::printf(
      "  (each line above is a program start of its own; the run starts the interpreter once\n"
      "  and hands it every line, so a line of the run costs less than any of them)\n");
}

// Lays out a fresh copy of the machine at `pristine` in `copy`, untimed.
void fresh_copy(const std::string& pristine, const std::string& copy) {
  bench::remove_tree(copy);
  bench::shell("cp -a '" + pristine + "' '" + copy + "'");
}

// Routes a fresh copy of the machine; the seconds, the processor seconds
// and the bytes written go to the pair.
double served_run(const Workload& w, const Tools& t, const std::string& copy, bool appended,
                  double* cpu, IoCounts* io) {
  fresh_copy(w.root, copy);
  RunOptions o;
  o.dir = copy;
  o.env = run_env(copy, t, t.command, appended);
  o.out_path = copy + "/console.txt";
  const double wall = bench::timed_run({t.baghaul}, o, cpu, io);
  Workload routed = w;
  routed.root = copy;
  check_run(routed, o.out_path);
  return wall;
}

// One untimed run in the given PATH order, under strace.
CallCounts count_calls(const Workload& w, const Tools& t, bool appended) {
  CallCounts c;
  if (!bench::on_path("strace")) return c;
  const std::string copy = w.root + "-strace";
  fresh_copy(w.root, copy);
  RunOptions o;
  o.dir = copy;
  o.env = run_env(copy, t, t.command, appended);
  o.out_path = copy + "/console.txt";
  const std::string log = w.root + "-strace.txt";
  bench::timed_run({"strace", "-f", "-qq", "-c", "-o", log, t.baghaul}, o);
  // A row of the summary: "% time  seconds  usecs/call  calls  [errors]  syscall".
  std::ifstream in(log);
  c.all = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    std::vector<std::string> words;
    for (std::string word; row >> word;) words.push_back(word);
    if (words.size() < 5 || words.back() == "total" || !std::isdigit(words[0][0])) continue;
    const long calls = std::atol(words[3].c_str());
    c.all += calls;
    if (is_metadata_call(words.back())) c.metadata += calls;
  }
  bench::remove_tree(copy);
  std::remove(log.c_str());
  return c;
}

// The sides of one pair, in turn: with `floors_first` the floors go first,
// and with `appended_first` the run with the archivers' folder appended goes
// before the documented one. The two take turns independently, so that each
// run follows the floors (which leave the processor's caches cold) as often
// as the other.
Pair measure_pair(const Result& r, const Tools& t, const std::string& routed, bool floors_first,
                  bool appended_first) {
  const Workload& w = r.workload;
  Pair p;
  RunOptions quiet;
  quiet.dir = w.root + "/C";
  quiet.env = run_env(w.root, t, t.command, false);
  const long starts = std::min(r.lines, kFloorStarts);
  // The two PATH orders take turns too.
  auto runs = [&] {
    double ignored = 0;
    auto appended = [&] {
      if (r.plan.appended)
        p.appended = served_run(w, t, routed + "-appended", true, &ignored, nullptr);
    };
    if (appended_first) appended();
    p.wall = served_run(w, t, routed, false, &p.cpu, &p.io);
    if (!appended_first) appended();
  };
  auto floors = [&] {
    p.floor = spawn_floor(t, starts, w.root, &p.floor_cpu);
    p.cmd = per_start({t.command, "/c", "nothing"}, starts, quiet, &p.cmd_cpu);
  };
  if (floors_first) {
    floors();
    runs();
  } else {
    runs();
    floors();
  }
  return p;
}

Result measure(const PlannedShape& plan, const std::string& base, const Tools& t, int pairs,
               bool keep) {
  Result r;
  r.plan = plan;
  const std::string root =
      base + "/" + plan.shape.label() + (plan.mix == Mix::kAllRewritten ? "-all" : "");
  r.workload = bench::make_workload(root, plan.shape, 1, plan.mix);
  const Workload& w = r.workload;
  r.lines = w.command_lines();
  if (w.messages() <= kCountUpTo) r.counted = counted_lines(w, t);
  if (plan.appended) {
    r.calls = count_calls(w, t, false);
    r.appended_calls = count_calls(w, t, true);
  }

  const std::string routed = root + "-run";
  for (int i = 0; i < pairs; ++i)
    r.pairs.push_back(measure_pair(r, t, routed, i % 2 == 1, i / 2 % 2 == 1));
  bench::remove_tree(routed + "-appended");

  // The additions and the kinds of lines are timed on the bags as routed.
  Workload after = w;
  after.root = routed;
  for (int group = 0; group < std::min(2, w.shape.groups); ++group) {
    const AddCosts c = add_costs(after, group, t);
    const long rewritten = bench::is_zip_group(group) ? w.zip.rewritten : w.arc.rewritten;
    r.growth += rewritten * (c.group - c.one + c.interior - c.one);
    r.rewritten_mb += rewritten * c.bytes / 1e6;
    r.copy += rewritten * c.copy;
    r.putting += rewritten * c.putting;
  }
  if (plan.show_lines) r.line_costs = line_costs(after, t);
  if (!keep) {
    bench::remove_tree(root);
    bench::remove_tree(routed);
  }
  return r;
}

void print_header() {
  std::printf(
      "%-9s %-9s %6s %6s %5s | %7s %6s %13s | %6s %5s %11s | %6s %5s %11s | %6s %4s %7s %5s "
      "%5s | %7s\n",
      "shape", "", "msgs", "lines", "lines", "wall s", "ms/ln", "spread", "floor", "x", "spread",
      "cmd", "x", "spread", "grow s", "%", "MB", "x", "x", "MB");
  std::printf(
      "%-9s %-9s %6s %6s %5s | %7s %6s %13s | %6s %5s %11s | %6s %5s %11s | %6s %4s %7s %5s "
      "%5s | %7s\n",
      "NxMxK", "", "", "", "", "", "", "", "ms", "", "", "ms", "", "", "beside", "wall", "rewrit.",
      "copy", "+put", "written");
  std::printf("%s\n", std::string(160, '-').c_str());
}

// Growth over the kernel's copy of as many bytes, and over that copy and
// its putting in place (0 when nothing was rewritten).
double growth_ratio(const Result& r) {
  return r.copy > 0 ? r.growth / r.copy : 0;
}
double growth_over_replace(const Result& r) {
  return r.copy > 0 ? r.growth / (r.copy + r.putting) : 0;
}

// "2x5x20" or "2x5x20 all rewr.".
std::string title(const Result& r) {
  return r.plan.shape.label() + (r.plan.note[0] != '\0' ? std::string(" ") + r.plan.note : "");
}

std::string range(const Spread& s, const char* format) {
  char low[32], high[32];
  std::snprintf(low, sizeof low, format, s.low);
  std::snprintf(high, sizeof high, format, s.high);
  return std::string(low) + "-" + high;
}

void print_row(const Result& r) {
  const Spread ms = r.ms_per_line(), x = r.over_floor(), xc = r.over_cmd();
  const Spread wall = r.over_pairs([](const Pair& p) { return p.wall; });
  const double floor = r.over_pairs([](const Pair& p) { return p.floor; }).median * 1e3;
  const double cmd = r.over_pairs([](const Pair& p) { return p.cmd; }).median * 1e3;
  std::printf(
      "%-9s %-9s %6ld %6ld %5s | %7.2f %6.3f %13s | %6.3f %5.2f %11s | %6.3f %5.2f %11s | %6.2f "
      "%4.0f %7.1f %5.2f %5.2f | %7.1f\n",
      r.plan.shape.label().c_str(), r.plan.note, r.workload.messages(), r.lines,
      r.counted < 0 ? "calc" : "count", wall.median, ms.median, range(ms, "%.3f").c_str(), floor,
      x.median, range(x, "%.2f").c_str(), cmd, xc.median, range(xc, "%.2f").c_str(), r.growth,
      100 * r.growth / wall.median, r.rewritten_mb, growth_ratio(r), growth_over_replace(r),
      r.written_mb());
  if (r.plan.appended) {
    const Spread last = r.over_pairs([&](const Pair& p) { return r.per_line(p.appended); });
    const Spread xf = r.appended_over_floor(), d = r.appended_over_documented();
    std::printf(
        "%-9s %-9s %6s %6s %5s | %7.2f %6.3f %13s | %6s %5.2f %11s | this / documented "
        "%5.2f, spread %s\n",
        "", "appended", "", "", "", r.over_pairs([](const Pair& p) { return p.appended; }).median,
        last.median, range(last, "%.3f").c_str(), "", xf.median, range(xf, "%.2f").c_str(),
        d.median, range(d, "%.2f").c_str());
  }
  std::fflush(stdout);
}

// The system calls a line makes in each PATH order, which no noise moves.
void print_calls(const Result& r) {
  if (r.calls.all < 0 || r.appended_calls.all < 0) {
    std::printf("  system calls not counted: strace is not installed\n");
    return;
  }
  const double n = static_cast<double>(r.lines);
  std::printf(
      "  system calls a line, strace -f -c of one run each: put first %.1f (by name or folder "
      "%.1f),\n  appended %.1f (%.1f); appended over first: %+ld calls a run (%+ld by name or "
      "folder)\n",
      r.calls.all / n, r.calls.metadata / n, r.appended_calls.all / n,
      r.appended_calls.metadata / n, r.appended_calls.all - r.calls.all,
      r.appended_calls.metadata - r.calls.metadata);
}

// The same runs by processor time (user and system, of BAGHAUL and every
// program under it, as the kernel gives them for a reaped child): other
// work on the machine hardly moves these.
void print_cpu_table(const std::vector<Result>& results) {
  std::printf(
      "\nprocessor time of the same runs (BAGHAUL and all it started; the floors likewise), "
      "medians of the pairs\n");
  std::printf("%-9s %-9s %6s | %7s %6s | %6s %5s %11s | %6s %5s\n", "shape", "", "lines", "cpu s",
              "ms/ln", "floor", "x", "spread", "cmd", "x");
  for (const Result& r : results) {
    const Spread x = r.cpu_over_floor();
    const double cpu = r.over_pairs([](const Pair& p) { return p.cpu; }).median;
    const double floor = r.over_pairs([](const Pair& p) { return p.floor_cpu; }).median;
    const double cmd = r.over_pairs([](const Pair& p) { return p.cmd_cpu; }).median;
    const double xc =
        r.over_pairs([&](const Pair& p) { return p.cpu / r.lines / p.cmd_cpu; }).median;
    std::printf("%-9s %-9s %6ld | %7.2f %6.3f | %6.3f %5.2f %11s | %6.3f %5.2f\n",
                r.plan.shape.label().c_str(), r.plan.note, r.lines, cpu, r.per_line(cpu),
                floor * 1e3, x.median, range(x, "%.2f").c_str(), cmd * 1e3, xc);
  }
}

void print_verdict(const std::vector<Result>& results) {
  const Result* worst_floor = nullptr;
  const Result* worst_cmd = nullptr;
  const Result* most_growth = nullptr;
  const Result* most_rewritten = nullptr;
  double worst_cpu = 0;
  std::vector<double> floors, cmds;
  for (const Result& r : results) {
    if (worst_floor == nullptr || r.over_floor().median > worst_floor->over_floor().median)
      worst_floor = &r;
    if (worst_cmd == nullptr || r.over_cmd().median > worst_cmd->over_cmd().median) worst_cmd = &r;
    const double share = r.growth / r.over_pairs([](const Pair& p) { return p.wall; }).median;
    if (most_growth == nullptr ||
        share > most_growth->growth /
                    most_growth->over_pairs([](const Pair& p) { return p.wall; }).median)
      most_growth = &r;
    worst_cpu = std::max(worst_cpu, r.cpu_over_floor().median);
    if (most_rewritten == nullptr || r.rewritten_mb > most_rewritten->rewritten_mb)
      most_rewritten = &r;
    for (const Pair& p : r.pairs) {
      floors.push_back(p.floor);
      cmds.push_back(p.cmd);
    }
  }
  if (worst_floor == nullptr) return;
  const Spread f = bench::spread_of(floors), c = bench::spread_of(cmds);
  std::printf(
      "\nthe floor, one start of the static no-op by posix_spawn from a C parent: %.3f ms "
      "(spread %.3f-%.3f);\none run of \"command /c nothing\": %.3f ms (spread %.3f-%.3f); "
      "medians over all %zu floor sides\n",
      f.median * 1e3, f.low * 1e3, f.high * 1e3, c.median * 1e3, c.low * 1e3, c.high * 1e3,
      floors.size());
  const Spread wf = worst_floor->over_floor(), wc = worst_cmd->over_cmd();
  std::printf(
      "worst ratio to the floor, whole run:             %5.2f (%s, spread %s; goal %.1f: %s); "
      "processor %5.2f\n",
      wf.median, title(*worst_floor).c_str(), range(wf, "%.2f").c_str(), kPhysicalGoal,
      wf.median <= kPhysicalGoal ? "met" : "NOT met", worst_cpu);
  std::printf(
      "worst ratio to the interpreter floor, whole run: %5.2f (%s, spread %s; goal %.1f: "
      "%s)\n",
      wc.median, title(*worst_cmd).c_str(), range(wc, "%.2f").c_str(), kInterpreterGoal,
      wc.median <= kInterpreterGoal ? "met" : "NOT met");
  for (const Result& r : results) {
    if (!r.plan.appended) continue;
    const Spread d = r.appended_over_documented();
    // Judged as printed, to two places: the orders differ by less than the
    // noise of a pair, and a third place would be the noise's.
    const bool met = std::round(d.median * 100) <= 100;
    std::printf(
        "archivers' folder appended to PATH over put first, %-8s %5.2f (spread %s; goal: at "
        "most 1.00: %s)\n",
        title(r).c_str(), d.median, range(d, "%.2f").c_str(), met ? "met" : "NOT met");
    print_calls(r);
  }
  // On a shape that rewrites a few MB the growth is a few ms, within the
  // noise of timing the additions: its ratio to the copy is told for the
  // shape that rewrites the most.
  std::printf(
      "growth, beside the runs (not taken out): at most %.0f%% of a run's wall time (%s);\n"
      "growth per MB over the kernel's copy per MB, %s (%.0f MB rewritten): %.2f, over the "
      "copy and putting in place %.2f\n",
      100 * most_growth->growth /
          most_growth->over_pairs([](const Pair& p) { return p.wall; }).median,
      title(*most_growth).c_str(), title(*most_rewritten).c_str(), most_rewritten->rewritten_mb,
      growth_ratio(*most_rewritten), growth_over_replace(*most_rewritten));
  if (most_rewritten->growth < 0) {
    std::printf(
        "(growth below 0: adding to a one-member archive took longer than to this shape's bags,\n"
        "so the additions' timing is within the noise here)\n");
  }
}

// ---- The cost that grows with one bag ----

struct BagPoint {
  long n = 0;  // messages in the one interior bag
  Workload workload;
  Spread wall, cpu;
  double wchar = 0;      // bytes the run wrote (median of the pairs)
  double to_disk = 0;    // of those, what went towards the storage and was not dropped
  double bag_bytes = 0;  // the group bag after the run
};

BagPoint measure_bag(long n, const std::string& base, const Tools& t, int pairs) {
  BagPoint b;
  b.n = n;
  const std::string root = base + "/bag" + std::to_string(n);
  b.workload = bench::make_workload(root, {1, 1, static_cast<int>(n)});
  const std::string routed = root + "-run";
  std::vector<double> walls, cpus, wchars, disks;
  for (int i = 0; i < pairs; ++i) {
    double cpu = 0;
    IoCounts io;
    walls.push_back(served_run(b.workload, t, routed, false, &cpu, &io));
    cpus.push_back(cpu);
    wchars.push_back(static_cast<double>(io.wchar));
    disks.push_back(static_cast<double>(io.write_bytes) -
                    static_cast<double>(std::min(io.cancelled_write_bytes, io.write_bytes)));
  }
  b.wall = bench::spread_of(walls);
  b.cpu = bench::spread_of(cpus);
  b.wchar = bench::median(wchars);
  b.to_disk = bench::median(disks);
  b.bag_bytes = static_cast<double>(bench::file_size(routed + "/C/MAILOUT/" + b.workload.bags[0]));
  bench::remove_tree(root);
  bench::remove_tree(routed);
  return b;
}

// y = a*n + b*n^2 by least squares.
struct Fit {
  double a = 0, b = 0;
  double at(double n) const { return a * n + b * n * n; }
};

Fit fit(const std::vector<double>& n, const std::vector<double>& y) {
  double s2 = 0, s3 = 0, s4 = 0, t1 = 0, t2 = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    const double x = n[i];
    s2 += x * x;
    s3 += x * x * x;
    s4 += x * x * x * x;
    t1 += x * y[i];
    t2 += x * x * y[i];
  }
  const double det = s2 * s4 - s3 * s3;
  if (n.size() < 2 || det == 0) return {};
  return {(t1 * s4 - t2 * s3) / det, (s2 * t2 - s3 * t1) / det};
}

void print_bag_series(const std::vector<BagPoint>& points, int pairs) {
  if (points.empty()) return;
  std::printf(
      "\none group bag holding one interior bag of n messages (ZIP), medians of %d runs, each "
      "from a fresh copy;\nwritten: the bytes BAGHAUL and the programs under it handed to the "
      "kernel to write; to disk: what of those\nwent towards the storage (0 on a memory file "
      "system)\n",
      pairs);
  std::printf("%6s %6s %6s | %7s %13s %6s | %9s %9s %8s | %7s %7s\n", "n", "rewr.", "lines",
              "wall s", "spread", "cpu s", "written", "to disk", "bag", "fit s", "n^2 %");
  std::vector<double> n, t, w;
  for (const BagPoint& b : points) {
    n.push_back(static_cast<double>(b.n));
    t.push_back(b.wall.median);
    w.push_back(b.wchar);
  }
  const Fit time = fit(n, t), bytes = fit(n, w);
  for (const BagPoint& b : points) {
    const double x = static_cast<double>(b.n);
    std::printf("%6ld %6ld %6ld | %7.2f %13s %6.2f | %6.0f MB %6.0f MB %5.0f KB | %7.2f %6.0f%%\n",
                b.n, b.workload.rewritten(), b.workload.command_lines(), b.wall.median,
                range(b.wall, "%.2f").c_str(), b.cpu.median, b.wchar / 1e6, b.to_disk / 1e6,
                b.bag_bytes / 1e3, time.at(x), 100 * time.b * x * x / time.at(x));
  }
  const double last = n.back(), big = 3000;
  std::printf(
      "fit: t = %.3f ms * n + %.3f us * n^2; the n^2 term is %.0f%% of the time at n = %.0f\n",
      time.a * 1e3, time.b * 1e6, 100 * time.b * last * last / time.at(last), last);
  if (time.a < 0 || time.b < 0) {
    std::printf(
        "     (a term below 0: the times are too noisy for the fit; take more pairs, or a "
        "quieter machine)\n");
  }
  std::printf("     written = %.1f KB * n + %.1f bytes * n^2\n", bytes.a / 1e3, bytes.b);
  std::printf(
      "at n = 3,000 the fit gives %.1f s (%.0f%% of it the n^2 term) and %.1f GB written%s\n",
      time.at(big), 100 * time.b * big * big / time.at(big), bytes.at(big) / 1e9,
      last < big ? " (beyond the points measured: --bag-full measures it)" : "");
}

void plot(const std::vector<Result>& results, const std::vector<BagPoint>& bag,
          const std::string& base, const std::string& png) {
  if (!bench::on_path("gnuplot")) {
    std::printf("gnuplot is not installed: no plot (Debian package gnuplot-nox)\n");
    return;
  }
  const std::string data = base + "/route.dat";
  std::ofstream d(data);
  // Block 0: the main series; block 1: the other shapes; block 2: one bag.
  for (int block = 0; block < 2; ++block) {
    d << "# messages wall floor*lines interpreter*lines growth label\n";
    for (const Result& r : results) {
      if ((r.plan.note[0] != '\0') != (block == 1)) continue;
      const double wall = r.over_pairs([](const Pair& p) { return p.wall; }).median;
      const double floor = r.over_pairs([](const Pair& p) { return p.floor; }).median;
      const double cmd = r.over_pairs([](const Pair& p) { return p.cmd; }).median;
      d << r.workload.messages() << ' ' << wall << ' ' << floor * r.lines << ' ' << cmd * r.lines
        << ' ' << std::max(r.growth, 1e-4) << " \"" << r.plan.shape.label() << "\"\n";
    }
    d << "\n\n";
  }
  d << "# messages wall\n";
  for (const BagPoint& b : bag) d << b.n << ' ' << b.wall.median << "\n";
  d << "\n\n";
  d.close();
  const std::string script = base + "/route.gp";
  std::ofstream s(script);
  s << "set terminal pngcairo size 1000,650 font 'sans,10'\n"
    << "set output '" << png << "'\n"
    << "set title 'BAGHAUL: wall time against messages, and its floors'\n"
    << "set xlabel 'messages routed'\nset ylabel 'seconds'\n"
    << "set logscale xy\nset grid\nset key top left\n"
    << "plot '" << data << "' index 0 using 1:2 with linespoints lw 2 pt 7 title 'BAGHAUL', \\\n"
    << " '' index 0 using 1:4 with linespoints pt 5 title 'command /c nothing per line', \\\n"
    << " '' index 0 using 1:3 with linespoints pt 9 title 'static no-op per line', \\\n"
    << " '' index 0 using 1:5 with linespoints dt 2 pt 6 title 'rewrite growth (beside)', \\\n"
    << " '' index 1 using 1:2 with points pt 7 ps 1.5 lc rgb 'black' "
       "title 'BAGHAUL, other shapes', \\\n"
    << " '' index 1 using 1:2:6 with labels offset 5,0 notitle";
  if (!bag.empty())
    s << ", \\\n '' index 2 using 1:2 with linespoints lw 2 pt 13 title 'one bag of n messages'";
  s << "\n";
  s.close();
  if (bench::run({"gnuplot", script}) != 0) {
    std::printf("gnuplot failed: no plot\n");
    return;
  }
  std::printf("plot: %s\n", png.c_str());
}

bool parse_shape(const char* text, Shape* shape) {
  return std::sscanf(text, "%dx%dx%d", &shape->groups, &shape->interiors, &shape->messages) == 3 &&
         shape->groups >= 1 && shape->groups <= 999 && shape->interiors >= 1 &&
         shape->messages >= 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: route_bench [--quick] [--pairs N] [--shape NxMxK]... [--all-rewritten] "
               "[--appended] "
               "[--bag-full | --bag-only | --no-bag] [--dir DIR] [--png FILE] [--keep]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  archive_io::keep_memory_between_runs();  // as the interpreter that runs the additions does
  bool quick = false, keep = false, all_rewritten = false, appended = false, bag_full = false;
  bool shapes = true, bag = true;
  int pairs = kDefaultPairs;
  std::string png = "route.png", parent;
  std::vector<PlannedShape> plans;
  for (int i = 1; i < argc; ++i) {
    Shape shape;
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--all-rewritten") == 0) {
      all_rewritten = true;
    } else if (std::strcmp(argv[i], "--appended") == 0) {
      appended = true;
    } else if (std::strcmp(argv[i], "--bag-full") == 0) {
      bag_full = true;
    } else if (std::strcmp(argv[i], "--bag-only") == 0) {
      shapes = false;
    } else if (std::strcmp(argv[i], "--no-bag") == 0) {
      bag = false;
    } else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc) {
      pairs = std::atoi(argv[++i]);
      if (pairs < 1) return usage();
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png = argv[++i];
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      parent = argv[++i];
    } else if (std::strcmp(argv[i], "--shape") == 0 && i + 1 < argc &&
               parse_shape(argv[++i], &shape)) {
      plans.push_back({shape});
    } else {
      return usage();
    }
  }
  for (PlannedShape& p : plans) {
    if (all_rewritten) {
      p.mix = Mix::kAllRewritten;
      p.note = "all rewr.";
    }
    p.appended = appended;
  }
  if (plans.empty()) {
    for (const PlannedShape& p : kShapes) {
      if (!quick || (p.shape.total() <= 200 && p.mix == Mix::kMixed)) plans.push_back(p);
    }
  }
  if (!shapes) plans.clear();
  std::vector<long> bag_sizes;
  if (bag) {
    if (quick) {
      bag_sizes.assign(std::begin(kBagSeriesQuick), std::end(kBagSeriesQuick));
    } else {
      bag_sizes.assign(std::begin(kBagSeries), std::end(kBagSeries));
    }
    if (bag_full)
      bag_sizes.insert(bag_sizes.end(), std::begin(kBagSeriesFull), std::end(kBagSeriesFull));
  }
  if (!bench::on_path("zip") || !bench::on_path("arc"))
    bench::die("Debian's zip and arc make the workloads; install them (make deps)");
  png = fs::absolute(png).string();

  // A memory file system by default: the figures are then the programs',
  // not the disk's (on a disk without a journal, ext4 makes every new file
  // step over the inodes deleted in the last minutes, a cost that grows the
  // longer a run goes on). --dir puts the machines on a disk.
  if (parent.empty() && access("/dev/shm", W_OK) == 0) parent = "/dev/shm";
  const std::string base = bench::make_temp_dir("route_bench", parent);
  const Tools tools = install_tools(base);
  std::printf(
      "BAGHAUL on N group bags x M interior bags x K messages (ZIP and ARC), %d pairs each\n"
      "(at least %d for the shapes routed in both PATH orders), machines in %s; load average\n"
      "%.1f on %u cores at the start\n",
      pairs, kPathOrderPairs, fs::path(base).parent_path().c_str(), bench::load_average(),
      std::thread::hardware_concurrency());
  std::printf(
      "PATH as documented: <archivers>:%s; appended: %s:<archivers>\n"
      "Each pair routes a fresh copy of the machine and times the floors beside it, the two\n"
      "taking turns at going first; figures are medians of the pairs, x and spread the median\n"
      "and the least and greatest of the per-pair ratios. lines: command lines handed to the\n"
      "interpreter (count: also counted by a stand-in interpreter; calc: computed and checked\n"
      "against the console); floor: one start of a static C no-op by posix_spawn from a C\n"
      "parent; cmd: one run of \"command /c nothing\" (each over %ld starts, or the run's\n"
      "lines when fewer); x: the run's time per line over the floor's per start. Beside the\n"
      "run, not taken out of it: grow, the additions' part above adding to a one-member\n"
      "archive, timed in this process through the entry points the serving interpreter calls;\n"
      "MB rewrit.: the group and interior bags rewritten, once per rewritten message; x copy:\n"
      "grow over the kernel's copy_file_range of as many bytes; x +put: over that copy and its\n"
      "rename over an older copy; MB written: what the run handed the kernel to write\n\n",
      kLoginPath, kLoginPath, kFloorStarts);
  std::vector<Result> results;
  if (!plans.empty()) print_header();
  for (const PlannedShape& plan : plans) {
    const int plan_pairs = plan.appended ? std::max(pairs, kPathOrderPairs) : pairs;
    results.push_back(measure(plan, base, tools, plan_pairs, keep));
    print_row(results.back());
  }
  if (!results.empty()) {
    print_cpu_table(results);
    for (const Result& r : results) {
      if (!r.line_costs.empty()) print_line_costs(r);
    }
    print_verdict(results);
  }
  std::vector<BagPoint> bag_points;
  for (long n : bag_sizes) bag_points.push_back(measure_bag(n, base, tools, pairs));
  print_bag_series(bag_points, pairs);
  std::printf("load average at the end: %.1f\n", bench::load_average());
  plot(results, bag_points, base, png);
  if (keep) {
    std::printf("machines kept in %s\n", base.c_str());
  } else {
    bench::remove_tree(base);
  }
  return 0;
}
