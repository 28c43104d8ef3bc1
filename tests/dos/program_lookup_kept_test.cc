// A process that looks the same names up again and again keeps what it found
// in each folder: every later lookup must still give what a lookup afresh
// would, whatever changed in between, whether the change touched the
// folder's entries or only the file that was found.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace dos_test
