// Files and folders by DOS path: open, create, read, write, erase, rename,
// make and remove folders.
//
// A file is open only through a File, which the caller closes. DOS rules
// that the host would not enforce on its own (a root user bypasses host
// permissions) are enforced here, so they hold for every user:
//  - a file without its owner's write permission is read-only: opening it for
//    writing, creating over it or erasing it gives kAccessDenied;
//  - a drive folder without its owner's write permission is a write-protected
//    disk: every change on it gives kWriteProtected;
//  - opening or erasing a folder as a file gives kAccessDenied;
//  - removing a folder that still holds entries gives kAccessDenied;
//  - renaming onto an existing name gives kAccessDenied, across drives
//    kNotSameDevice.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dos {

struct File {
  int fd = -1;
};

// What becomes of a symbolic link in the last component of a path. The
// host's links are followed as DOS programs expect of any file; a file a
// program keeps for itself (its state file) refuses one, as a link there
// would have it read or write wherever the link points: the open gives
// kAccessDenied and nothing is made, emptied or opened.
enum class LastLink { kFollow, kRefuse };

// Whether the DOS path names nothing, or an ordinary file that is no
// symbolic link itself. A path whose folders are missing names nothing.
[[nodiscard]] bool is_plain_file_or_nothing(const char* dos_path);

// Opens an existing file for reading.
[[nodiscard]] int open_read(const char* dos_path, File* file, LastLink last = LastLink::kFollow);
// The same, and gives the file's canonical DOS path ("C:\MAIL\BAG.ZIP", in
// `canonical`, kDosPathMax bytes of path.h, when it is not null) and its length (when
// `size` is not null), as they were found in opening it.
[[nodiscard]] int open_read(const char* dos_path, File* file, char* canonical, uint64_t* size);
// Opens an existing file for reading and writing, at its start.
[[nodiscard]] int open_update(const char* dos_path, File* file);
// Creates a file, or empties an existing one, for writing. New files get an
// upper-case host name.
[[nodiscard]] int create_file(const char* dos_path, File* file,
                              LastLink last = LastLink::kFollow);
// Creates a new file for writing; kFileExists when the name is taken.
[[nodiscard]] int create_new_file(const char* dos_path, File* file);

// Reads up to n bytes; *got is 0 at the end of the file.
[[nodiscard]] int file_read(File* file, void* buf, size_t n, size_t* got);
// Reads exactly n bytes at an offset; kReadFault when the file is shorter.
[[nodiscard]] int file_read_at(File* file, uint64_t offset, void* buf, size_t n);
// Writes all n bytes (kDiskFull when the disk takes fewer).
[[nodiscard]] int file_write(File* file, const void* buf, size_t n);
[[nodiscard]] int file_seek(File* file, uint64_t offset);
[[nodiscard]] int file_size(File* file, uint64_t* size);
// Cuts a file open for writing to `size` bytes (at most its length) and
// puts its position there.
[[nodiscard]] int file_truncate(File* file, uint64_t size);

// What changes when an open file's bytes do: its length and the time it
// last changed, to the nanosecond the host keeps. Two equal stamps say the
// file was not written in between, to the resolution of the host's file
// times (a clock tick, a few milliseconds, on Linux): a write within the
// same tick as the first stamp that keeps the length is not seen.
struct FileStamp {
  uint64_t size = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileStamp& other) const {
    return size == other.size && changed_ns == other.changed_ns;
  }
};
[[nodiscard]] int file_stamp(File* file, FileStamp* stamp);
// Closes the file (a closed File may be closed again; it does nothing).
[[nodiscard]] int close_file(File* file);

[[nodiscard]] int erase_file(const char* dos_path);
// DOS rename: the target must not exist; it may name another folder of the
// same drive.
[[nodiscard]] int rename_file(const char* from, const char* to);
// Puts `from` in the place of `to` in one step, replacing `to` if it exists
// (both on one drive). A reader sees either the old or the new file.
[[nodiscard]] int replace_file(const char* from, const char* to);

[[nodiscard]] int make_dir(const char* dos_path);
[[nodiscard]] int remove_dir(const char* dos_path);

// Sets a file's last-write time from a DOS packed value.
[[nodiscard]] int set_file_time(const char* dos_path, int32_t packed);
// The same for a file open for writing, which is to be written no more
// before it is closed (a later write would set the time again).
[[nodiscard]] int set_open_file_time(File* file, int32_t packed);
// Sets or clears a file's read-only attribute.
[[nodiscard]] int set_read_only(const char* dos_path, bool read_only);

}  // namespace dos
