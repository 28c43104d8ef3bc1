// route_bench: BAGHAUL on sample machines from a few messages to 10,000,
// against the floor of starting the programs it starts.
//
//   route_bench [--quick] [--shape NxMxK]... [--png FILE] [--keep]
//
// For each shape (N group bags of M interior bags of K messages, see
// bench/support/workload.h) a fresh machine is routed once and timed. The
// command lines BAGHAUL hands to the interpreter are computed from the
// workload, checked against what BAGHAUL reports on its console, and, on
// the small shapes, counted by a stand-in interpreter that records each line
// (in an extra, untimed run). Then the floors for that many command lines
// are timed in the same run: the physical floor, a statically linked C
// program that does nothing started by posix_spawn from a small C parent
// (spawn_floor.c), one start after another; /bin/true started so beside it;
// and "command /c nothing" one after another. The cost of the archive rewrites
// is timed apart: the two additions a rewritten message costs, run in this
// process through the archivers' entry points (as the interpreter that
// serves the run's lines runs them) on bags of this shape's sizes, and the
// same addition to a one-member archive; the difference, times the
// rewritten messages, is what grows with the bag sizes ("growth"), and the
// ratios are printed with it taken out too. The growth is set against what
// the kernel needs to copy the bytes those additions rewrite (the group bag
// and the interior bag, once per rewritten message), timed by
// copy_file_range in this process, and beside it against that copy and its
// putting in place of an older copy by a rename.
//
// --quick routes only the three smallest shapes. --dir names the folder for
// the machines (default /dev/shm, a memory file system, else $TMPDIR or
// /tmp). --png names the plot (default route.png); without gnuplot the plot
// is skipped with a note.
// Nothing here fails on a time; the goals are printed beside the figures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
using bench::KindCounts;
using bench::RunOptions;
using bench::Shape;
using bench::Workload;

constexpr long kCountUpTo = 200;          // shapes with at most this many messages are counted too
constexpr int kAddRuns = 15;              // copies timed for the kernel's copy
constexpr int kAddRound = 10;             // additions in one round of the rewrite cost
constexpr int kAddRounds = 9;             // rounds per addition
constexpr int kLineRuns = 21;             // runs per kind of line in the breakdown
constexpr double kPhysicalGoal = 1.5;     // BAGHAUL less growth, per line, over the floor
constexpr double kInterpreterGoal = 1.2;  // the same over "command /c nothing"
constexpr double kGrowthGoal = 1.2;       // growth per MB over the kernel's copy per MB
// Below this many MB rewritten the growth of a run is a few ms, within the
// noise of timing the additions: its ratios are printed, not judged.
constexpr double kJudgedGrowthMb = 100;

struct PlannedShape {
  Shape shape;
  const char* note;         // "" for the main series, else which dimension grew
  bool show_lines = false;  // print where the time of a line goes
};

// The main series grows every dimension; the three 2,000-message shapes each
// grow one dimension of the 200-message shape tenfold.
const PlannedShape kShapes[] = {
    {{2, 1, 2}, ""},          {{2, 2, 10}, ""},       {{2, 5, 20}, "", true},
    {{20, 5, 20}, "N x10"},   {{2, 50, 20}, "M x10"}, {{2, 5, 200}, "K x10"},
    {{20, 10, 50}, "", true},
};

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

// One kind of command line as BAGHAUL hands it to the interpreter, timed on
// copies of this shape's bags: the median of kLineRuns runs.
struct LineCost {
  std::string what;
  double ms = 0;
  long count = 0;  // how many such lines the run had
};

