// What every benchmark here needs: starting host programs and timing them,
// files, temporary folders, medians. Benchmarks are host tools, not DOS
// programs: they reach the host directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

[[noreturn]] void die(const std::string& why);

// How a program is started.
struct RunOptions {
  std::string dir;               // host working directory; "" keeps ours
  std::string stdout_path;       // "" throws the output away
  std::string stderr_path;       // "" throws it away
  std::vector<std::string> env;  // "NAME=value" entries; empty inherits ours
  // When set, gets the processor time of the program itself, without the
  // programs it started (clock-tick resolution: 10 ms on most systems).
  double* own_cpu_seconds = nullptr;
};

// Starts a program (looked up on PATH when its name has no "/"), waits for
// it, and gives its exit status (255 + signal when killed). Dies when it
// cannot be started. With cpu_seconds, adds the processor time (user and
// system) of the program and of every program it started and waited for: a
// figure that other work on the machine hardly changes, unlike wall time.
int run(const std::vector<std::string>& argv, const RunOptions& options = {},
        double* cpu_seconds = nullptr);
// Like run, and gives the seconds it took; dies when the status is not 0.
double timed_run(const std::vector<std::string>& argv, const RunOptions& options = {},
                 double* cpu_seconds = nullptr);
// Runs a shell line (for building fixtures only, never timed); dies on failure.
void shell(const std::string& line);

// Seconds on a steady clock.
double now();
double median(std::vector<double> values);

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
uint64_t file_size(const std::string& path);
// A new empty folder whose name starts with `tag`, in `parent`, or when that
// is empty in $TMPDIR (or /tmp).
std::string make_temp_dir(const std::string& tag, const std::string& parent = "");
// The machine's load average over the last minute, -1 when unknown.
double load_average();
void remove_tree(const std::string& path);
void make_dirs(const std::string& path);
void copy_file(const std::string& from, const std::string& to);
// Whether a program of that name is on PATH.
bool on_path(const std::string& program);

// The build's program folder (build/bin), where BAGHAUL and the tools are.
std::string bin_dir();

// The environment of a run on a DOS machine: DOSROOT, GTPATH, COMSPEC, PATH
// (`tool_dir` first), a pinned DOSCLOCK, and HOME/LANG as they are here.
std::vector<std::string> machine_env(const std::string& root, const std::string& tool_dir,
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

}  // namespace bench
