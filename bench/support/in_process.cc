/*
 * Calls an entry point repeatedly inside this process and averages its wall and processor time.
 * The output guard is separate from the timing: a caller who wants silent runs keeps an
 * OutputToNull alive around mean_entry_seconds.
 */
#include "bench/support/in_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "bench/support/bench_util.h"
#include "dos/errors.h"

namespace bench {

namespace {

double cpu_now() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

OutputToNull::OutputToNull() {
  // Text already buffered must leave before descriptor 1 changes, or it would go to the null
  // device.
  std::fflush(stdout);
  console_ = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (console_ < 0 || null < 0) die("cannot open the null device");
  ::dup2(null, 1);
  ::close(null);
}

OutputToNull::~OutputToNull() {
  ::dup2(console_, 1);
  ::close(console_);
}

double mean_entry_seconds(dos::EntryPoint entry, const std::string& program,
                          const std::vector<const char*>& args, int runs, const std::string& title,
                          double* cpu) {
  const double start = now(), cpu_start = cpu_now();
  for (int i = 0; i < runs; ++i) {
    int status = 0;
    if (dos::run_entry_point(entry, program.c_str(), args.data(), static_cast<int>(args.size()),
                             &status) != dos::kOk ||
        status != 0) {
      die(title + " failed");
    }
  }
  // The processor time is that of the whole process, other threads included. Both means divide by
  // runs, so it must be above zero.
  if (cpu != nullptr) *cpu = (cpu_now() - cpu_start) / runs;
  return (now() - start) / runs;
}

}  // namespace bench
