// Making sure there is room for a file that is about to be written.
//
// A program that knows how long the file it writes will be (an archiver
// writing a new archive, say) asks first: a drive too full for it fails at
// once with kDiskFull, before anything is written. The room is checked
// against what the drive has free, not taken ahead: on a file system held
// in memory (tmpfs) taking it would zero every page only for the writes to
// fill them again, and on a disk the blocks taken ahead, reserved but
// unwritten, would only be converted again when the file is flushed before
// it is put in place (dos/durable.h).
#pragma once
#include <cstdint>

#include "dos/files.h"

namespace dos {

// kDiskFull when the drive of an open file has less than `size` bytes free;
// kOk otherwise, and when the host file system does not tell its room.
[[nodiscard]] int reserve_space(File* file, uint64_t size);

// The bytes free to this user on the drive that holds the DOS folder.
[[nodiscard]] int free_space(const char* dos_folder, uint64_t* bytes);

}  // namespace dos
