// The file work of the ARC programs, done through the DOS host layer:
// files read in place as a Source, new files written beside their target
// under a temporary name and then put in its place, and the programs'
// messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dos/files.h"
#include "tools/arc/archive.h"
#include "tools/arc/bytes.h"

namespace arc {

// An archive file opened through the DOS layer and read at offsets.
class FileSource : public Source {
 public:
  FileSource() = default;
  ~FileSource() override { dos::close_file(&file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // A DOS error number, 0 on success.
  int open(const char* dos_path);
  size_t size() const override { return size_; }
  bool read(size_t offset, uint8_t* buf, size_t n) override;
  // The DOS error of the last failed read, 0 when none failed.
  int error() const { return error_; }
  dos::File* file() { return &file_; }

 private:
  dos::File file_;
  size_t size_ = 0;
  int error_ = 0;
};

// The path of `temp_name` in the folder that holds `target`.
std::string path_beside(const char* target, const char* temp_name);

// Creates a temporary file beside `target`, reserves `size` bytes for it,
// has `fill` write its contents, gives it the packed time when `packed_time`
// is not null, and puts it in the place of `target`, replacing an old file
// there. On any failure the temporary file is erased and `target` is left as
// it was. A DOS error number, 0 on success.
int write_in_place_of(const char* target, const char* temp_name, uint64_t size,
                      const std::function<int(dos::File*)>& fill, const int32_t* packed_time);

// The exit statuses of both ARC programs.
enum ExitStatus { kSuccess = 0, kUsage = 1, kFailed = 2 };

// True for "-X" or "/X", X the option letter in either case.
bool is_option(const char* arg, char letter);

// "<program>: <text>" as one console line.
void report(const char* program, const std::string& text);
// "<program>: <what> <path>: <DOS error text>".
void report_dos_error(const char* program, const char* what, const char* dos_path, int code);

}  // namespace arc
