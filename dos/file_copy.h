// Copying a stretch of one open file into another, inside the host kernel
// where it can (no trip through the program's memory), as an archiver does
// with the members it keeps when it rewrites an archive.
#pragma once
#include <cstdint>

#include "dos/files.h"

namespace dos {

// Appends `size` bytes of `from`, starting at `offset`, to `to` at its
// current position. kReadFault when `from` ends sooner; write failures as
// file_write gives them (kDiskFull and the like). Neither file's own read
// position is used or moved, only `to`'s write position.
[[nodiscard]] int copy_range(File* from, uint64_t offset, uint64_t size, File* to);

}  // namespace dos
