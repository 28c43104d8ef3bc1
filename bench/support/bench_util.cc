/*
 * Starts and times host programs for the benchmarks, reduces series of figures, and supplies a DOS
 * machine's environment and repeatable text. timed_run puts two readings of now around run, which
 * fills in defaults on a copy of the options and hands the work to the test-support runner. A
 * program that cannot start, a timed run with a non-zero status or a failed shell line ends the
 * whole process through die.
 */
#include "bench/support/bench_util.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {

void die(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  std::exit(1);
}

int run(const std::vector<std::string>& argv, const RunOptions& options, double* cpu_seconds,
        IoCounts* io) {
  RunOptions o = options;
  if (o.out_path.empty()) o.out_path = "/dev/null";
  if (o.err_path.empty() && !o.merge_err) o.err_path = "/dev/null";
  if (o.env.empty()) o.inherit_env = true;
  o.search_path = true;
  o.read_io = io != nullptr;
  o.deadline_ms = 0;  // a benchmark takes what it takes
  const testing_support::RunResult r = testing_support::run_program(argv, o);
  if (r.status < 0) die(r.problem);
  // Added, not assigned, so one variable can sum several runs; the caller must set it to 0 first.
  // Runs of 0.2 s and 0.3 s leave 0.5.
  if (cpu_seconds != nullptr) *cpu_seconds += r.cpu_seconds;
  if (io != nullptr) {
    io->wchar += r.io.wchar;
    io->write_bytes += r.io.write_bytes;
    io->cancelled_write_bytes += r.io.cancelled_write_bytes;
  }
  return r.status;
}

double timed_run(const std::vector<std::string>& argv, const RunOptions& options,
                 double* cpu_seconds, IoCounts* io) {
  const double start = now();
  const int status = run(argv, options, cpu_seconds, io);
  const double took = now() - start;
  // A program that stopped early would pass for a fast one, so a failed run gives no figure.
  if (status != 0) die(argv[0] + " ended with status " + std::to_string(status));
  return took;
}

void shell(const std::string& line) {
  RunOptions o;
  o.inherit_env = true;
  o.deadline_ms = 0;
  // Goes to the runner directly, as run would send the error output to /dev/null and the message
  // below quotes it.
  const testing_support::RunResult r = testing_support::run_program({"/bin/sh", "-c", line}, o);
  if (r.status != 0) die("failed: " + line + "\n" + r.err);
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // With an even count this is the upper of the two middle values, not their mean: 1, 2, 3, 4
  // gives 3.
  return values[values.size() / 2];
}

Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

double load_average() {
  std::ifstream in("/proc/loadavg");
  // If the file cannot be opened, the extraction does not touch load and -1 is what the caller
  // gets.
  double load = -1;
  in >> load;
  return load;
}

std::map<std::string, std::string> machine_env(const std::string& root, const std::string& tool_dir,
                                               const std::string& comspec) {
  std::map<std::string, std::string> env = {
      {"DOSROOT", root},
      {"GTPATH", "C:\\GT"},
      {"COMSPEC", comspec},
      {"PATH", tool_dir + ":/usr/local/bin:/usr/bin:/bin"},
      {"DOSCLOCK", "1994-06-16 14:05:00"},
  };
  for (const char* name : {"HOME", "LANG", "TMPDIR"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  return env;
}

std::string mail_like_text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"route", "bag",   "node", "net",  "message", "the",
                                       "sysop", "reply", "echo", "hub",  "weekly",  "of",
                                       "and",   "to",    "from", "card", "origin",  "swap"};
  Rng r(seed);
  std::string s;
  size_t column = 0;
  while (s.size() < size) {
    const char* word = kWords[r.next() % (sizeof kWords / sizeof kWords[0])];
    s += word;
    column += std::strlen(word) + 1;
    // The limit, 60 to 77, is drawn again after each word, and column counts the space after a
    // word too.
    if (column > 60 + r.next() % 18) {
      s += "\r\n";
      column = 0;
    } else {
      s += ' ';
    }
  }
  // The loop overshoots by up to a word and its separator; this cut gives the exact size, even in
  // mid-word.
  s.resize(size);
  return s;
}

}  // namespace bench
