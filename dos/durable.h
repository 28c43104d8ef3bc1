// Files that outlive a power cut.
//
// A program that puts a file in place writes it under a temporary name and
// renames it to the name it is to have, replacing the old file there. The
// rename reaches the disk with the next commit of the file system's
// journal, which any program on the disk may bring about at any moment; the
// new file's data reaches it only when the host writes it out, which may be
// many seconds later (XFS, and ext4 mounted noauto_da_alloc, write nothing
// out at a rename; ext4's default mount only starts the write). A power cut
// in between leaves an empty file where the old one was, or where the new
// one was to be. So the new file is flushed first: flush_file returns once
// its data and its length are on the disk, and only then is it renamed.
//
// That one flush per file put in place is all it takes, and all that is
// done:
//  - No folder is flushed after a rename. A journaling file system (ext4,
//    XFS) commits changes to names in the order they were made: a rename
//    that a power cut undoes leaves the old file, which was whole, and any
//    later step that reached the disk (a state file that records the new
//    file, say) brought every rename before it along.
//  - A file put in place in a scratch folder, one whose extension is $$$
//    (DOS's mark of a temporary file), is not flushed: nothing there is read
//    after a power cut (the router clears its work folder BAGHAUL.$$$ when
//    it next starts).
// On a file system held in memory (tmpfs) there is no disk and a flush
// returns at once.
#pragma once

#include "dos/files.h"

namespace dos {

// Puts the data of a file open for writing, and its length, on the disk.
// kOk once they are there (at once where the file system has no disk);
// kDiskFull when the host found no room for data it had held back,
// kWriteFault when the disk failed.
[[nodiscard]] int flush_file(File* file);

// True when a new file about to be renamed to `target` (a DOS path),
// replacing a file there or not, must be flushed first: `target` lies in no
// scratch folder. False too when `target` cannot be resolved (the rename
// will say why).
[[nodiscard]] bool replacement_needs_flush(const char* target);

}  // namespace dos
