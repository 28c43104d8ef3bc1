// dos::probe_program_in: which file a name finds in a host folder on PATH
// (.COM before .EXE before .BAT before a host program; each name as typed,
// in lower and in upper case), the same in a folder small enough to be read
// whole first as in one so large that it is only probed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dos/path.h"
#include "dos/program_lookup.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

struct Entry {
  const char* name;
  unsigned mode;  // 0 for a folder; 01 for a symbolic link to "target"
};

struct Lookup {
  const char* typed;
  dos::ProgramKind kind;
  const char* found;  // the file's name in the folder, "" when nothing is found
};

struct Case {
  const char* what;
  std::vector<Entry> entries;
  std::vector<Lookup> lookups;
};

using K = dos::ProgramKind;

const Case kCases[] = {
    {"a bare host program in lower case",
     {{"pkunzip", 0755}, {"command", 0755}},
     {{"pkunzip", K::kHost, "pkunzip"},
      {"PKUNZIP", K::kHost, "pkunzip"},
      {"PkUnzip", K::kHost, "pkunzip"},
      {"pkzip", K::kNone, ""}}},
    {"a host name in mixed case is found only as typed",
     {{"PkZip", 0755}},
     {{"pkzip", K::kNone, ""}, {"PKZIP", K::kNone, ""}, {"PkZip", K::kHost, "PkZip"}}},
    {"a batch file comes before the host program",
     {{"tool", 0755}, {"TOOL.BAT", 0644}},
     {{"tool", K::kBat, "TOOL.BAT"}, {"tool.bat", K::kBat, "TOOL.BAT"}}},
    {"a batch file in mixed case is not one of the spellings tried",
     {{"tool", 0755}, {"Tool.Bat", 0644}},
     {{"tool", K::kHost, "tool"}, {"Tool.Bat", K::kNone, ""}, {"TOOL.BAT", K::kNone, ""}}},
    {".COM before .EXE, the extension in either case",
     {{"one.EXE", 0644}, {"ONE.com", 0644}, {"two.exe", 0644}},
     {{"one", K::kCom, "ONE.com"},
      {"one.exe", K::kExe, "one.EXE"},
      {"TWO", K::kExe, "two.exe"}}},
    {"folders and files without a run bit are passed over",
     {{"six.exe", 0}, {"six", 0755}, {"five", 0644}, {"SEVEN.COM", 0}},
     {{"six", K::kHost, "six"}, {"five", K::kNone, ""}, {"seven", K::kNone, ""}}},
    {"a name with another extension is a host program of that name",
     {{"x.txt", 0755}},
     {{"x.txt", K::kHost, "x.txt"}, {"X.TXT", K::kHost, "x.txt"}, {"x", K::kNone, ""}}},
    {"a symbolic link to a program, beside a name outside ASCII",
     {{"target", 0755}, {"link", 01}, {"caf\xc3\xa9", 0755}},
     {{"link", K::kHost, "link"}, {"LINK", K::kHost, "link"}, {"cafe", K::kNone, ""}}},
};

// Enough entries that the folder's entries take more than the few kilobytes
// below which the lookup reads it whole.
constexpr int kFillers = 1200;

void lay_out(const testing_support::TestMachine& machine, const std::string& dir,
             const Case& c, bool large) {
  machine.mkdir(dir);
  for (const Entry& e : c.entries) {
    const std::string rel = dir + "/" + e.name;
    if (e.mode == 0)
      machine.mkdir(rel);
    else if (e.mode == 01)
      ASSERT_EQ(::symlink("target", machine.host(rel).c_str()), 0);
    else
      machine.write(rel, "#!/bin/sh\n", e.mode);
  }
  if (!large) return;
  for (int i = 0; i < kFillers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/FILLER%04d.DAT", i);
    machine.write(dir + name, "", 0644);
  }
}

class ProgramProbe : public TempMachine {};

TEST_F(ProgramProbe, SmallAndLargeFoldersFindTheSameFile) {
  for (const Case& c : kCases) {
    for (const bool large : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (large ? ", large folder" : ", small folder"));
      const std::string dir =
          "bin" + std::to_string(&c - kCases) + (large ? "-large" : "-small");
      lay_out(machine, dir, c, large);
      const std::string host_dir = machine.host(dir);
      struct stat st;
      ASSERT_EQ(::stat(host_dir.c_str(), &st), 0);
      if (large) {
        ASSERT_GT(st.st_size, 8192) << "the folder is not large enough to be probed";
      }
      for (const Lookup& l : c.lookups) {
        SCOPED_TRACE(l.typed);
        char out[dos::kHostPathMax];
        EXPECT_EQ(dos::probe_program_in(host_dir.c_str(), l.typed, out, sizeof out), l.kind);
        if (l.kind != K::kNone) {
          EXPECT_EQ(std::string(out), host_dir + "/" + l.found);
        }
      }
    }
  }
}

}  // namespace
}  // namespace dos_test
