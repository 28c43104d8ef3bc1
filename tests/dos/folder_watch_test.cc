// A watch on a folder must notice every change that could give a lookup in
// it another answer, wherever on the way to the folder it is made: one it
// misses leaves a process using what it found before. And it should not
// take for a change what cannot alter a lookup, or a busy folder on the way
// (/tmp) would have every lookup made again.
#include "dos/folder_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "test_machine.h"

namespace dos_test {
namespace {

namespace fs = std::filesystem;

void touch(const std::string& path) {
  std::ofstream(path) << "x";
}

// Makes `link` point at `target`, the way a sysop's tools do it: a new link
// renamed over the old one.
void point(const std::string& link, const std::string& target) {
  fs::create_symlink(target, link + ".new");
  fs::rename(link + ".new", link);
}

// Every case starts from this layout in its own folder B:
//   B/top/mid/bin/pkzip      the usual folder
//   B/other/mid/bin/PKZIP.EXE
//   B/link -> top            B/first -> chain/second, B/chain/second -> ../top
//   B/spare/loose            B/file (a plain file)
void lay_out(const std::string& b) {
  fs::create_directories(b + "/top/mid/bin");
  fs::create_directories(b + "/other/mid/bin");
  fs::create_directories(b + "/chain");
  fs::create_directories(b + "/spare");
  touch(b + "/top/mid/bin/pkzip");
  touch(b + "/other/mid/bin/PKZIP.EXE");
  touch(b + "/spare/loose");
  touch(b + "/file");
  touch(b + "/top/mid/gone");
  fs::create_symlink("top", b + "/link");
  fs::create_symlink("chain/second", b + "/first");
  fs::create_symlink("../top", b + "/chain/second");
}

struct Case {
  const char* what;
  const char* watched;  // below B
  std::function<void(const std::string& b)> change;
  bool noticed;
};

const Case kCases[] = {
    {"an entry is made in the folder", "top/mid/bin",
     [](const std::string& b) { touch(b + "/top/mid/bin/PKZIP.COM"); }, true},
    {"an entry is removed from the folder", "top/mid/bin",
     [](const std::string& b) { fs::remove(b + "/top/mid/bin/pkzip"); }, true},
    {"an entry is renamed in the folder", "top/mid/bin",
     [](const std::string& b) { fs::rename(b + "/top/mid/bin/pkzip", b + "/top/mid/bin/zip"); },
     true},
    {"an entry is moved in from elsewhere", "top/mid/bin",
     [](const std::string& b) { fs::rename(b + "/spare/loose", b + "/top/mid/bin/PKZIP.BAT"); },
     true},
    {"a hard link is made in the folder", "top/mid/bin",
     [](const std::string& b) { fs::create_hard_link(b + "/spare/loose", b + "/top/mid/bin/PK"); },
     true},
    {"the folder is renamed", "top/mid/bin",
     [](const std::string& b) { fs::rename(b + "/top/mid/bin", b + "/top/mid/bin.old"); }, true},
    {"the folder is removed", "top/mid/bin",
     [](const std::string& b) { fs::remove_all(b + "/top/mid/bin"); }, true},
    {"another folder takes the folder's place", "top/mid/bin",
     [](const std::string& b) {
       fs::rename(b + "/top/mid/bin", b + "/spare/bin");
       fs::rename(b + "/other/mid/bin", b + "/top/mid/bin");
     },
     true},
    {"a folder on the way is renamed", "top/mid/bin",
     [](const std::string& b) { fs::rename(b + "/top/mid", b + "/top/mid.old"); }, true},
    {"a folder on the way is put in another's place", "top/mid/bin",
     [](const std::string& b) {
       fs::rename(b + "/top", b + "/spare/top");
       fs::rename(b + "/other", b + "/top");
     },
     true},
    {"a link on the way is pointed elsewhere", "link/mid/bin",
     [](const std::string& b) { point(b + "/link", "other"); }, true},
    {"a link of a chain, in a folder on neither path, is pointed elsewhere", "first/mid/bin",
     [](const std::string& b) { point(b + "/chain/second", "../other"); }, true},
    {"a missing folder is made", "none/mid/bin",
     [](const std::string& b) { fs::create_directories(b + "/none/mid/bin"); }, true},
    {"a file in the way is replaced by a folder", "file/bin",
     [](const std::string& b) {
       fs::remove(b + "/file");
       fs::create_directories(b + "/file/bin");
     },
     true},
    {"an entry is made in a folder reached through '..'", "top/mid/../mid/bin",
     [](const std::string& b) { touch(b + "/top/mid/bin/PKZIP.COM"); }, true},
    {"a file in the folder is written", "top/mid/bin",
     [](const std::string& b) { std::ofstream(b + "/top/mid/bin/pkzip", std::ios::app) << "y"; },
     false},
    {"a file in the folder changes its mode", "top/mid/bin",
     [](const std::string& b) { fs::permissions(b + "/top/mid/bin/pkzip", fs::perms::all); },
     false},
    {"an entry of another name is made on the way", "top/mid/bin",
     [](const std::string& b) { touch(b + "/top/mid/binary"); }, false},
    {"an entry of another name is removed on the way", "top/mid/bin",
     [](const std::string& b) { fs::remove(b + "/top/mid/gone"); }, false},
    {"a folder off the way changes", "top/mid/bin",
     [](const std::string& b) { touch(b + "/spare/more"); }, false},
    {"the link's own folder changes elsewhere", "link/mid/bin",
     [](const std::string& b) { touch(b + "/spare/more"); }, false},
};

// Tells whether anything was mounted or unmounted since it was made, as
// the kernel tells it: by a priority event on the mount table.
class MountsSeen {
 public:
  MountsSeen() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
  ~MountsSeen() { ::close(fd_); }
  bool changed() const {
    struct pollfd p = {fd_, POLLPRI, 0};
    return fd_ < 0 || (::poll(&p, 1, 0) == 1 && (p.revents & (POLLPRI | POLLERR)) != 0);
  }

