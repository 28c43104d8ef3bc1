// A process that looks the same names up again and again keeps what it found
// in each folder: every later lookup must still give what a lookup afresh
// would, whatever changed in between, whether the change touched the
// folder's entries or only the file that was found.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dos/folder_watch.h"
#include "dos/path.h"
#include "dos/program_lookup.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

namespace fs = std::filesystem;
using K = dos::ProgramKind;

// Long enough for the clock that stamps file times to move on, so that the
// folder's state is one a lookup may keep.
void let_settle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

struct Change {
  const char* what;
  std::vector<std::pair<const char*, unsigned>> entries;  // name, mode (0: folder)
  K before;
  std::function<void(const std::string& dir)> change;
  K after;
  const char* found_after;  // "" for none
};

void write_file(const std::string& path, unsigned mode) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs("#!/bin/sh\n", f);
  std::fclose(f);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

const Change kChanges[] = {
    {"a better kind appears", {{"pkzip", 0755}}, K::kHost,
     [](const std::string& d) { write_file(d + "/PKZIP.COM", 0644); }, K::kCom, "PKZIP.COM"},
    {"the file found is erased", {{"pkzip.com", 0644}, {"pkzip", 0755}}, K::kCom,
     [](const std::string& d) { fs::remove(d + "/pkzip.com"); }, K::kHost, "pkzip"},
    {"the file found loses its run bit", {{"pkzip", 0755}}, K::kHost,
     [](const std::string& d) { ::chmod((d + "/pkzip").c_str(), 0644); }, K::kNone, ""},
    {"a file passed over gains its run bit", {{"pkzip", 0644}}, K::kNone,
     [](const std::string& d) { ::chmod((d + "/pkzip").c_str(), 0755); }, K::kHost, "pkzip"},
    {"the file found becomes a folder", {{"pkzip", 0755}}, K::kHost,
     [](const std::string& d) {
       fs::remove(d + "/pkzip");
       fs::create_directory(d + "/pkzip");
     },
     K::kNone, ""},
    {"a link that led nowhere gets its target", {{"pkzip", 01}}, K::kNone,
     [](const std::string& d) { write_file(d + "/../elsewhere/pkzip", 0755); }, K::kHost, "pkzip"},
    {"another folder takes the folder's place", {{"pkzip", 0755}}, K::kHost,
     [](const std::string& d) {
       fs::rename(d, d + ".old");
       fs::create_directory(d);
       write_file(d + "/PKZIP.EXE", 0644);
     },
     K::kExe, "PKZIP.EXE"},
};

constexpr int kFillers = 1200;  // enough that the folder is probed, not read whole

class KeptLookups : public TempMachine {
 protected:
  std::string lay_out(const Change& c, const std::string& name, bool large) {
    const std::string dir = machine.host(name);
    fs::create_directories(dir);
    fs::create_directories(machine.host("elsewhere"));
    fs::remove(machine.host("elsewhere/pkzip"));
    for (const auto& [entry, mode] : c.entries) {
      const std::string path = dir + "/" + entry;
      if (mode == 0)
        fs::create_directory(path);
      else if (mode == 01)
        fs::create_symlink("../elsewhere/pkzip", path);
      else
        write_file(path, mode);
    }
    for (int i = 0; large && i < kFillers; ++i) {
      char filler[32];
      std::snprintf(filler, sizeof filler, "/FILLER%04d.DAT", i);
      write_file(dir + filler, 0644);
    }
    return dir;
  }
};

TEST_F(KeptLookups, EveryLookupAfterAChangeFindsWhatALookupAfreshFinds) {
  const struct {
    const char* how;
    bool probed;
    bool large;
  } ways[] = {{"read whole", false, false}, {"small, probed", true, false},
              {"large, probed", true, true}};
  int n = 0;
  for (const auto& way : ways) {
    for (const Change& c : kChanges) {
      SCOPED_TRACE(std::string(c.what) + ", " + way.how);
      const std::string dir = lay_out(c, "bin" + std::to_string(n++), way.large);
      const auto look = [&](const char* name, char* out) {
        return way.probed ? dos::probe_program_in(dir.c_str(), name, out, dos::kHostPathMax)
                          : dos::find_program_in(dir.c_str(), name, out, dos::kHostPathMax);
      };
      char out[dos::kHostPathMax];
      let_settle();
      // Twice before the change: the second answer is the kept one.
      ASSERT_EQ(look("pkzip", out), c.before);
      ASSERT_EQ(look("pkzip", out), c.before);
      c.change(dir);
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "right after the change" : "once it has settled");
        EXPECT_EQ(look("pkzip", out), c.after);
        if (c.after != K::kNone) {
          EXPECT_EQ(std::string(out), dir + "/" + c.found_after);
        }
        let_settle();
      }
    }
  }
}

