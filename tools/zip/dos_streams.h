// The container library's sources and sinks over files of the dos host
// layer, and the file steps the two archivers share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/files.h"
#include "tools/zip/byte_io.h"

namespace zipdos {

// Reads an open dos file; the size is taken once, when it is made.
class FileSource : public zipcore::Source {
 public:
  FileSource(dos::File* file, uint64_t size) : file_(file), size_(size) {}
  uint64_t size() const override { return size_; }
  zipcore::Status read_at(uint64_t offset, void* buf, size_t n) override;

 private:
  dos::File* file_;
  uint64_t size_;
};

// Writes an open dos file through a buffer, so that the many small records
// of an archive become few writes. flush() must be called at the end.
class FileSink : public zipcore::Sink {
 public:
  explicit FileSink(dos::File* file);
  zipcore::Status write(const void* buf, size_t n) override;
  zipcore::Status reserve(uint64_t total) override;
  zipcore::Status flush();

 private:
  dos::File* file_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t used_ = 0;
};

// "PATH: Reason" for a failed dos call.
std::string dos_failure(const std::string& path, int code);

// Reads a whole file. On failure returns the dos error code.
int read_whole_file(const char* dos_path, std::vector<uint8_t>* out);

// Creates a new temporary file in `dir` (with its trailing separator or
// empty) under the first of the given 8.3 names. A file already there under
// that name is the leftover of a run that was cut short: it is erased and
// the name used again, so leftovers never pile up; the next name is tried
// only when a leftover cannot be erased. The names must start with neither
// "G" nor "B" and have no "0" second, so that they never look like mail bags.
int create_temp_file(const std::string& dir, const char* const* names, size_t count,
                     dos::File* file, std::string* path);

}  // namespace zipdos