struct Result {
  PlannedShape plan;
  Workload workload;
  long lines = 0;     // computed command lines
  long counted = -1;  // counted by the stand-in interpreter, -1 when not
  double wall = 0;
  double physical = 0;  // the static no-op by posix_spawn from the C parent
  double bin_true = 0;  // /bin/true started as the bench starts programs
  double interpreter = 0;
  double wall_cpu = 0, physical_cpu = 0, interpreter_cpu = 0;  // processor time of the same
  double own_cpu = 0;  // BAGHAUL's own processor time, without the programs it started
  std::vector<LineCost> line_costs;  // filled for the shapes that print where the time goes
  double adds = 0;                   // the additions' share of the wall time
  double growth = 0;                 // the part of it above adding to a one-member archive
  double rewritten_mb = 0;           // bytes those additions rewrite, in MB (1e6)
  double copy = 0;                   // the kernel's copy of as many bytes, in one process
  double putting = 0;                // and putting those copies in place of older ones
};

// The physical floor: n starts of the static no-op by the C parent.
double spawn_floor(const Tools& t, long n, const std::string& scratch, double* cpu) {
  RunOptions o;
  o.out_path = scratch + "/floor.txt";
  if (bench::run({bench::programs::kSpawnFloor, std::to_string(n), t.nothing}, o) != 0)
    bench::die("the floor's parent failed");
  double wall = 0, used = 0;
  if (std::sscanf(bench::read_file(o.out_path).c_str(), "%lf %lf", &wall, &used) != 2)
    bench::die("the floor's parent printed no figures");
  std::remove(o.out_path.c_str());
  if (cpu != nullptr) *cpu += used;
  return wall;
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

// Times n starts of a program, one after another.
double starts(const std::vector<std::string>& argv, long n, const RunOptions& options,
              double* cpu) {
  const double start = bench::now();
  for (long i = 0; i < n; ++i) {
    if (bench::run(argv, options, cpu) != 0) bench::die(argv[0] + " failed in a floor run");
  }
  return bench::now() - start;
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
  o.env = bench::machine_env(copy, t.dir, t.counter);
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
  o.env = bench::machine_env(w.root, t.dir, t.command);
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
  const double run_ms = r.wall * 1e3 / static_cast<double>(r.lines);
  std::printf("  %-44s %7.3f ms per line (%ld lines)\n", "those lines alone, weighted",
              weighted / static_cast<double>(lines), lines);
  std::printf("  %-44s %7.3f ms per line, of which BAGHAUL's own processor time %.3f ms\n",
              "the run", run_ms, r.own_cpu * 1e3 / static_cast<double>(r.lines));
  std::printf(
      "  (each line above is a program start of its own; the run starts the interpreter once\n"
      "  and hands it every line, so a line of the run costs less than any of them)\n");
}

Result measure(const PlannedShape& plan, const std::string& base, const Tools& t, bool keep) {
  Result r;
  r.plan = plan;
  const std::string root = base + "/" + plan.shape.label();
  r.workload = bench::make_workload(root, plan.shape);
  const Workload& w = r.workload;
  r.lines = w.command_lines();
  if (w.messages() <= kCountUpTo) r.counted = counted_lines(w, t);

  RunOptions o;
  o.dir = root;
  o.env = bench::machine_env(root, t.dir, t.command);
  o.out_path = root + "/console.txt";
  r.wall = bench::timed_run({t.baghaul}, o, &r.wall_cpu, &r.own_cpu);
  check_run(w, o.out_path);

  RunOptions quiet;
  quiet.dir = root + "/C";
  r.physical = spawn_floor(t, r.lines, root, &r.physical_cpu);
  r.bin_true = starts({"/bin/true"}, r.lines, quiet, nullptr);
  quiet.env = o.env;
  r.interpreter = starts({t.command, "/c", "nothing"}, r.lines, quiet, &r.interpreter_cpu);

  for (int group = 0; group < std::min(2, w.shape.groups); ++group) {
    const AddCosts c = add_costs(w, group, t);
    const long rewritten = bench::is_zip_group(group) ? w.zip.rewritten : w.arc.rewritten;
    r.adds += rewritten * (c.group + c.interior);
    r.growth += rewritten * (c.group - c.one + c.interior - c.one);
    r.rewritten_mb += rewritten * c.bytes / 1e6;
    r.copy += rewritten * c.copy;
    r.putting += rewritten * c.putting;
  }
  if (plan.show_lines) r.line_costs = line_costs(w, t);
  if (!keep) bench::remove_tree(root);
  return r;
}

void print_header() {
  std::printf(
      "%-9s %6s %6s %5s | %7s %6s | %6s %5s %5s | %6s %5s | %6s %5s | %6s %7s %6s %6s %5s "
      "%6s %5s\n",
      "shape", "msgs", "lines", "lines", "wall s", "ms/ln", "floor", "x", "x-g", "true", "x-g",
      "cmd", "x-g", "grow s", "MB", "ms/MB", "copy", "x", "+put", "x");
  std::printf(
      "%-9s %6s %6s %5s | %7s %6s | %6s %5s %5s | %6s %5s | %6s %5s | %6s %7s %6s %6s %5s "
      "%6s %5s\n",
      "NxMxK", "", "", "", "", "", "ms/ln", "", "", "ms/ln", "", "ms/ln", "", "", "rewrit.", "grow",
      "ms/MB", "", "ms/MB", "");
}

double per_line_ms(double seconds, long lines) {
  return seconds * 1e3 / static_cast<double>(lines);
}

// Growth per MB rewritten over the kernel's copy per MB (0 when nothing was
// rewritten).
double growth_ratio(const Result& r) {
  return r.copy > 0 ? r.growth / r.copy : 0;
}

// The same over the copy and its putting in place (freeing the replaced
// bytes, writing the new ones out on ext4), which no rewrite that puts a new
// file in the old one's place can go under.
double growth_over_replace(const Result& r) {
  return r.copy > 0 ? r.growth / (r.copy + r.putting) : 0;
}

void print_row(const Result& r) {
  const double less = r.wall - r.growth;
  const double mb = r.rewritten_mb > 0 ? r.rewritten_mb : 1;
  std::printf(
      "%-9s %6ld %6ld %5s | %7.2f %6.3f | %6.3f %5.2f %5.2f | %6.3f %5.2f | %6.3f %5.2f | %6.2f "
      "%7.1f %6.2f %6.2f %5.2f %6.2f %5.2f  %s\n",
      r.plan.shape.label().c_str(), r.workload.messages(), r.lines,
      r.counted < 0 ? "calc" : "count", r.wall, per_line_ms(r.wall, r.lines),
      per_line_ms(r.physical, r.lines), r.wall / r.physical, less / r.physical,
      per_line_ms(r.bin_true, r.lines), less / r.bin_true, per_line_ms(r.interpreter, r.lines),
      less / r.interpreter, r.growth, r.rewritten_mb, r.growth * 1e3 / mb, r.copy * 1e3 / mb,
      growth_ratio(r), (r.copy + r.putting) * 1e3 / mb, growth_over_replace(r), r.plan.note);
  std::fflush(stdout);
}

// The same runs by processor time (user and system, of BAGHAUL and every
// program under it): other work on the machine hardly moves these.
void print_cpu_table(const std::vector<Result>& results) {
  std::printf("\nprocessor time of the same runs (BAGHAUL and all it started; floors likewise)\n");
  std::printf("%-9s %6s | %7s %6s %6s | %7s %5s | %7s %5s\n", "shape", "lines", "cpu s", "ms/ln",
              "own", "floor s", "x", "cmd s", "x");
  for (const Result& r : results) {
    std::printf("%-9s %6ld | %7.2f %6.3f %6.3f | %7.2f %5.2f | %7.2f %5.2f  %s\n",
                r.plan.shape.label().c_str(), r.lines, r.wall_cpu, r.wall_cpu * 1e3 / r.lines,
                r.own_cpu * 1e3 / r.lines, r.physical_cpu, r.wall_cpu / r.physical_cpu,
                r.interpreter_cpu, r.wall_cpu / r.interpreter_cpu, r.plan.note);
  }
  std::printf(
      "own: BAGHAUL's own processor time per line, without the programs it started (read\n"
      "in clock ticks, too coarse for the smallest runs)\n");
}

void print_verdict(const std::vector<Result>& results) {
  double worst_phys = 0, worst_int = 0, worst_phys_less = 0, worst_int_less = 0;
  double worst_phys_cpu = 0, worst_growth = 0, worst_over_replace = 0;
  bool judged = false;
  double lines = 0, physical = 0, bin_true = 0, interpreter = 0;
  for (const Result& r : results) {
    worst_phys = std::max(worst_phys, r.wall / r.physical);
    worst_int = std::max(worst_int, r.wall / r.interpreter);
    worst_phys_less = std::max(worst_phys_less, (r.wall - r.growth) / r.physical);
    worst_int_less = std::max(worst_int_less, (r.wall - r.growth) / r.interpreter);
    worst_phys_cpu = std::max(worst_phys_cpu, r.wall_cpu / r.physical_cpu);
    if (r.rewritten_mb >= kJudgedGrowthMb) {
      judged = true;
      worst_growth = std::max(worst_growth, growth_ratio(r));
      worst_over_replace = std::max(worst_over_replace, growth_over_replace(r));
    }
    lines += r.lines;
    physical += r.physical;
    bin_true += r.bin_true;
    interpreter += r.interpreter;
  }
  std::printf(
      "\nthe floor, one start of the static no-op by posix_spawn from a C parent: %.3f ms;\n"
      "one start of /bin/true: %.3f ms; one run of \"command /c nothing\": %.3f ms "
      "(wall, over all %.0f)\n",
      physical * 1e3 / lines, bin_true * 1e3 / lines, interpreter * 1e3 / lines, lines);
  std::printf(
      "worst ratio to the floor:             %5.2f wall, %5.2f without growth (goal %.1f: %s), "
      "%5.2f processor\n",
      worst_phys, worst_phys_less, kPhysicalGoal,
      worst_phys_less <= kPhysicalGoal ? "met" : "NOT met", worst_phys_cpu);
  std::printf(
      "worst ratio to the interpreter floor: %5.2f wall, %5.2f without growth (goal %.1f: %s)\n",
      worst_int, worst_int_less, kInterpreterGoal,
      worst_int_less <= kInterpreterGoal ? "met" : "NOT met");
  if (!judged) {
    std::printf("growth: no shape rewrites %.0f MB or more, too little to judge\n",
                kJudgedGrowthMb);
    return;
  }
  std::printf(
      "worst growth per MB over the kernel's copy per MB: %5.2f (goal %.1f: %s; shapes that "
      "rewrite %.0f MB or more)\n",
      worst_growth, kGrowthGoal, worst_growth <= kGrowthGoal ? "met" : "NOT met", kJudgedGrowthMb);
  std::printf("worst growth per MB over the kernel's copy and putting in place per MB: %5.2f\n",
              worst_over_replace);
}

void plot(const std::vector<Result>& results, const std::string& base, const std::string& png) {
  if (!bench::on_path("gnuplot")) {
    std::printf("gnuplot is not installed: no plot (Debian package gnuplot-nox)\n");
    return;
  }
  const std::string data = base + "/route.dat";
  std::ofstream d(data);
  // Block 0: the main series; block 1: the shapes that grow one dimension.
  for (int block = 0; block < 2; ++block) {
    d << "# messages wall physical interpreter wall-growth label\n";
    for (const Result& r : results) {
      if ((r.plan.note[0] != '\0') != (block == 1)) continue;
      d << r.workload.messages() << ' ' << r.wall << ' ' << r.physical << ' ' << r.interpreter
        << ' ' << r.wall - r.growth << " \"" << r.plan.shape.label() << "\"\n";
    }
    d << "\n\n";
  }
  d.close();
  const std::string script = base + "/route.gp";
  std::ofstream s(script);
  s << "set terminal pngcairo size 1000,650 font 'sans,10'\n"
    << "set output '" << png << "'\n"
    << "set title 'BAGHAUL: wall time against messages, and its floors'\n"
    << "set xlabel 'messages routed'\nset ylabel 'seconds'\n"
    << "set logscale xy\nset grid\nset key top left\n"
    << "plot '" << data << "' index 0 using 1:2 with linespoints lw 2 pt 7 title 'BAGHAUL', \\\n"
    << " '' index 0 using 1:5 with linespoints dt 2 pt 6 title 'BAGHAUL less rewrite growth', \\\n"
    << " '' index 0 using 1:4 with linespoints pt 5 title 'command /c nothing per line', \\\n"
    << " '' index 0 using 1:3 with linespoints pt 9 title '/bin/true per line', \\\n"
    << " '' index 1 using 1:2 with points pt 7 ps 1.5 lc rgb 'black' "
       "title 'BAGHAUL, one dimension x10', \\\n"
    << " '' index 1 using 1:2:6 with labels offset 5,0 notitle\n";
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

}  // namespace

int main(int argc, char** argv) {
  archive_io::keep_memory_between_runs();  // as the interpreter that runs the additions does
  bool quick = false, keep = false;
  std::string png = "route.png", parent;
  std::vector<PlannedShape> plans;
  for (int i = 1; i < argc; ++i) {
    Shape shape;
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
      png = argv[++i];
    } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      parent = argv[++i];
    } else if (std::strcmp(argv[i], "--shape") == 0 && i + 1 < argc &&
               parse_shape(argv[++i], &shape)) {
      plans.push_back({shape, ""});
    } else {
      std::fprintf(stderr,
                   "usage: route_bench [--quick] [--shape NxMxK]... [--dir DIR] [--png FILE] "
                   "[--keep]\n");
      return 2;
    }
  }
  if (plans.empty()) {
    for (const PlannedShape& p : kShapes) {
      if (!quick || p.shape.total() <= 200) plans.push_back(p);
    }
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
      "BAGHAUL on N group bags x M interior bags x K messages (ZIP and ARC), one run each,\n"
      "machines in %s; load average %.1f on %u cores at the start\n",
      fs::path(base).parent_path().c_str(), bench::load_average(),
      std::thread::hardware_concurrency());
  std::printf(
      "lines: command lines handed to the interpreter (count: also counted by a stand-in\n"
      "interpreter; calc: computed and checked against the console); floor: one start of\n"
      "a static C no-op by posix_spawn from a C parent, per line; true: /bin/true; cmd:\n"
      "\"command /c nothing\"; x: BAGHAUL / floor; grow: the additions' part above adding\n"
      "to a one-member archive; x-g: the ratios with that growth taken out; MB rewrit.:\n"
      "the group and interior bags rewritten, once per rewritten message; copy: the\n"
      "kernel's copy_file_range of as many bytes in one process; x: grow / copy; +put:\n"
      "that copy and its rename over an older copy, as an archive is put in place (which\n"
      "frees the older, and on ext4 writes the new one out); x: grow / (copy + put). The\n"
      "additions are timed in this process, through the entry points the interpreter that\n"
      "serves the run's lines calls\n\n");
  print_header();
  std::vector<Result> results;
  for (const PlannedShape& plan : plans) {
    results.push_back(measure(plan, base, tools, keep));
    print_row(results.back());
  }
  print_cpu_table(results);
  for (const Result& r : results) {
    if (!r.line_costs.empty()) print_line_costs(r);
  }
  print_verdict(results);
  std::printf("load average at the end: %.1f\n", bench::load_average());
  plot(results, base, png);
  if (keep) {
    std::printf("machines kept in %s\n", base.c_str());
  } else {
    bench::remove_tree(base);
  }
  return 0;
}
