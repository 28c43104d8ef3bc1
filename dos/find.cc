#include "dos/find.h"

#include <sys/stat.h>

#include <cerrno>

#include <cstdio>
#include <cstring>

#include "dos/errors.h"
#include "dos/host_dir.h"
#include "dos/names.h"
#include "dos/packed_time.h"

namespace dos {

namespace {

uint8_t attributes_of(const struct stat& st) {
  uint8_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  return attr;
}

void fill_entry(const char* name, const struct stat& st, DirEntry* e) {
  upper_copy(name, e->name, sizeof e->name);
  e->attr = attributes_of(st);
  e->size = S_ISDIR(st.st_mode) ? 0
            : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                        : static_cast<uint32_t>(st.st_size);
  e->packed_time = pack_host_time(st.st_mtime);
}

bool mask_admits(uint8_t mask, bool is_dir) { return !is_dir || (mask & kAttrDirectory) != 0; }

// Looks for the smallest visible name above `after` that matches.
struct NextScan {
  const Search* search;
  char best[13];
  char best_host[13];
  bool found;
};

bool consider(void* ctx, const char* name, HostType type) {
  auto* scan = static_cast<NextScan*>(ctx);
  size_t len = std::strlen(name);
  if (len > 12 || !is_valid_name(name)) return true;
  char up[13];
  upper_copy(name, up, sizeof up);
  if (scan->search->stage == 2 && std::strcmp(up, scan->search->last) <= 0) return true;
  if (scan->found && std::strcmp(up, scan->best) >= 0) return true;
  if (!wildcard_match(scan->search->pattern, up)) return true;
  if (type == HostType::kDir && !mask_admits(scan->search->mask, true)) return true;
  if (type == HostType::kUnknown) {
    char path[kHostPathMax + 16];
    std::snprintf(path, sizeof path, "%s/%s", scan->search->host_dir, name);
    struct stat st;
    if (::stat(path, &st) != 0) return true;
    if (!mask_admits(scan->search->mask, S_ISDIR(st.st_mode))) return true;
  }
  std::memcpy(scan->best, up, len + 1);
  std::memcpy(scan->best_host, name, len + 1);
  scan->found = true;
  return true;
}

int dot_entry(Search* s, const char* name, DirEntry* e) {
  char path[kHostPathMax + 16];
  std::snprintf(path, sizeof path, "%s/%s", s->host_dir, name);
  struct stat st;
  if (::stat(path, &st) != 0) return kNoMoreFiles;
  fill_entry(name, st, e);
  std::strcpy(e->name, name);
  return kOk;
}

}  // namespace

int find_next(Search* s, DirEntry* e) {
  while (s->stage < 2) {
    int stage = s->stage++;
    if (s->root || (s->mask & kAttrDirectory) == 0) continue;
    const char* name = stage == 0 ? "." : "..";
    if (!wildcard_match(s->pattern, name)) continue;
    if (dot_entry(s, name, e) == kOk) return kOk;
  }
  for (;;) {
    NextScan scan{s, {}, {}, false};
    if (scan_host_dir(s->host_dir, consider, &scan) != kOk || !scan.found) return kNoMoreFiles;
    std::memcpy(s->last, scan.best, sizeof s->last);
    s->stage = 2;
    char path[kHostPathMax + 16];
    std::snprintf(path, sizeof path, "%s/%s", s->host_dir, scan.best_host);
    struct stat st;
    if (::stat(path, &st) != 0) continue;  // vanished or a dangling link: go on past it
    if (!mask_admits(s->mask, S_ISDIR(st.st_mode))) continue;
    fill_entry(scan.best_host, st, e);
    return kOk;
  }
}

int find_first(const char* dos_pattern, uint8_t mask, Search* s, DirEntry* e) {
  char dir[kDosPathMax], pattern[kDosPathMax];
  split_path(dos_pattern, dir, sizeof dir, pattern, sizeof pattern);
  ResolvedPath r;
  int rc = resolve_dir(dir[0] == '\0' ? "." : dir, &r);
  if (rc == kDriveNotReady) return rc;
  if (rc != kOk) return kPathNotFound;
  size_t plen = std::strlen(pattern);
  while (plen > 0 && pattern[plen - 1] == ' ') pattern[--plen] = '\0';
  if (plen == 0 || plen > 12) return kNoMoreFiles;
  std::strcpy(s->host_dir, r.host);
  upper_copy(pattern, s->pattern, sizeof s->pattern);
  s->mask = mask;
  s->root = r.is_root;
  s->stage = 0;
  s->last[0] = '\0';
  return find_next(s, e);
}

int stat_entry(const char* dos_path, DirEntry* e) {
  ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kExisting, &r);
  if (rc != kOk) return rc;
  struct stat st;
  if (::stat(r.host, &st) != 0) return error_from_errno(errno);
  const char* name = std::strrchr(r.dos, '\\');
  fill_entry(r.is_root ? "" : name + 1, st, e);
  return kOk;
}

}  // namespace dos
