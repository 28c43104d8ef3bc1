// Internal to the layer: what a cache keeps of the file or folder its
// contents came from, so that a later use can tell by one stat that it is
// still the one that was read, and take the kept contents instead of
// reading it again. A process that does so behaves as one that reads afresh
// each time, since any change to a file or to a folder's entries (a write, a
// rename in or out, an entry made or removed, a chmod) gives it a new change
// time or a new identity.
#pragma once

#include <sys/stat.h>

namespace dos {

struct FileIdentity {
  bool known = false;  // false: nothing is kept, nothing matches
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
  struct timespec ctime = {};
};

// The identity of the file `st` describes. Unless the file's change time
// lies before the clock that stamps file times (settled), the result is not
// known: a change made within the same tick of that clock would not show,
// so such a file is read afresh until it has been still for a tick.
// REQUIRES: st was taken before the contents to be kept were read. On a file
// system whose times come from another machine's clock the check is only as
// good as the agreement of the two clocks.
[[nodiscard]] FileIdentity settled_identity(const struct stat& st);

// True when `st` describes the file `kept` was taken from, unchanged.
[[nodiscard]] bool same_identity(const FileIdentity& kept, const struct stat& st);

}  // namespace dos
