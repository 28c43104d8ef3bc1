// DOS error numbers and the one table that maps host failures onto them.
//
// Every operation of the host layer reports its outcome as one of these
// numbers (0 for success), as DOS's file services do. The mapping from the
// host's errno values lives in errors.cc and nowhere else; a call of the
// layer that fails passes its errno to one of the three functions below:
//
//   host errno                     general  folder  read
//   ENOENT                           2        3      30   file not found / path not found
//   ENOTDIR, ENAMETOOLONG, ELOOP     3        3      30   path not found
//   EMFILE, ENFILE                   4        4      30   too many open files
//   EACCES, EPERM, EISDIR,
//   ENOTEMPTY, EEXIST, EBUSY         5        5      30   access denied
//   EBADF                            6        6       6   invalid handle
//   EXDEV                           17       17      30   not same device
//   EPIPE                           29       29      30   write fault
//   ENOSPC, EDQUOT                  39       39      30   disk full
//   EROFS                          150      150      30   write-protected disk (critical error 0)
//   ENXIO, ENODEV                  152      152      30   drive not ready (critical error 2)
//   anything else                   31       31      30   general failure
//
// "general" is error_from_errno, "folder" folder_error_from_errno (a folder
// that must exist, opened to be listed: missing is 3, as path resolution
// gives 3 for a missing folder on the way), "read" read_error_from_errno
// (every failed read of an open file is a read fault, as under DOS).
//
// The layer also produces some of these itself, without an errno: a drive
// letter without a folder gives 152 (15 for a drive change), a read-only file
// opened for writing or erased gives 5, a drive folder without write
// permission gives 150 for every change, whoever runs the program; a read
// that ends before the bytes asked for gives 30, a write the disk takes no
// byte of gives 39.
//
// Deliberate exceptions to the table: the console (con_write, con_line) and
// the machine's drive state file (written by set_current_drive and
// change_dir) report every failed write as 29 write fault, whatever the
// errno, for their callers have one answer to any of them. Calls the host
// may not offer (copy_range) first take the errno that says
// so as "do it the plain way", and map the rest through the table.
#pragma once

namespace dos {

enum Error : int {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kLockViolation = 33,  // a lock another process holds (dos/run_lock.h)
  kDiskFull = 39,
  kFileExists = 80,
  kWriteProtected = 150,  // 150 + critical error 0
  kDriveNotReady = 152,   // 150 + critical error 2
};

// The DOS error number for a failed host call's errno.
[[nodiscard]] int error_from_errno(int host_errno);
// The same for a host folder that must exist (to be listed): a missing one,
// or a file in its place, is 3 path not found.
[[nodiscard]] int folder_error_from_errno(int host_errno);
// The same for a failed read of an open file: 6 for a bad handle, 30 read
// fault for every other errno.
[[nodiscard]] int read_error_from_errno(int host_errno);

// A short English text for a DOS error number ("File not found", ...).
[[nodiscard]] const char* error_text(int code);

}  // namespace dos
