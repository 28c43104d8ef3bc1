#include "dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/machine.h"
#include "dos/packed_time.h"
#include "dos/path.h"

namespace dos {

namespace {

// The resolved paths and host folders below live in static storage, not on
// the stack (over 1 KB each): these functions run at the deepest point of a
// program's calls and are never re-entered.

// A drive folder without its owner's write permission is a write-protected disk.
int check_drive_writable(char drive) {
  static char dir[kHostPathMax];
  bool writable = false;
  if (drive_host_dir(drive, dir, sizeof dir, &writable) != kOk) return kDriveNotReady;
  return writable ? kOk : kWriteProtected;
}

bool is_read_only(const ResolvedPath& r) {
  if (r.has_stat) return (r.st.st_mode & S_IWUSR) == 0;
  struct stat st;
  return ::stat(r.host, &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Opens a host file. Only ordinary files open: a named pipe, a socket or a
// device (or a link to one) is no DOS file, and opening a pipe would wait for
// a writer for ever. The open itself does not wait (O_NONBLOCK, given up once
// the entry is known to be an ordinary file).
int open_host(const char* host, int flags, File* file, uint64_t* size = nullptr) {
  int fd = ::open(host, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) {
    // ELOOP with O_NOFOLLOW: the last component is a link that is refused.
    bool refused = errno == ENXIO || (errno == ELOOP && (flags & O_NOFOLLOW) != 0);
    return refused ? kAccessDenied : error_from_errno(errno);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  // The status flags asked for, without O_NONBLOCK: the access mode and
  // the creation flags in them are ignored here, and the kernel keeps the
  // ones it set itself, so no F_GETFL is needed first.
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file->fd = fd;
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return kOk;
}

// Resolves a path for a change to an existing entry: it must exist and its
// drive must take writes.
int resolve_for_change(const char* dos_path, ResolvedPath* r) {
  int rc = resolve_path(dos_path, Want::kExisting, r);
  if (rc != kOk) return rc;
  return check_drive_writable(r->drive);
}

int follow_flag(LastLink last) {
  return last == LastLink::kRefuse ? O_NOFOLLOW : 0;
}

}  // namespace

bool is_plain_file_or_nothing(const char* dos_path) {
  static ResolvedPath r;
  if (resolve_path(dos_path, Want::kParent, &r) != kOk || !r.exists) return true;
  struct stat st;
  return ::lstat(r.host, &st) == 0 && S_ISREG(st.st_mode);
}

// open_read with every choice: the link rule, and the canonical path and
// length when their pointers are not null.
static int open_for_reading(const char* dos_path, File* file, LastLink last, char* canonical,
                            uint64_t* size) {
  if (int fault = injected_fault("open_read")) return fault;
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kExisting, &r);
  if (rc != kOk) return rc;
  if (r.is_dir) return kAccessDenied;
  rc = open_host(r.host, O_RDONLY | follow_flag(last), file, size);
  if (rc == kOk && canonical != nullptr) std::strcpy(canonical, r.dos);
  return rc;
}

int open_read(const char* dos_path, File* file, LastLink last) {
  return open_for_reading(dos_path, file, last, nullptr, nullptr);
}

int open_read(const char* dos_path, File* file, char* canonical, uint64_t* size) {
  return open_for_reading(dos_path, file, LastLink::kFollow, canonical, size);
}

int open_update(const char* dos_path, File* file) {
  if (int fault = injected_fault("open_update")) return fault;
  static ResolvedPath r;
  int rc = resolve_for_change(dos_path, &r);
  if (rc != kOk) return rc;
  if (r.is_dir || is_read_only(r)) return kAccessDenied;
  return open_host(r.host, O_RDWR, file);
}

static int create(const char* dos_path, bool must_be_new, File* file,
                  LastLink last = LastLink::kFollow) {
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kParent, &r);
  if (rc != kOk) return rc;
  if ((rc = check_drive_writable(r.drive)) != kOk) return rc;
  if (r.exists) {
    if (must_be_new) return kFileExists;
    if (r.is_dir || is_read_only(r)) return kAccessDenied;
    return open_host(r.host, O_WRONLY | O_TRUNC | follow_flag(last), file);
  }
  return open_host(r.host, O_WRONLY | O_CREAT | O_EXCL, file);
}

int create_file(const char* dos_path, File* file, LastLink last) {
  if (int fault = injected_fault("create_file")) return fault;
  return create(dos_path, false, file, last);
}
int create_new_file(const char* dos_path, File* file) {
  if (int fault = injected_fault("create_new_file")) return fault;
  return create(dos_path, true, file);
}

int file_read(File* file, void* buf, size_t n, size_t* got) {
  if (int fault = injected_fault("file_read")) {
    *got = 0;
    return fault;
  }
  for (;;) {
    ssize_t k = ::read(file->fd, buf, n);
    if (k >= 0) {
      *got = static_cast<size_t>(k);
      return kOk;
    }
    if (errno != EINTR) return read_error_from_errno(errno);
  }
}

int file_read_at(File* file, uint64_t offset, void* buf, size_t n) {
  if (int fault = injected_fault("file_read_at")) return fault;
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t k = ::pread(file->fd, p, n, static_cast<off_t>(offset));
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return read_error_from_errno(errno);
    if (k == 0) return kReadFault;  // the file ends before the bytes asked for
    p += k;
    n -= static_cast<size_t>(k);
    offset += static_cast<uint64_t>(k);
  }
  return kOk;
}

int file_write(File* file, const void* buf, size_t n) {
  if (int fault = injected_fault("file_write")) return fault;
  auto* p = static_cast<const char*>(buf);
  while (n > 0) {
    ssize_t k = ::write(file->fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) return error_from_errno(errno);
    if (k == 0) return kDiskFull;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return kOk;
}

int file_seek(File* file, uint64_t offset) {
  if (int fault = injected_fault("file_seek")) return fault;
  return ::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? error_from_errno(errno)
                                                                     : kOk;
}

int file_size(File* file, uint64_t* size) {
  if (int fault = injected_fault("file_size")) return fault;
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return error_from_errno(errno);
  *size = static_cast<uint64_t>(st.st_size);
  return kOk;
}

int file_truncate(File* file, uint64_t size) {
  if (int fault = injected_fault("file_truncate")) return fault;
  if (::ftruncate(file->fd, static_cast<off_t>(size)) != 0) return error_from_errno(errno);
  return file_seek(file, size);
}

int file_stamp(File* file, FileStamp* stamp) {
  if (int fault = injected_fault("file_stamp")) return fault;
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return error_from_errno(errno);
  stamp->size = static_cast<uint64_t>(st.st_size);
  stamp->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return kOk;
}

int close_file(File* file) {
  if (file->fd < 0) return kOk;
  int fault = injected_fault("close_file");
  int rc = ::close(file->fd);
  file->fd = -1;
  // A failed close has closed the handle all the same, as the host's does.
  if (fault != 0) return fault;
  return rc == 0 ? kOk : error_from_errno(errno);
}

int erase_file(const char* dos_path) {
  if (int fault = injected_fault("erase_file")) return fault;
  static ResolvedPath r;
  int rc = resolve_for_change(dos_path, &r);
  if (rc != kOk) return rc;
  if (r.is_dir || is_read_only(r)) return kAccessDenied;
  return ::unlink(r.host) == 0 ? kOk : error_from_errno(errno);
}

static int resolve_pair(const char* from, const char* to, ResolvedPath* a, ResolvedPath* b) {
  int rc = resolve_for_change(from, a);
  if (rc != kOk) return rc;
  if ((rc = resolve_path(to, Want::kParent, b)) != kOk) return rc;
  return a->drive == b->drive ? kOk : kNotSameDevice;
}

int rename_file(const char* from, const char* to) {
  if (int fault = injected_fault("rename_file")) return fault;
  static ResolvedPath a, b;
  int rc = resolve_pair(from, to, &a, &b);
  if (rc != kOk) return rc;
  if (b.exists && std::strcmp(a.host, b.host) != 0) return kAccessDenied;
  rc = ::rename(a.host, b.host) == 0 ? kOk : error_from_errno(errno);
  forget_folders_under(a.dos);
  forget_folders_under(b.dos);
  return rc;
}

int replace_file(const char* from, const char* to) {
  if (int fault = injected_fault("replace_file")) return fault;
  static ResolvedPath a, b;
  int rc = resolve_pair(from, to, &a, &b);
  if (rc != kOk) return rc;
  if (b.exists && (b.is_dir || is_read_only(b))) return kAccessDenied;
  rc = ::rename(a.host, b.host) == 0 ? kOk : error_from_errno(errno);
  forget_folders_under(a.dos);
  forget_folders_under(b.dos);
  return rc;
}

int make_dir(const char* dos_path) {
  if (int fault = injected_fault("make_dir")) return fault;
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kParent, &r);
  if (rc != kOk) return rc;
  if ((rc = check_drive_writable(r.drive)) != kOk) return rc;
  if (r.exists) return kAccessDenied;
  return ::mkdir(r.host, 0777) == 0 ? kOk : error_from_errno(errno);
}

int remove_dir(const char* dos_path) {
  if (int fault = injected_fault("remove_dir")) return fault;
  static ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kExisting, &r);
  if (rc == kFileNotFound) return kPathNotFound;
  if (rc != kOk) return rc;
  if (!r.is_dir) return kPathNotFound;
  if (r.is_root) return kAccessDenied;
  if (std::strcmp(r.dos + 2, current_dir(r.drive)) == 0) return kCurrentDirectory;
  if ((rc = check_drive_writable(r.drive)) != kOk) return rc;
  rc = ::rmdir(r.host) == 0 ? kOk : error_from_errno(errno);
  forget_folders_under(r.dos);
  return rc;
}

int set_file_time(const char* dos_path, int32_t packed) {
  if (int fault = injected_fault("set_file_time")) return fault;
  static ResolvedPath r;
  int rc = resolve_for_change(dos_path, &r);
  if (rc != kOk) return rc;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = host_time_of(packed);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, r.host, times, 0) == 0 ? kOk : error_from_errno(errno);
}

int set_open_file_time(File* file, int32_t packed) {
  if (int fault = injected_fault("set_file_time")) return fault;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = host_time_of(packed);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::futimens(file->fd, times) == 0 ? kOk : error_from_errno(errno);
}

int set_read_only(const char* dos_path, bool read_only) {
  if (int fault = injected_fault("set_read_only")) return fault;
  static ResolvedPath r;
  int rc = resolve_for_change(dos_path, &r);
  if (rc != kOk) return rc;
  struct stat st;
  if (::stat(r.host, &st) != 0) return error_from_errno(errno);
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  return ::chmod(r.host, mode) == 0 ? kOk : error_from_errno(errno);
}

}  // namespace dos
