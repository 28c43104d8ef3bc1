// Copying a stretch of one open file into another, inside the host kernel
// where it can (no trip through the program's memory), as an archiver does
// with the members it keeps when it rewrites an archive.
#pragma once
#include <cstdint>

#include "dos/files.h"

namespace dos {

// Appends `size` bytes of `from`, starting at `offset`, to `to` at its
// current position. A hole of `from` (a sparse file's unwritten stretch)
// is passed over in `to`, so that it is a hole there too. kReadFault when
// `from` ends sooner; write failures as file_write gives them (kDiskFull
// and the like). `from`'s own read position is neither used nor moved,
// only `to`'s write position.
[[nodiscard]] int copy_range(File* from, uint64_t offset, uint64_t size, File* to);

}  // namespace dos
