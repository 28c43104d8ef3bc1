// A disk of its own for power cuts: an image file made with mkfs, mounted
// on a loop device over a fresh folder (which takes root; CI runs as root),
// whose power can be cut and which can be mounted again after the cut, as a
// machine's disk is when the power comes back. Where the file system's mkfs
// is missing, or loop devices or mounting are not permitted, ok() is false
// and why() says so (for a test to skip, a benchmark to pass over).
// Unmounted, and its image and folder removed, when the object goes,
// whatever was done meanwhile.
#pragma once
#include <atomic>
#include <string>
#include <thread>

namespace testing_support {

enum class DiskKind {
  kXfs,                // XFS as mkfs.xfs makes it
  kExt4NoAutoDaAlloc,  // ext4 mounted noauto_da_alloc: nothing written out at a rename
  kExt4,               // ext4 as it is mounted by default
};
const char* disk_kind_name(DiskKind kind);

class LoopDisk {
 public:
  // The image and the folder lie in `parent` (a host folder), or by default
  // in memory (/dev/shm) where there is one: the cuts are made above the
  // loop device, whatever holds the image, but a benchmark wants the image
  // on a disk, where a flush costs what it costs a machine.
  explicit LoopDisk(DiskKind kind, const std::string& parent = "");
  ~LoopDisk();
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  bool ok() const { return mounted_; }
  DiskKind kind() const { return kind_; }
  const std::string& why() const { return why_; }
  // The folder the file system is mounted over.
  const std::string& dir() const { return dir_; }

  // Puts everything written so far on the disk (syncfs).
  void sync() const;
  // Cuts the power: the file system stops at once, and every change after
  // this fails. With `journal_written` the journal is written out first,
  // as on a machine whose journal had just been committed when the power
  // went (the data that was still in memory is lost all the same); without
  // it, not even that. XFS and ext4 share the call (the shutdown ioctl).
  // False, with why() set, when the file system refused.
  bool cut_power(bool journal_written);
  // Unmounts the file system and mounts it again, which replays its
  // journal. False, with why() set, when either fails.
  bool remount();

 private:
  bool mount();

  DiskKind kind_;
  std::string image_;
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

// Another program of the host at work on the same disk: writes a line to
// its own file and flushes it every few milliseconds, so that the file
// system commits its journal (and with it every rename made meanwhile) over
// and over, as a busy host's does. Runs until the object goes; writes that
// fail (after a power cut) are passed over.
class JournalCommitter {
 public:
  explicit JournalCommitter(const std::string& dir);
  ~JournalCommitter();
  JournalCommitter(const JournalCommitter&) = delete;
  JournalCommitter& operator=(const JournalCommitter&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testing_support
