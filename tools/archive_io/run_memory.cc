#include "tools/archive_io/run_memory.h"

#include <malloc.h>

namespace archive_io {

namespace {
constexpr int kKeptFreeMemory = 4 << 20;
}  // namespace

bool keep_memory_between_runs() {
  const bool trim = mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory) == 1;
  // Blocks up to the same size come from the heap, not from a mapping of
  // their own: a mapping is handed back when the block is freed, so the
  // next run would fault in afresh the buffer a member of a few hundred KB
  // is read into.
  const bool mmap = mallopt(M_MMAP_THRESHOLD, kKeptFreeMemory) == 1;
  return trim && mmap;
}

}  // namespace archive_io
