// A drive folder of a test machine that is a small file system of its own: a
// tmpfs of a chosen size mounted over it (which takes root; CI runs as
// root). Where mounting is not permitted, ok() is false and why() says so,
// for a GTEST_SKIP. Unmounted when the object goes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

class SmallDrive {
 public:
  SmallDrive(const std::string& host_dir, uint64_t bytes);
  ~SmallDrive();
  SmallDrive(const SmallDrive&) = delete;
  SmallDrive& operator=(const SmallDrive&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Bytes free on the drive now.
  uint64_t free_bytes() const;
  // Leaves about `free` bytes free by writing (or shrinking) a filler file
  // named FILLER.BIN in the drive's root; 0 gives what is left. The filler
  // is a plain file that is no bag; remove_filler() gives the room back.
  void leave_free(uint64_t free);
  void remove_filler();

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace reliability
