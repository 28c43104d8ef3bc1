// Host files and folders for tests, benchmarks and fuzz targets: reading and
// writing whole files, folder trees, throw-away folders. They reach the host
// directly, behind the DOS layer's back. Free of GoogleTest.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The whole file; "" when it cannot be read.
std::string read_file(const std::string& path);
// Creates or empties the file and writes the bytes; throws std::runtime_error
// when it cannot.
void write_file(const std::string& path, const std::string& bytes);
// True when the path names an entry of any kind (a dangling link too).
bool file_exists(const std::string& path);
bool is_dir(const std::string& path);
// The size of a file, -1 when there is none.
int64_t file_size(const std::string& path);
// Makes the folder and its parents; throws when it cannot.
void make_dirs(const std::string& path);
// Removes a tree, first giving write permission back to every folder in it
// (tests make read-only files and folders). Nothing when it is missing.
void remove_tree(const std::string& path);
void copy_file(const std::string& from, const std::string& to);
// Sets the modification time (seconds since 1970); false when it cannot.
bool set_mtime(const std::string& path, long long seconds);
// The modification time, -1 when there is no such entry.
long long mtime_of(const std::string& path);
// The entry names of a folder, sorted; none when it cannot be read.
std::vector<std::string> names_in(const std::string& dir);
// Every entry below a folder as sorted relative paths ("KORVANE/DBFS");
// with `mark_dirs` folders end in "/".
std::vector<std::string> tree_of(const std::string& dir, bool mark_dirs = false);
// A new empty folder "TAG.XXXXXX" in `parent`, or when that is empty in
// $TMPDIR (or /tmp); throws when it cannot be made.
std::string make_temp_dir(const std::string& tag, const std::string& parent = "");
// True when an executable of that name is in a folder of PATH.
bool on_path(const std::string& program);

}  // namespace testing_support
