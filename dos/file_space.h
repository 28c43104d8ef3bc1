// Reserving disk space for a file that is about to be written.
//
// A program that knows how long the file it writes will be (an archiver
// writing a new archive, say) reserves the space first: a disk too full for
// it fails at once with kDiskFull, before anything is written, and the host
// file system allocates the space in one step instead of piece by piece as
// the writes come, which also spares it a forced flush when the finished
// file is renamed over an old one. The file's length does not change; only
// what is written makes it grow. On a file system held in memory (tmpfs),
// where reserving would zero every page only for the writes to fill them
// again, nothing is reserved: the free room is checked instead; so it is
// for a file shorter than 64 KiB on any file system, whose blocks are
// better left to be taken when its data is written back (or never, for a
// file erased before that).
#pragma once
#include <cstdint>

#include "dos/files.h"

namespace dos {

// Reserves the first `size` bytes of an open file. kOk also when the host
// file system cannot reserve space (then the writes allocate it as usual).
[[nodiscard]] int reserve_space(File* file, uint64_t size);

// The bytes free to this user on the drive that holds the DOS folder.
[[nodiscard]] int free_space(const char* dos_folder, uint64_t* bytes);

}  // namespace dos
