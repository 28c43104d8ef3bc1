/*
 * Translates host errno values into DOS error codes, and those codes into message texts.
 * error_from_errno is the general table; the folder variant overrides two values and falls back on
 * it, while the read variant has a rule of its own.
 */
#include "dos/errors.h"

#include <cerrno>

namespace dos {

int error_from_errno(int host_errno) {
  switch (host_errno) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    // A name that already exists counts as access denied here; this mapping never returns
    // kFileExists.
    case EEXIST:
    case EBUSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case EXDEV:
      return kNotSameDevice;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    case EPIPE:
      return kWriteFault;
    case EROFS:
      return kWriteProtected;
    case ENXIO:
    case ENODEV:
      return kDriveNotReady;
    // An errno not listed still yields a failure, never kOk.
    default:
      return kGeneralFailure;
  }
}

int folder_error_from_errno(int host_errno) {
  // The host reports ENOENT for a missing folder as well as a missing file, so the general table
  // would answer "file not found" for a folder.
  if (host_errno == ENOENT || host_errno == ENOTDIR) return kPathNotFound;
  return error_from_errno(host_errno);
}

int read_error_from_errno(int host_errno) {
  // Only a bad descriptor is told apart. Any other value, 0 included, comes back as a read fault,
  // so call this only after a read has failed.
  return host_errno == EBADF ? kInvalidHandle : kReadFault;
}

const char* error_text(int code) {
  switch (code) {
    case kOk:
      return "No error";
    case kInvalidFunction:
      return "Invalid function";
    case kFileNotFound:
      return "File not found";
    case kPathNotFound:
      return "Path not found";
    case kTooManyOpenFiles:
      return "Too many open files";
    case kAccessDenied:
      return "Access denied";
    case kInvalidHandle:
      return "Invalid handle";
    case kInvalidDrive:
      return "Invalid drive specification";
    case kCurrentDirectory:
      return "Attempt to remove current directory";
    case kNotSameDevice:
      return "Not same device";
    case kNoMoreFiles:
      return "No more files";
    case kWriteFault:
      return "Write fault";
    case kReadFault:
      return "Read fault";
    case kGeneralFailure:
      return "General failure";
    case kLockViolation:
      return "Lock violation";
    case kDiskFull:
      return "Insufficient disk space";
    case kFileExists:
      return "File exists";
    case kWriteProtected:
      return "Write protect error";
    case kDriveNotReady:
      return "Not ready error";
    default:
      return "Unknown error";
  }
}

}  // namespace dos
