// archiver_work_bench: what one archiver command line costs when no program
// is started for it, as the interpreter runs our archivers in its own
// process. Each operation is run through the same entry point the
// interpreter calls, again and again in this one process, on a small mail
// bag (a ZIP and an ARC of a few mail-sized members, about 11 KB), with
// standard output sent to the null device as the router sends it. Each
// figure is the median over ROUNDS rounds of the mean time of one run in a
// round of RUNS runs (defaults 15 and 200).
//
//   archiver_work_bench [RUNS [ROUNDS]] [--dir HOST_FOLDER] [--only TEXT]
//
// With --dir, the machine is made in a new folder inside HOST_FOLDER (to
// time a disk file system instead of the temporary one); with --only, just
// the operations whose title holds TEXT are run (to profile one).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/bench_util.h"
#include "bench/support/in_process.h"
#include "dos/errors.h"
#include "dos/machine.h"
#include "dos/process.h"
#include "tools/arc/programs.h"
#include "tools/archive_io/run_memory.h"
#include "tools/zip/programs.h"

namespace {

struct Operation {
  const char* title;
  dos::EntryPoint entry;
  const char* program;  // the file of build/bin the interpreter would have found
  std::vector<const char*> args;
};

// The mean seconds of one run of the operation, over `runs` runs; the mean
// processor seconds in *cpu.
double round_of(const Operation& op, int runs, double* cpu) {
  return bench::mean_entry_seconds(op.entry, bench::bin_dir() + "/" + op.program, op.args, runs,
                                   op.title, cpu);
}

}  // namespace

int main(int argc, char** argv) {
  archive_io::keep_memory_between_runs();  // as the interpreter does
  int runs = 200, rounds = 15;
  std::string parent, only;
  std::vector<int> numbers;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
      parent = argv[++i];
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else {
      numbers.push_back(std::atoi(argv[i]));
    }
  }
  if (numbers.size() > 0) runs = numbers[0];
  if (numbers.size() > 1) rounds = numbers[1];
  if (runs < 1 || rounds < 1) bench::die("RUNS and ROUNDS must be positive numbers");
  for (const char* tool : {"zip", "arc"}) {
    if (!bench::on_path(tool)) bench::die(std::string("Debian's ") + tool + " is not installed");
  }

  const std::string root = parent.empty()
                               ? bench::make_temp_dir("archiver_work_bench")
                               : parent + "/archiver_work_bench." + std::to_string(::getpid());
  const std::string mail = root + "/C/MAIL", fresh = root + "/C/NEW";
  bench::make_dirs(mail);
  bench::make_dirs(fresh);
  // Five messages of 1.5 to 3.5 KB; MSG3.TXT is the 2.7 KB one taken out.
  const size_t sizes[] = {1500, 2200, 2700, 3100, 3500};
  std::string names;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "MSG" + std::to_string(i + 1) + ".TXT";
    bench::write_file(mail + "/" + name, bench::mail_like_text(sizes[i], 10 + i));
    bench::write_file(fresh + "/" + name, bench::mail_like_text(sizes[i], 20 + i));
    names += " " + name;
  }
  bench::shell("cd " + mail + " && zip -q -X BAG.ZIP" + names + " && arc a BAG.ARC" + names +
               " >/dev/null && rm" + names);
  setenv("DOSROOT", root.c_str(), 1);
  if (!dos::machine_init()) bench::die("the machine did not start");

  const Operation operations[] = {
      {"pkunzip -o BAG.ZIP MSG3.TXT",
       zip_programs::pkunzip_main,
       "pkunzip",
       {"-o", "C:\\MAIL\\BAG.ZIP", "MSG3.TXT", "C:\\MAIL"}},
      {"pkunzip -v BAG.ZIP", zip_programs::pkunzip_main, "pkunzip", {"-v", "C:\\MAIL\\BAG.ZIP"}},
      {"pkzip -a BAG.ZIP MSG3.TXT",
       zip_programs::pkzip_main,
       "pkzip",
       {"-a", "C:\\MAIL\\BAG.ZIP", "C:\\NEW\\MSG3.TXT"}},
      {"pkxarc -r BAG.ARC MSG3.TXT",
       arc_programs::pkxarc_main,
       "pkxarc",
       {"-r", "C:\\MAIL\\BAG.ARC", "MSG3.TXT", "C:\\MAIL"}},
      {"pkxarc -v BAG.ARC", arc_programs::pkxarc_main, "pkxarc", {"-v", "C:\\MAIL\\BAG.ARC"}},
      {"pkarc -a BAG.ARC MSG3.TXT",
       arc_programs::pkarc_main,
       "pkarc",
       {"-a", "C:\\MAIL\\BAG.ARC", "C:\\NEW\\MSG3.TXT"}},
  };

  std::vector<const Operation*> chosen;
  for (const Operation& op : operations) {
    if (std::strstr(op.title, only.c_str()) != nullptr) chosen.push_back(&op);
  }
  std::vector<double> medians, cpu_medians;
  {
    // The runs write their reports to the null device, as ">nul" sends them.
    const bench::OutputToNull quiet;
    for (const Operation* op_ptr : chosen) {
      const Operation& op = *op_ptr;
      double cpu = 0;
      (void)round_of(op, runs / 10 + 1, &cpu);  // warm the cache and the program's pages
      std::vector<double> means, cpu_means;
      for (int r = 0; r < rounds; ++r) {
        means.push_back(round_of(op, runs, &cpu));
        cpu_means.push_back(cpu);
      }
      medians.push_back(bench::median(means));
      cpu_medians.push_back(bench::median(cpu_means));
    }
  }

  std::printf("one line run in this process (no program start), %s; median of %d rounds of %d\n",
              parent.empty() ? "temporary folder" : parent.c_str(), rounds, runs);
  std::printf("%-32s %11s %11s\n", "operation", "wall", "processor");
  for (size_t i = 0; i < medians.size(); ++i) {
    std::printf("%-32s %8.1f us %8.1f us\n", chosen[i]->title, medians[i] * 1e6,
                cpu_medians[i] * 1e6);
  }
  bench::remove_tree(root);
  return 0;
}
