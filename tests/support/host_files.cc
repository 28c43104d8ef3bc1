/*
 * Gives tests direct access to host files through POSIX calls and std::filesystem. Lookups such as
 * read_file, file_size and names_in report failure in their result ("", -1, an empty list), while
 * write_file, make_dirs, copy_file and make_temp_dir throw. No state is kept between calls.
 */
#include "host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Pushes the buffered bytes out now, so that a full disk shows in the stream's state below; the
  // destructor would drop that error silently.
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself, whereas is_dir and file_size follow it to its target.
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t file_size(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

void make_dirs(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // The error code is not looked at; what counts is that a folder is there afterwards. An existing
  // folder therefore passes, and a plain file of that name throws.
  if (!is_dir(path)) throw std::runtime_error("cannot make the folder " + path);
}

void remove_tree(const std::string& path) {
  std::error_code ec;
  if (!file_exists(path)) return;
  struct stat st;
  // chmod follows links, so the lstat test keeps a link's target from having its mode changed.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ::chmod(path.c_str(), 0755);
  // The loop body runs before increment steps down into the folder, so a folder that could not be
  // read is opened up just in time. Links are left out for the same reason as above.
  for (auto it = fs::recursive_directory_iterator(path, ec); it != fs::end(it); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  fs::remove_all(path, ec);
}

void copy_file(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

bool set_mtime(const std::string& path, long long seconds) {
  struct timespec times[2];
  // Access time and modification time both get the same value, in whole seconds.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

long long mtime_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtime);
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> tree_of(const std::string& dir, bool mark_dirs) {
  std::vector<std::string> paths;
  std::error_code ec;
  const fs::path base(dir);
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::string name = fs::relative(it->path(), base).string();
    if (mark_dirs && it->is_directory()) name += "/";
    paths.push_back(name);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string make_temp_dir(const std::string& tag, const std::string& parent) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = !parent.empty()                  ? parent
                          : tmp != nullptr && *tmp != '\0' ? std::string(tmp)
                                                           : "/tmp";
  std::string pattern = dir + "/" + tag + ".XXXXXX";
  // mkdtemp writes the chosen letters over the X's in place, so pattern holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder like " + pattern);
  return pattern;
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  // Empty entries of PATH are skipped, though a shell would take them as the current folder.
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace testing_support
