// Helpers for the ARC tests: throw-away folders, host files, running host
// programs (the reference tools and the built programs) with their output
// captured, and repeatable test data of the shapes that steer each method.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/arc/bytes.h"

namespace arc_test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const arc::Bytes& bytes);
void write_file(const std::string& path, const std::string& text);
arc::Bytes read_file(const std::string& path);
bool file_exists(const std::string& path);
void make_dirs(const std::string& path);
void set_mtime(const std::string& path, long long seconds);
long long mtime_of(const std::string& path);
// Every path under `dir`, relative to it, sorted.
std::vector<std::string> tree_of(const std::string& dir);

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal when killed
};

// Runs a host program with arguments in `dir`, its environment the test's
// own with `env` laid over it (an empty value unsets a variable), standard
// input empty.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& dir = ".", const std::map<std::string, std::string>& env = {});
// A command line through /bin/sh in `dir`, for the reference tools.
RunResult shell(const std::string& command, const std::string& dir = ".");
// True when an executable of that name is on PATH.
bool have_tool(const std::string& name);

// Repeatable data.
arc::Bytes text_data(size_t size, uint32_t seed);    // English-like words and lines
arc::Bytes random_data(size_t size, uint32_t seed);  // incompressible
arc::Bytes runs_data(size_t size, uint32_t seed);    // long runs of a few values
arc::Bytes number_lines(int count);                  // "1\n2\n...": skewed, few repeats
// A de Bruijn sequence of order 2 over all 256 byte values (65,536 bytes):
// no pair of neighbouring bytes occurs twice, so LZW finds no string longer
// than one byte and emits exactly one code per input byte. That puts the
// width changes and the table-full clear at known input sizes.
arc::Bytes distinct_pairs();
arc::Bytes bytes_of(const std::string& text);

}  // namespace arc_test
