// Internal to the layer: knowing that host folders are as they were when
// they were read, by one call to the kernel for all of them instead of a
// stat of each.
//
// A process that looks the same names up in the same folders line after
// line (the interpreter that serves lines) keeps what it found, and may use
// it only while the folder has not changed. A watch, armed on a folder
// before the folder is read, reports through the kernel's change notices
// every change that could give a lookup in it another answer:
//   - an entry made, removed or renamed in the folder;
//   - the same in each folder on the way to it, for the entry that leads
//     on: a folder on the way renamed, removed or put in another's place, a
//     link on the way (links are followed as a lookup follows them) made to
//     point elsewhere, a missing folder made, a file in the way replaced;
//   - a mount or an unmount anywhere in this process's view of the files.
// A change of mode, owner or times is not reported: what depends on them (a
// run bit, a folder that may be searched) must be checked where it is used.
// The notices cover changes made through this machine's kernel only, so a
// folder reached through a file system that another machine may change (a
// network one) is never watched; see kLocalFileSystems in folder_watch.cc.
#pragma once

namespace dos {

struct FolderWatch {
  int slot = -1;  // -1: no watch
  unsigned serial = 0;
};

// Opens this process's change notices, at handle numbers at or above
// `lowest_handle` (so that a process that closes the handles below some
// number keeps them), closed when a program is started. Until it is called
// nothing is watched, and a call to catch_up_with_changes costs nothing. A
// process that reads each folder once gains nothing by it. Returns false
// (and nothing is ever watched) when the kernel gives no notices.
[[nodiscard]] bool start_folder_watches(int lowest_handle);

// Arms a watch on the host folder `host_dir`, an absolute path, reusing
// the place of the earlier watch in *watch, if any. On success stores the
// watch in *watch and returns true. Returns false, with *watch matching
// nothing, when the folder cannot be watched: watches not started, a path
// that is not absolute or too long, a folder on the way that cannot be
// searched or lies on a file system not known to be local, too many links,
// the kernel's limit of watches reached.
// REQUIRES: what is to be kept of the folder is read after this call.
[[nodiscard]] bool watch_folder(const char* host_dir, FolderWatch* watch);

// Takes in the notice of every change made so far: until the next call,
// folder_unchanged answers for this moment. One call to the kernel when
// nothing has changed since the last.
void catch_up_with_changes();

// True when the folder of `watch` had none of the changes listed above
// between the arming of the watch and the last catch_up_with_changes.
[[nodiscard]] bool folder_unchanged(const FolderWatch& watch);

}  // namespace dos
