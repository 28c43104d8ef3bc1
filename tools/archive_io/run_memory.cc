#include "tools/archive_io/run_memory.h"

#include <malloc.h>

namespace archive_io {

namespace {
constexpr int kKeptFreeMemory = 4 << 20;
}  // namespace

void keep_memory_between_runs() {
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

}  // namespace archive_io
