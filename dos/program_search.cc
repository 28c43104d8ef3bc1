/*
 * Resolves a bare program name to a host path, trying the machine's own path resolution before
 * walking the PATH folders. Working buffers are static, so each call overwrites the last one's and
 * calls must not overlap.
 */
#include "dos/program_search.h"

#include <sys/stat.h>

#include <cstring>

#include "dos/errors.h"
#include "dos/path.h"
#include "dos/process.h"

namespace dos {

namespace {

bool copy_out(const char* path, char* out, size_t cap) {
  if (std::strlen(path) + 1 > cap) return false;
  std::strcpy(out, path);
  return true;
}

bool is_regular_file(const char* host_path) {
  struct stat st;
  return ::stat(host_path, &st) == 0 && S_ISREG(st.st_mode);
}

// The program in one host folder, found case-insensitively.
bool find_in_host_dir(const char* dir, const char* name, char* out, size_t cap) {
  char entry[kHostPathMax];
  static char path[2 * kHostPathMax + 2];
  if (!find_host_entry(dir, name, entry, sizeof entry)) return false;
  size_t dir_len = std::strlen(dir);
  std::memcpy(path, dir, dir_len);
  size_t at = dir_len;
  // The caller keeps dir below kHostPathMax, so dir, slash and entry fit unchecked. "/usr/bin"
  // gains a slash; "/" does not.
  if (dir_len == 0 || dir[dir_len - 1] != '/') path[at++] = '/';
  std::strcpy(path + at, entry);
  return is_regular_file(path) && copy_out(path, out, cap);
}

}  // namespace

int find_program(const char* name, char* host_out, size_t cap) {
  static ResolvedPath here;
  // A match here whose path exceeds cap ends the search; in a PATH folder it only moves on to the
  // next.
  if (resolve_path(name, Want::kExisting, &here) == kOk && !here.is_dir &&
      is_regular_file(here.host))
    return copy_out(here.host, host_out, cap) ? kOk : kFileNotFound;

  static char path_list[8192];
  int len = get_env("PATH", path_list, sizeof path_list);
  if (len < 0) return kFileNotFound;
  char* dir = path_list;
  while (dir != nullptr) {
    // Cuts the private copy in place: "/a::/b" yields "/a", "" (skipped) and "/b".
    char* next = std::strchr(dir, ':');
    if (next != nullptr) *next++ = '\0';
    if (dir[0] != '\0' && std::strlen(dir) < kHostPathMax &&
        find_in_host_dir(dir, name, host_out, cap))
      return kOk;
    dir = next;
  }
  return kFileNotFound;
}

}  // namespace dos
