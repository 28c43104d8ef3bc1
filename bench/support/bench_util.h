// What every benchmark here needs beyond the test-support library (whose
// runner, host files and program paths they use): timing runs, medians,
// the environment of a run on a DOS machine, repeatable numbers.
// Benchmarks are host tools, not DOS programs: they reach the host directly.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "built_programs.h"
#include "host_files.h"
#include "process.h"

namespace bench {

using testing_support::bin_dir;
using testing_support::copy_file;
using testing_support::file_size;
using testing_support::make_dirs;
using testing_support::make_temp_dir;
using testing_support::on_path;
using testing_support::read_file;
using testing_support::remove_tree;
using testing_support::write_file;
namespace programs = testing_support::programs;

[[noreturn]] void die(const std::string& why);

// How a program is started: the runner's options, where an empty out_path
// or err_path throws that output away and an empty env means ours.
using RunOptions = testing_support::RunOptions;

// Starts a program (looked up on PATH when its name has no "/"), waits for
// it, and gives its exit status (128 + signal when killed). Dies when it
// cannot be started. With cpu_seconds, adds the processor time (user and
// system) of the program and of every program it started and waited for: a
// figure that other work on the machine hardly changes, unlike wall time.
// With io, adds the I/O counts of the program and of every program it
// reaped (see testing_support::IoCounts).
using IoCounts = testing_support::IoCounts;
int run(const std::vector<std::string>& argv, const RunOptions& options = {},
        double* cpu_seconds = nullptr, IoCounts* io = nullptr);
// Like run, and gives the seconds it took; dies when the status is not 0.
double timed_run(const std::vector<std::string>& argv, const RunOptions& options = {},
                 double* cpu_seconds = nullptr, IoCounts* io = nullptr);
// Runs a shell line (for building fixtures only, never timed); dies on failure.
void shell(const std::string& line);

// The PATH of a login shell on Debian, in front of which the README and the
// profile lines of baghaul-setup put the archivers' folder.
constexpr char kLoginPath[] = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games";

// Seconds on a steady clock.
double now();
double median(std::vector<double> values);

// The median of a series and its spread (the least and the greatest).
struct Spread {
  double median = 0, low = 0, high = 0;
};
Spread spread_of(std::vector<double> values);

// The machine's load average over the last minute, -1 when unknown.
double load_average();

// The environment of a run on a DOS machine: DOSROOT, GTPATH, COMSPEC, PATH
// (`tool_dir` first), a pinned DOSCLOCK, and HOME/LANG/TMPDIR as they are here.
std::map<std::string, std::string> machine_env(const std::string& root, const std::string& tool_dir,
                                               const std::string& comspec);

// Tiny xorshift generator, so that workloads are the same on every machine.
struct Rng {
  uint32_t state;
  explicit Rng(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {
    if (state == 0) state = 1;
  }
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Uniform in [lo, hi].
  int between(int lo, int hi) { return lo + static_cast<int>(next() % (hi - lo + 1)); }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
};

// Lines of mail-like text (words, CR LF line ends at 60 to 78 columns) that
// vary from seed to seed: input the archivers compress as they would a message.
std::string mail_like_text(size_t size, uint32_t seed);

}  // namespace bench
