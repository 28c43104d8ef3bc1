// Times one "command /c LINE" run against "/bin/sh -c LINE" doing the same,
// for a program that does nothing: found on PATH, found in the current
// folder, and with its output sent to the null device. Each figure is the
// median of RUNS runs (default 400), the two interpreters taking turns.
//
//   command_bench [RUNS]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  const char* what;
  std::string dos_line;  // for command /c
  std::string sh_line;   // for /bin/sh -c
};

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 400;
  if (runs < 1) bench::die("RUNS must be a positive number");
  std::string root = bench::make_temp_dir("command_bench"), drive = root + "/C",
              bin = root + "/bin";
  bench::make_dirs(drive);
  bench::make_dirs(bin);
  bench::copy_file(bench::programs::kNothing, bin + "/nothing");
  bench::copy_file(bench::programs::kNothing, drive + "/NOTHING.EXE");
  // The program's folder comes after the usual ones, as the archivers' does.
  bench::RunOptions options;
  options.env = {{"DOSROOT", root}, {"PATH", "/usr/local/bin:/usr/bin:/bin:" + bin}};

  const Case cases[] = {
      {"program on PATH", "nothing", "nothing"},
      {"program in the current folder", "nothing", "./NOTHING.EXE"},
      {"program on PATH, output to the null device", "nothing >nul", "nothing >/dev/null"},
  };
  // The first case runs with no NOTHING.EXE in the current folder.
  std::printf("%-45s %12s %12s %8s\n", "one run of a program that does nothing", "command /c",
              "sh -c", "ratio");
  for (const Case& c : cases) {
    bool here = std::string(c.sh_line).rfind("./", 0) == 0;
    options.dir = here ? drive : root;
    if (!here) fs::rename(drive + "/NOTHING.EXE", root + "/NOTHING.EXE");
    std::vector<double> ours, theirs;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(bench::timed_run({bench::programs::kCommand, "/c", c.dos_line}, options));
      theirs.push_back(bench::timed_run({"/bin/sh", "-c", c.sh_line}, options));
    }
    if (!here) fs::rename(root + "/NOTHING.EXE", drive + "/NOTHING.EXE");
    double a = bench::median(ours), b = bench::median(theirs);
    std::printf("%-45s %9.3f ms %9.3f ms %8.2f\n", c.what, a * 1e3, b * 1e3, a / b);
  }
  bench::remove_tree(root);
  return 0;
}