 private:
  int fd_;
};

// Any mount anywhere counts as a change of every folder, and tests that
// mount disks may run beside this one: a try that expects a watch to hold
// is made again when something was mounted while it ran.
template <class Try>
auto with_steady_mounts(Try attempt) -> decltype(attempt(0)) {
  for (int i = 0; i < 20; ++i) {
    const MountsSeen mounts;
    dos::catch_up_with_changes();  // a mount made before this try counts no more
    auto seen = attempt(i);
    if (!mounts.changed()) return seen;
  }
  ADD_FAILURE() << "the mount table never held still";
  return {};
}

class FolderWatches : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dos::start_folder_watches(0));
    dos::FolderWatch probe;
    if (!dos::watch_folder(machine.root().c_str(), &probe))
      GTEST_SKIP() << machine.root() << " lies on a file system that is not watched";
  }

  static dos::FolderWatch armed(const std::string& b, const char* watched) {
    dos::FolderWatch w;
    EXPECT_TRUE(dos::watch_folder((b + "/" + watched).c_str(), &w)) << watched;
    return w;
  }

  static bool holds(const dos::FolderWatch& w) {
    dos::catch_up_with_changes();
    return dos::folder_unchanged(w);
  }

  testing_support::TestMachine machine{""};
};

TEST_F(FolderWatches, NoticeEveryChangeALookupCouldSeeAndNoOther) {
  struct Seen {
    bool before = false, after = false, later = false;
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Seen seen = with_steady_mounts([&](int) {
      const std::string b = machine.host("case" + std::to_string(n++));
      lay_out(b);
      const dos::FolderWatch w = armed(b, c.watched);
      Seen s;
      s.before = holds(w);
      c.change(b);
      s.after = holds(w);
      s.later = holds(w);  // taken in once, a change stays noticed
      return s;
    });
    EXPECT_TRUE(seen.before) << "changed before anything was changed";
    EXPECT_EQ(seen.after, !c.noticed);
    EXPECT_EQ(seen.later, !c.noticed);
  }
}

TEST_F(FolderWatches, AChangeIsNoticedOnlyByTheWatchesItConcerns) {
  struct Seen {
    bool bin = false, other = false, again = false, old = true;
  };
  const Seen seen = with_steady_mounts([&](int i) {
    const std::string b = machine.host("try" + std::to_string(i));
    lay_out(b);
    const dos::FolderWatch bin = armed(b, "top/mid/bin");
    const dos::FolderWatch other = armed(b, "other/mid/bin");
    touch(b + "/other/mid/bin/PKZIP.COM");
    Seen s;
    s.bin = holds(bin);
    s.other = holds(other);
    // Armed again in the same place, the watch holds until the next change.
    dos::FolderWatch again = other;
    EXPECT_TRUE(dos::watch_folder((b + "/other/mid/bin").c_str(), &again));
    s.again = holds(again);
    s.old = holds(other);
    return s;
  });
  EXPECT_TRUE(seen.bin);
  EXPECT_FALSE(seen.other);
  EXPECT_TRUE(seen.again);
  EXPECT_FALSE(seen.old) << "an old watch matched its place's new one";
}

TEST_F(FolderWatches, AMountOverTheFolderIsNoticed) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  lay_out(machine.root());
  const dos::FolderWatch w = armed(machine.root(), "top/mid/bin");
  const std::string bin = machine.host("top/mid/bin");
  if (::mount("none", bin.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  const testing_support::Unmount unmount{bin};
  dos::catch_up_with_changes();
  EXPECT_FALSE(dos::folder_unchanged(w));
  // And the unmount, for a watch armed on the mounted folder.
  const dos::FolderWatch mounted = armed(machine.root(), "top/mid/bin");
  ASSERT_EQ(::umount(bin.c_str()), 0);
  dos::catch_up_with_changes();
  EXPECT_FALSE(dos::folder_unchanged(mounted));
}

// When the kernel's queue of notices overflows, the notices it drops may be
// of any folder: every watch must count as changed.
TEST_F(FolderWatches, NoticesLostToAFullQueueCountAsChanges) {
  long most = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> most;
  if (most <= 0 || most > 100000) GTEST_SKIP() << "a queue of " << most << " notices";
  lay_out(machine.root());
  const dos::FolderWatch quiet = armed(machine.root(), "top/mid/bin");
  const dos::FolderWatch busy = armed(machine.root(), "other/mid/bin");
  for (long i = 0; i <= most; ++i) touch(machine.host("other/mid/bin/F" + std::to_string(i)));
  touch(machine.host("top/mid/bin/PKZIP.COM"));  // its notice finds the queue full
  dos::catch_up_with_changes();
  EXPECT_FALSE(dos::folder_unchanged(busy));
  EXPECT_FALSE(dos::folder_unchanged(quiet));
}

TEST_F(FolderWatches, FoldersThatCannotBeWatched) {
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"a relative path", "top/mid/bin"},
      {"a folder of a file system that is not known to be local", "/proc/self"},
      {"a path too long", "/" + std::string(5000, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos::FolderWatch w;
    EXPECT_FALSE(dos::watch_folder(c.path.c_str(), &w));
    dos::catch_up_with_changes();
    EXPECT_FALSE(dos::folder_unchanged(w));
  }
}

}  // namespace
}  // namespace dos_test
