// A lock for a whole run: an exclusive lock on a lock file, so that two runs
// of one program never work at once.
//
// The lock is the host's advisory lock on the open file (flock), taken
// without waiting. It is held as long as the handle is open in this process
// or in any program it starts (the handle is inherited): it goes when the
// run and every program of the run have ended, however they end, killed
// ones included, and the kernel releases it, never a clean-up of ours. The
// lock file itself stays; only the lock on it counts.
#pragma once

namespace dos {

// Takes the lock on the file at the DOS path (made when it is missing) and
// keeps it until this process and every program it starts have ended.
// kOk; kLockViolation when another process holds it; kPathNotFound,
// kAccessDenied and the others as for creating a file.
[[nodiscard]] int take_run_lock(const char* dos_path);

}  // namespace dos