// The same changes in a process that watches its PATH folders, as the
// interpreter that serves lines does: the answer right after a change is
// the fresh one, with no wait for the clock to move on.
TEST_F(KeptLookups, UnderWatchesALookupRightAfterAChangeFindsWhatALookupAfreshFinds) {
  ASSERT_TRUE(dos::start_folder_watches(0));
  int n = 0;
  for (bool large : {false, true}) {
    for (const Change& c : kChanges) {
      SCOPED_TRACE(std::string(c.what) + (large ? ", large" : ", small"));
      const std::string dir = lay_out(c, "bin" + std::to_string(n++), large);
      char out[dos::kHostPathMax];
      ASSERT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), c.before);
      ASSERT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), c.before);
      c.change(dir);
      EXPECT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), c.after);
      if (c.after != K::kNone) {
        EXPECT_EQ(std::string(out), dir + "/" + c.found_after);
      }
    }
  }
}

// The inodes that this process's change notices watch, from the kernel's
// account of its handles.
std::set<unsigned long> watched_inodes() {
  std::set<unsigned long> inodes;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(fd.path(), ec).string() != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    // A line a watch: "inotify wd:1 ino:3c51a sdev:fe00000 mask:...".
    for (std::string line; std::getline(info, line);) {
      const size_t at = line.find(" ino:");
      if (line.rfind("inotify ", 0) == 0 && at != std::string::npos)
        inodes.insert(std::stoul(line.substr(at + 5), nullptr, 16));
    }
  }
  return inodes;
}

unsigned long inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

void make_link(const std::string& link, const std::string& target) {
  fs::create_symlink(target, link + ".new");
  fs::rename(link + ".new", link);
}

// A PATH folder reached through other folders and links: after a change on
// the way, a lookup finds what a lookup afresh finds there. B/top/bin holds
// pkzip, B/other/bin PKZIP.EXE; B/link leads to top, and B/first to top
// through B/chain/second.
struct WayChange {
  const char* what;
  const char* folder;  // below B
  K before;
  std::function<void(const std::string& b)> change;
  K after;
};

const WayChange kWayChanges[] = {
    {"a folder on the way is put in another's place", "top/bin", K::kHost,
     [](const std::string& b) {
       fs::rename(b + "/top", b + "/top.old");
       fs::rename(b + "/other", b + "/top");
     },
     K::kExe},
    {"a link on the way is pointed elsewhere", "link/bin", K::kHost,
     [](const std::string& b) { make_link(b + "/link", "other"); }, K::kExe},
    {"a link of a chain, in a folder on neither path, is pointed elsewhere", "first/bin",
     K::kHost, [](const std::string& b) { make_link(b + "/chain/second", "../other"); }, K::kExe},
    {"a missing folder is made", "none/bin", K::kNone,
     [](const std::string& b) { fs::rename(b + "/other", b + "/none"); }, K::kExe},
    {"the folder is removed", "top/bin", K::kHost,
     [](const std::string& b) { fs::remove_all(b + "/top/bin"); }, K::kNone},
};

TEST_F(KeptLookups, UnderWatchesAChangeOnTheWayToAFolderIsSeen) {
  ASSERT_TRUE(dos::start_folder_watches(0));
  int n = 0;
  for (const WayChange& c : kWayChanges) {
    SCOPED_TRACE(c.what);
    const std::string b = machine.host("way" + std::to_string(n++));
    fs::create_directories(b + "/top/bin");
    fs::create_directories(b + "/other/bin");
    fs::create_directories(b + "/chain");
    fs::create_directories(b + "/empty");
    write_file(b + "/top/bin/pkzip", 0755);
    write_file(b + "/other/bin/PKZIP.EXE", 0644);
    fs::create_symlink("top", b + "/link");
    fs::create_symlink("chain/second", b + "/first");
    fs::create_symlink("../top", b + "/chain/second");
    // An empty folder first, whose answer is kept as well.
    const std::string path = b + "/empty:" + b + "/" + c.folder;
    char out[dos::kHostPathMax];
    ASSERT_EQ(dos::probe_program_on_path(path.c_str(), "pkzip", out, sizeof out), c.before);
    ASSERT_EQ(dos::probe_program_on_path(path.c_str(), "pkzip", out, sizeof out), c.before);
    if (c.before != K::kNone) {
      EXPECT_EQ(watched_inodes().count(inode_of(b + "/" + c.folder)), 1u)
          << "the folder's answer is not kept under a watch";
    }
    c.change(b);
    EXPECT_EQ(dos::probe_program_on_path(path.c_str(), "pkzip", out, sizeof out), c.after);
    if (c.after != K::kNone) {
      EXPECT_EQ(std::string(out), b + "/" + c.folder + "/PKZIP.EXE");
    }
  }
}

TEST_F(KeptLookups, UnderWatchesAFileSystemMountedOverAFolderIsSeen) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  ASSERT_TRUE(dos::start_folder_watches(0));
  const std::string dir = machine.host("bin");
  fs::create_directories(dir);
  write_file(dir + "/pkzip", 0755);
  char out[dos::kHostPathMax];
  ASSERT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), K::kHost);
  ASSERT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), K::kHost);
  if (::mount("none", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  const testing_support::Unmount unmount{dir};
  write_file(dir + "/PKZIP.COM", 0644);
  EXPECT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), K::kCom);
  ASSERT_EQ(::umount(dir.c_str()), 0);
  EXPECT_EQ(dos::probe_program_on_path(dir.c_str(), "pkzip", out, sizeof out), K::kHost);
}

}  // namespace
}  // namespace dos_test
