// flush_bench: what putting the rewritten bags and the state file on the
// disk before their renames costs a BAGHAUL run, on the file systems a
// machine may lie on.
//
//   flush_bench [--shape NxMxK] [--runs N] [--dir DIR] [--before BIN]
//
// Places: /dev/shm (a memory file system), the folder DIR (default $TMPDIR,
// else /tmp; a disk on most hosts, and its file system is named), and an
// XFS image on a loop device with its image in DIR (as root, where mkfs.xfs
// is found; else passed over with the reason). Each place gets a sample
// machine of the shape (default 4x5x20, see bench/support/workload.h),
// copied afresh and written out to the disk before every run; BAGHAUL
// routes it RUNS times (default 5) and the median wall time per command
// line is printed. PATH is as the README sets it up: the archivers'
// folder in front of a login PATH. One more run, untimed, under strace -f counts the
// flushes (fdatasync and fsync) that BAGHAUL and every program it started
// asked for, per rewritten message (skipped without strace).
//
// With --before BIN the programs of another build's bin folder (BAGHAUL,
// the interpreter and the archivers; a build of the tree before the
// flushes, say) are timed the same way in pairs with this build's, the two
// taking turns at going first, and the median of the per-pair ratios of
// this build's cost to theirs is printed with its spread (the least and the
// greatest) beside the goal: 1.3 on a disk, no change on a memory file
// system.
// Nothing here fails on a time.
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"
#include "bench/support/workload.h"
#include "loop_disk.h"

namespace {

using bench::RunOptions;
using bench::Shape;
using bench::Workload;

constexpr double kDiskGoal = 1.3;

// The programs of one build, copied into one folder so that the
// interpreter's program search sees only them.
struct Programs {
  std::string label;
  std::string bin;  // the build's bin folder
  std::string baghaul;
  std::string tools;
};

Programs install(const std::string& label, const std::string& bin, const std::string& base) {
  Programs p{label, bin, bin + "/BAGHAUL", base + "/tools-" + label};
  bench::make_dirs(p.tools);
  for (const char* name : {"command", "pkzip", "pkunzip", "pkarc", "pkxarc"})
    bench::copy_file(bin + "/" + name, p.tools + "/" + name);
  bench::shell("chmod +x '" + p.tools + "'/*");
  return p;
}

std::string file_system_of(const std::string& dir) {
  struct statfs fs;
  if (::statfs(dir.c_str(), &fs) != 0) return "?";
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994UL:
      return "tmpfs";
    case 0xEF53UL:
      return "ext4";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    default:
      return "other";
  }
}

// A fresh copy of the machine `master`, written out to the disk, so that
// each run starts from the same state and pays for its own writes only.
std::string fresh_copy(const std::string& master, const std::string& place, int n) {
  const std::string root = place + "/run" + std::to_string(n);
  bench::remove_tree(root);
  bench::shell("cp -a '" + master + "' '" + root + "' && sync -f '" + root + "'");
  return root;
}

RunOptions run_options(const std::string& root, const Programs& p) {
  RunOptions o;
  o.dir = root;
  o.env = bench::machine_env(root, p.tools, p.tools + "/command");
  o.env["PATH"] = p.tools + ":" + bench::kLoginPath;
  o.out_path = root + "/console.txt";
  return o;
}

// The flushes one run asked for, counted by strace; -1 without strace.
long count_flushes(const std::string& master, const std::string& place, const Programs& p) {
  if (!bench::on_path("strace")) return -1;
  const std::string root = fresh_copy(master, place, 999);
  const std::string log = place + "/strace.txt";
  RunOptions o = run_options(root, p);
  bench::timed_run({"strace", "-f", "-qq", "-o", log, "-e", "trace=fdatasync,fsync", p.baghaul}, o);
  std::ifstream in(log);
  long flushes = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("fdatasync(") != std::string::npos || line.find("fsync(") != std::string::npos)
      ++flushes;
  bench::remove_tree(root);
  std::remove(log.c_str());
  return flushes;
}

struct Figures {
  double ms_per_line = 0;
  long flushes = -1;
  bench::Spread over_this;  // the per-pair ratios of this build's time to this one's
};

