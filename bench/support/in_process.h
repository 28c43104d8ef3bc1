// Timing an archiver line run in this process, through the entry point the
// interpreter calls for it, with no program start.
#pragma once
#include <string>
#include <vector>

#include "dos/process.h"

namespace bench {

// Sends standard output to the null device while it lives, as ">nul" sends
// a line's reports, and puts it back afterwards.
class OutputToNull {
 public:
  OutputToNull();
  ~OutputToNull();
  OutputToNull(const OutputToNull&) = delete;
  OutputToNull& operator=(const OutputToNull&) = delete;

 private:
  int console_ = -1;
};

// The mean wall seconds of one run of `entry` as `program` (a host path)
// with `args`, over `runs` runs one after another; the mean processor
// seconds in *cpu when it is not null. Dies, naming `title`, when a run
// fails or ends with a status other than 0.
double mean_entry_seconds(dos::EntryPoint entry, const std::string& program,
                          const std::vector<const char*>& args, int runs, const std::string& title,
                          double* cpu = nullptr);

}  // namespace bench
