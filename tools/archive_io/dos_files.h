// The archivers' files on the DOS machine: an archive read in place as a
// Source, a buffered Sink over a file, and a new file written beside the
// one it replaces and put in its place only when it is whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/files.h"
#include "tools/archive_io/streams.h"

namespace archive_io {

// A file opened through the DOS layer and read at offsets; the size is
// taken once, when it is opened. Closed when it goes away.
class DosFileSource : public Source {
 public:
  DosFileSource() = default;
  ~DosFileSource() override { close(); }
  DosFileSource(const DosFileSource&) = delete;
  DosFileSource& operator=(const DosFileSource&) = delete;

  // Opens the file for reading; a DOS error number, kOk on success. Its
  // canonical DOS path goes to `canonical` when that is not null.
  int open(const char* dos_path, std::string* canonical = nullptr);
  uint64_t size() const override { return size_; }
  Status read_at(uint64_t offset, void* buf, size_t n) override;
  // By the file's stamp (dos::FileStamp): its length and change time.
  Status watch() override;
  bool changed() override;
  // The DOS error of the last failed read, kOk when none failed.
  int error() const { return error_; }
  dos::File* file() { return &file_; }
  int close() { return dos::close_file(&file_); }

 private:
  dos::File file_;
  uint64_t size_ = 0;
  int error_ = 0;
  dos::FileStamp watched_;
};

// Writes an open DOS file through a buffer, so that the many small records
// of an archive become few writes. flush() must be called at the end. The
// buffer is made at the first reserve() or write(): no longer than the
// length reserve() tells, when it comes first. The file is a new one, at
// its start: the offsets of write_back() and cut_to() are the file's.
class DosFileSink : public Sink {
 public:
  explicit DosFileSink(dos::File* file);
  Status write(const void* buf, size_t n) override;
  Status reserve(uint64_t total) override;
  // From a DosFileSource, the bytes are copied in the host kernel where it
  // can (dos/file_copy.h), after what is buffered.
  Status copy_from(Source& from, uint64_t offset, uint64_t n) override;
  Status write_back(uint64_t offset, const void* buf, size_t n) override;
  Status cut_to(uint64_t length) override;
  Status flush();

 private:
  void make_buffer(size_t room);

  dos::File* file_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t room_ = 0;
  size_t used_ = 0;
};

// A new file made beside the file it is to replace, under a temporary
// name, and put in that file's place by put_in_place() once it is whole.
// Until then the old file stays as it was; a replacement that fails, or
// that goes away without being put in place, is closed and erased.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { discard(); }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the file in `folder` (a DOS folder with its trailing separator,
  // or "" for the current one) under the first of the given 8.3 names that
  // can be had. A file already there under a name is the leftover of a run
  // that was cut short (one program runs at a time on the machine): it is
  // erased and the name used again, so leftovers never pile up; the next
  // name is tried only when a leftover cannot be erased. The names must
  // start with neither "G" nor "B" and have no "0" second, so that they
  // never look like mail bags. A DOS error number, kOk on success.
  int create(const std::string& folder, const char* const* names, size_t count);
  dos::File* file() { return &file_; }
  // Closes the file, gives it the packed time when `packed_time` is not
  // null, and puts it in the place of `target`, replacing a file there;
  // outside a scratch folder it first puts the file on the disk
  // (dos/durable.h), so that a power cut leaves the old file or the new
  // one. A DOS error number; on failure the file is erased.
  int put_in_place(const char* target, const int32_t* packed_time);
  // Closes and erases the file (nothing when there is none).
  void discard();

 private:
  dos::File file_;
  std::string path_;
};

// A member is taken out only when its drive keeps room after it: at least
// the member's own length again (the router writes a stamped copy of a
// message beside it, and an archive put back holds it once more) and
// kKeptFree bytes on top (the member lists, the state file, an archive's
// directory). A member that would leave the drive nearly full is refused
// with kDiskFull before anything is written: a small bag whose member
// inflates to a great length never fills the drive.
constexpr uint64_t kKeptFree = 1u << 20;
// kOk when a member of `length` bytes may be taken out into the DOS folder.
int check_room_for_member(const char* dos_folder, uint64_t length);

// "PATH: Reason" for a failed DOS call.
std::string dos_failure(const std::string& path, int code);

// The archivers' way out: returns `status`; when it is not 0 (the run
// failed) and an argument is a host path (it begins with "/" and is longer
// than an option such as "/?"), first writes one line on standard error
// that names it and says that DOS paths are wanted. The report the program
// wrote on standard output stays as it is.
int hint_host_paths(const char* program, int status, int argc, char** argv);

// When the one parameter is exactly --version, writes the program's
// version line ("pkzip (baghaul) 1.20") on the console and returns true:
// the program then ends with status 0, having touched nothing. Otherwise
// returns false and writes nothing.
bool answers_version(const char* program, int argc, char** argv);

// Reads a whole file. On failure returns the DOS error number.
int read_whole_file(const char* dos_path, std::vector<uint8_t>* out);

}  // namespace archive_io
