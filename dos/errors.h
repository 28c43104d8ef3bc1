// DOS error numbers and the one table that maps host failures onto them.
//
// Every operation of the host layer reports its outcome as one of these
// numbers (0 for success), as DOS's file services do. The mapping from the
// host's errno values lives in error_from_errno() and nowhere else:
//
//   host errno                      DOS error
//   ENOENT                          2  file not found (3 when a folder on the way is missing)
//   ENOTDIR, ENAMETOOLONG, ELOOP    3  path not found
//   EMFILE, ENFILE                  4  too many open files
//   EACCES, EPERM, EISDIR,
//   ENOTEMPTY, EEXIST, EBUSY        5  access denied
//   EBADF                           6  invalid handle
//   EXDEV                           17 not same device
//   ENOSPC, EDQUOT                  39 disk full
//   EPIPE                           29 write fault
//   EROFS                           150 write-protected disk (critical error 0)
//   ENXIO, ENODEV                   152 drive not ready (critical error 2)
//   anything else                   31 general failure
//
// The layer also produces some of these itself: a drive letter without a
// folder gives 152 (15 for a drive change), a read-only file opened for
// writing or erased gives 5, a drive folder without write permission gives
// 150 for every change, whoever runs the program.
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
  kDiskFull = 39,
  kFileExists = 80,
  kWriteProtected = 150,  // 150 + critical error 0
  kDriveNotReady = 152,   // 150 + critical error 2
};

// The DOS error number for a failed host call's errno.
int error_from_errno(int host_errno);

// A short English text for a DOS error number ("File not found", ...).
const char* error_text(int code);

}  // namespace dos
