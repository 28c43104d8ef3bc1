// Memory between archiver runs in one process.
#pragma once

namespace archive_io {

// Asks the allocator to keep the memory an archiver run gives back, up to a
// few MiB, for the next run in the same process instead of handing it back
// to the host: an interpreter that runs the archivers in its own process one
// line after another would otherwise have each line's compression memory
// (some 270 KB for deflate) faulted in afresh. Costs nothing in a process
// that runs one line. True when the allocator took both settings; a caller
// may go on without them, the runs only cost more.
bool keep_memory_between_runs();

}  // namespace archive_io