// Times the programs of every build on copies of one machine, in pairs
// whose order turns each time, so that the load of the machine falls on all
// alike.
std::vector<Figures> measure_place(const std::string& place, const Shape& shape, int runs,
                                   const std::vector<Programs>& builds, Workload* w) {
  const std::string master = place + "/master";
  *w = bench::make_workload(master, shape);
  std::vector<std::vector<double>> times(builds.size());
  for (int run = 0; run < runs; ++run)
    for (size_t k = 0; k < builds.size(); ++k) {
      const size_t b = run % 2 == 0 ? k : builds.size() - 1 - k;
      const std::string root = fresh_copy(master, place, run);
      times[b].push_back(bench::timed_run({builds[b].baghaul}, run_options(root, builds[b])));
      bench::remove_tree(root);
    }
  std::vector<Figures> figures(builds.size());
  for (size_t b = 0; b < builds.size(); ++b) {
    std::vector<double> ratios;
    for (int run = 0; run < runs; ++run) ratios.push_back(times[0][run] / times[b][run]);
    figures[b].over_this = bench::spread_of(ratios);
    figures[b].ms_per_line =
        bench::median(times[b]) * 1e3 / static_cast<double>(w->command_lines());
    figures[b].flushes = count_flushes(master, place, builds[b]);
  }
  bench::remove_tree(master);
  return figures;
}

void print_row(const std::string& place, const std::string& fs, const Workload& w,
               const std::vector<Programs>& builds, const std::vector<Figures>& f) {
  for (size_t b = 0; b < builds.size(); ++b) {
    const double per_message =
        f[b].flushes < 0 ? -1
                         : static_cast<double>(f[b].flushes) / static_cast<double>(w.rewritten());
    std::printf("%-34s %-6s %-7s %6ld %7.3f %8ld %6.2f", b == 0 ? place.c_str() : "", fs.c_str(),
                builds[b].label.c_str(), w.command_lines(), f[b].ms_per_line, f[b].flushes,
                per_message);
    if (b > 0) {
      const bench::Spread& r = f[b].over_this;
      const bool memory = fs == "tmpfs";
      std::printf("   this/before %.2f, spread %.2f-%.2f (goal %s)", r.median, r.low, r.high,
                  memory ? "no change" : (r.median <= kDiskGoal ? "1.3: met" : "1.3: missed"));
    }
    std::printf("\n");
  }
}

[[noreturn]] void usage() {
  bench::die("usage: flush_bench [--shape NxMxK] [--runs N] [--dir DIR] [--before BIN]");
}

}  // namespace

int main(int argc, char** argv) {
  Shape shape{4, 5, 20};
  int runs = 5;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  std::string before;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage();
    if (a == "--shape") {
      if (std::sscanf(argv[++i], "%dx%dx%d", &shape.groups, &shape.interiors, &shape.messages) != 3)
        usage();
    } else if (a == "--runs") {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--dir") {
      dir = argv[++i];
    } else if (a == "--before") {
      before = argv[++i];
    } else {
      usage();
    }
  }

  const std::string base = bench::make_temp_dir("flush_bench", dir);
  std::vector<Programs> builds{install("this", bench::bin_dir(), base)};
  if (!before.empty()) builds.push_back(install("before", before, base));

  std::printf(
      "BAGHAUL on %s (groups x interior bags x messages), median of %d runs (pairs, the builds\n"
      "taking turns at going first; this/before: median and spread of the per-pair ratios),\n"
      "archivers' folder in front of a login PATH; load average %.1f\n"
      "ms/ln: wall time per command line; flushes: fdatasync and fsync calls of one run (BAGHAUL\n"
      "and all it started); /msg: per rewritten message\n\n",
      shape.label().c_str(), runs, bench::load_average());
  std::printf("%-34s %-6s %-7s %6s %7s %8s %6s\n", "place", "fs", "build", "lines", "ms/ln",
              "flushes", "/msg");

  struct Place {
    std::string label, dir;
  };
  std::vector<Place> places;
  if (::access("/dev/shm", W_OK) == 0) places.push_back({"/dev/shm", "/dev/shm"});
  places.push_back({dir, dir});
  auto xfs = std::make_unique<testing_support::LoopDisk>(testing_support::DiskKind::kXfs, base);
  if (xfs->ok()) places.push_back({"XFS image in " + dir, xfs->dir()});

  for (const Place& p : places) {
    const std::string place = bench::make_temp_dir("place", p.dir);
    Workload w;
    const std::vector<Figures> f = measure_place(place, shape, runs, builds, &w);
    print_row(p.label, file_system_of(place), w, builds, f);
    bench::remove_tree(place);
  }
  if (!xfs->ok()) std::printf("(no XFS image: %s)\n", xfs->why().c_str());
  xfs.reset();
  bench::remove_tree(base);
  std::printf("load average at the end: %.1f\n", bench::load_average());
  return 0;
}
