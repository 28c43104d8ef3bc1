#include "dos/find.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dos/errors.h"
#include "dos/fault_seam.h"
#include "dos/host_dir.h"
#include "dos/names.h"
#include "dos/packed_time.h"

namespace dos {

namespace {

// Read-only comes from the owner's write bit, not from what the current user may do, so root sees
// the same attribute.
uint8_t attributes_of(const struct stat& st) {
  uint8_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
  if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
  return attr;
}

void fill_entry(const char* name, const struct stat& st, DirEntry* e) {
  upper_copy(name, e->name, sizeof e->name);
  e->attr = attributes_of(st);
  e->size = S_ISDIR(st.st_mode)         ? 0
            : st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu
                                        : static_cast<uint32_t>(st.st_size);
  e->packed_time = pack_host_time(st.st_mtime);
  e->twin = false;
}

bool mask_admits(uint8_t mask, bool is_dir) {
  return !is_dir || (mask & kAttrDirectory) != 0;
}

// Only ordinary files and folders are DOS entries: named pipes, sockets and
// devices (and links to them) are never returned, whatever the mask.
bool is_dos_entry(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// Collects, in order, the smallest visible matching names above `last`.
struct BatchScan {
  Search* search;
  // Set when a name above `last` is left out of a full batch or pushed out of it, so another scan
  // is needed. It may be set for a name the pattern would refuse, which costs no more than an
  // extra scan.
  bool overflow;
};

bool consider(void* ctx, const char* name, HostType type) {
  auto* scan = static_cast<BatchScan*>(ctx);
  Search* s = scan->search;
  size_t len = std::strlen(name);
  if (len > 12 || !is_valid_name(name)) return true;
  char up[13];
  upper_copy(name, up, sizeof up);
  if (std::strcmp(up, s->last) <= 0) return true;
  bool full = s->batch_count == kSearchBatch;
  // A name equal to the batch's last goes on, to be marked its twin.
  if (full && std::strcmp(up, s->batch[kSearchBatch - 1]) > 0) {
    scan->overflow = true;
    return true;
  }
  if (!wildcard_match(s->pattern, up)) return true;
  if (type == HostType::kDir && !mask_admits(s->mask, true)) return true;
  if (type == HostType::kOther) return true;
  if (type == HostType::kUnknown) {
    char path[kHostPathMax + 16];
    std::snprintf(path, sizeof path, "%s/%s", s->host_dir, name);
    struct stat st;
    if (::stat(path, &st) != 0 || !is_dos_entry(st)) return true;
    if (!mask_admits(s->mask, S_ISDIR(st.st_mode))) return true;
  }
  // Insert in order; a duplicate upper-case name (case twins) is seen once,
  // and marked.
  int at = s->batch_count;
  while (at > 0 && std::strcmp(s->batch[at - 1], up) > 0) --at;
  if (at > 0 && std::strcmp(s->batch[at - 1], up) == 0) {
    s->batch_twin[at - 1] = true;
    return true;
  }
  if (full) scan->overflow = true;
  int last = full ? kSearchBatch - 1 : s->batch_count;
  for (int i = last; i > at; --i) {
    std::memcpy(s->batch[i], s->batch[i - 1], 13);
    std::memcpy(s->batch_host[i], s->batch_host[i - 1], 13);
    s->batch_twin[i] = s->batch_twin[i - 1];
  }
  std::memcpy(s->batch[at], up, len + 1);
  std::memcpy(s->batch_host[at], name, len + 1);
  s->batch_twin[at] = false;
  if (!full) ++s->batch_count;
  return true;
}

// Reads the folder for the next batch of names after `last`.
bool refill(Search* s) {
  if (s->batch_complete) return false;
  s->batch_count = 0;
  s->batch_next = 0;
  BatchScan scan{s, false};
  if (scan_host_dir(s->host_dir, consider, &scan) != kOk) return false;
  // If nothing was left out, this batch is the last, and the next refill returns false without a
  // scan.
  s->batch_complete = !scan.overflow;
  return s->batch_count > 0;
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

// The next entry of a search (find_next without its count as a file operation).
int next_entry(Search* s, DirEntry* e) {
  while (s->stage < 2) {
    int stage = s->stage++;
    if (s->root || (s->mask & kAttrDirectory) == 0) continue;
    const char* name = stage == 0 ? "." : "..";
    if (!wildcard_match(s->pattern, name)) continue;
    if (dot_entry(s, name, e) == kOk) return kOk;
  }
  for (;;) {
    if (s->batch_next == s->batch_count && !refill(s)) return kNoMoreFiles;
    int i = s->batch_next++;
    std::memcpy(s->last, s->batch[i], sizeof s->last);
    char path[kHostPathMax + 16];
    std::snprintf(path, sizeof path, "%s/%s", s->host_dir, s->batch_host[i]);
    struct stat st;
    if (::stat(path, &st) != 0) continue;  // erased meanwhile, or a dangling link
    if (!is_dos_entry(st)) continue;
    if (!mask_admits(s->mask, S_ISDIR(st.st_mode))) continue;
    fill_entry(s->batch_host[i], st, e);
    e->twin = s->batch_twin[i];
    return kOk;
  }
}

}  // namespace

int find_next(Search* s, DirEntry* e) {
  if (int fault = injected_fault("find_next")) return fault;
  return next_entry(s, e);
}

int find_first(const char* dos_pattern, uint8_t mask, Search* s, DirEntry* e) {
  if (int fault = injected_fault("find_first")) return fault;
  char dir[kDosPathMax], pattern[kDosPathMax];
  split_path(dos_pattern, dir, sizeof dir, pattern, sizeof pattern);
  ResolvedPath r;
  int rc = resolve_dir(dir[0] == '\0' ? "." : dir, &r);
  if (rc == kDriveNotReady) return rc;
  if (rc != kOk) return kPathNotFound;
  size_t plen = std::strlen(pattern);
  while (plen > 0 && pattern[plen - 1] == ' ') pattern[--plen] = '\0';
  // An over-long pattern is cut to 8.3 as a name is; one that is no name
  // even cut is matched as given.
  char cut[13];
  if (cut_pattern(pattern, plen, cut)) std::strcpy(pattern, cut);
  plen = std::strlen(pattern);
  if (plen == 0 || plen > 12) return kNoMoreFiles;
  std::strcpy(s->host_dir, r.host);
  upper_copy(pattern, s->pattern, sizeof s->pattern);
  s->mask = mask;
  s->root = r.is_root;
  s->stage = 0;
  s->last[0] = '\0';
  s->batch_count = s->batch_next = 0;
  s->batch_complete = false;
  if (!has_wildcards(s->pattern) && is_valid_name(s->pattern)) {
    // One name: look it up instead of reading the whole folder.
    s->stage = 2;
    s->batch_complete = true;
    char host_name[13];
    if (!find_host_entry(s->host_dir, s->pattern, host_name, sizeof host_name)) return kNoMoreFiles;
    std::memcpy(s->batch[0], s->pattern, sizeof s->batch[0]);
    std::memcpy(s->batch_host[0], host_name, sizeof host_name);
    s->batch_twin[0] = false;
    s->batch_count = 1;
  }
  return next_entry(s, e);
}

int stat_entry(const char* dos_path, DirEntry* e) {
  if (int fault = injected_fault("stat_entry")) return fault;
  ResolvedPath r;
  int rc = resolve_path(dos_path, Want::kExisting, &r);
  if (rc != kOk) return rc;
  struct stat st;
  if (r.has_stat)
    st = r.st;
  else if (::stat(r.host, &st) != 0)
    return error_from_errno(errno);
  const char* name = std::strrchr(r.dos, '\\');
  // The root has no name of its own and gets an empty one; C:\MAIL\BAG.ZIP gives BAG.ZIP.
  fill_entry(r.is_root ? "" : name + 1, st, e);
  return kOk;
}

}  // namespace dos
