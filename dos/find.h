// Directory search (find first, find next), as DOS provides it.
//
// Entries are returned in order of their upper-case DOS names, "." and ".."
// first in every folder but a drive's root. The search reads the folder in
// batches of the names that follow the last one returned, so entries may be
// erased while it goes on (an erased entry is not returned), each name is
// returned at most once, an entry added behind the search is never returned
// and one added ahead of it may or may not be. Host entries whose names are
// not valid 8.3 names are never returned; of two host names that differ only in
// letter case, only one is seen, and a search by pattern marks it (twin).
//
// The attribute mask works as DOS's: ordinary files (with or without the
// read-only and archive bits) are always returned; folders, hidden and
// system entries only when the mask holds their bit. A mask of 63 returns
// everything. The host has no volume labels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos/path.h"

namespace dos {

enum Attribute : uint8_t {
  kAttrReadOnly = 0x01,  // the host file lacks its owner's write permission
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,  // set on every file
};

struct DirEntry {
  char name[13];  // upper-case 8.3 name
  uint32_t size;  // bytes (0 for folders; sizes past 4 GiB are cut to 0xFFFFFFFF)
  int32_t packed_time;
  uint8_t attr;
  // Set by find_first and find_next with a pattern when another host entry
  // of the folder has the same DOS name (a name differing only in letter
  // case), which no DOS path can reach; false otherwise.
  bool twin;
};

constexpr int kSearchBatch = 64;

struct Search {
  char host_dir[kHostPathMax];
  char pattern[13];
  uint8_t mask;
  bool root;
  int stage;      // 0: "." next, 1: ".." next, 2: names
  char last[13];  // the last name returned
  // The next names in order, taken in one reading of the folder so that a
  // search through a large folder reads it once per batch, not once per name.
  char batch[kSearchBatch][13];
  char batch_host[kSearchBatch][13];
  bool batch_twin[kSearchBatch];
  int batch_count;
  int batch_next;
  bool batch_complete;  // the folder held no more names than the batch
};

// Starts a search for a DOS path whose last component is a pattern
// ("C:\MAILOUT\?0*.*"). kOk and the first entry, kNoMoreFiles when nothing
// matches, kPathNotFound when the folder is missing.
[[nodiscard]] int find_first(const char* dos_pattern, uint8_t mask, Search* search,
                             DirEntry* entry);
// The next entry; kNoMoreFiles after the last.
[[nodiscard]] int find_next(Search* search, DirEntry* entry);

// The directory entry of one existing file or folder.
[[nodiscard]] int stat_entry(const char* dos_path, DirEntry* entry);

}  // namespace dos
