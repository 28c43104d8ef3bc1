// Locks for a whole run: exclusive locks on a lock file and on a folder, so
// that two runs of one program never work on the same files at once.
//
// A lock is the host's advisory lock on an open file or folder (flock),
// taken without waiting. It is held as long as the handle is open in this
// process or in any program it starts (the handle is inherited): it goes
// when the run and every program of the run have ended, however they end,
// killed ones included, and the kernel releases it, never a clean-up of ours.
//
// A lock is only as good as the name it is found by: a lock file removed
// while a run holds it lets the next run make a new file under that name and
// lock that one. A folder that holds files cannot be removed, so a lock on
// the folder a run changes (locked with the same handle semantics) is the
// one that keeps runs apart; the lock file guards what lies beside it.
#pragma once

namespace dos {

// Takes the lock on the file at the DOS path (made when it is missing) and
// keeps it until this process and every program it starts have ended. The
// file must be an ordinary file itself: a symbolic link there (dangling or
// not), a folder or a device is never opened, made or followed. Once the
// lock is held, the path is checked to name the very file locked (one
// removed or replaced before the lock was taken is tried again).
// kOk; kLockViolation when another process holds it; kAccessDenied for an
// entry that is no ordinary file; kPathNotFound and the others as for
// creating a file.
[[nodiscard]] int take_run_lock(const char* dos_path);

// Takes the lock on the existing folder at the DOS path, kept as above; the
// path is checked afterwards to name the folder locked. kOk; kLockViolation
// when another process holds it; kPathNotFound when there is no folder
// there; others as for opening a file.
[[nodiscard]] int take_folder_lock(const char* dos_path);

}  // namespace dos
