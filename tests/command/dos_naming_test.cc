// Long names on the command line are cut to 8.3 where a file or folder is
// made or opened, as DOS cuts them. Each case is a few command lines and the
// C: drive they leave. Where DOSBox's shell does what DOS does, the same
// lines run in DOSBox (when it is installed) must leave the same drive, so
// the table stays what DOS does and not only what we do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TestMachine;

struct NamingCase {
  const char* what;
  std::vector<std::string> lines;
  // The C: drive afterwards, "NAME(size)" or "FOLDER/", sorted, blank-separated.
  const char* drive;
  // Why DOSBox is no witness for this case; nullptr when it is one.
  const char* dosbox_differs;
};

const char kOne[] = "hello\n";  // A:\ONE.TXT, 6 bytes

const NamingCase kCases[] = {
    {"copy makes a cut name", {"copy a:one.txt c:\\fromaroot.txt"}, "FROMAROO.TXT(6)", nullptr},
    {"md makes a cut folder", {"md c:\\longdirname"}, "LONGDIRN/", nullptr},
    {"redirection writes a cut name", {"echo hi>c:\\abcdefghij.k"}, "ABCDEFGH.K(4)", nullptr},
    {"a cut extension, folders on the way cut too",
     {"md c:\\longdirname", "md c:\\longdirname\\subfoldername",
      "echo x>c:\\longdirname\\subfoldername\\abcdefghij.klmn"},
     "LONGDIRN/ LONGDIRN/SUBFOLDE/ LONGDIRN/SUBFOLDE/ABCDEFGH.KLM(3)",
     nullptr},
    {"a longer name of an existing folder is that folder",
     {"md c:\\longdirname", "copy a:one.txt c:\\longdirnameb\\x.txt"},
     "LONGDIRN/ LONGDIRN/X.TXT(6)",
     nullptr},
    {"an existing file opened, copied and erased by long names",
     {"copy a:one.txt c:\\fromaroot.txt", "copy c:\\fromarootbeer.txt c:\\secondcopy.txt",
      "del c:\\secondcopyname.txt"},
     "FROMAROO.TXT(6)",
     nullptr},
    {"ren to a long name",
     {"copy a:one.txt c:\\one.txt", "ren c:\\one.txt twolongname.txt"},
     "TWOLONGN.TXT(6)",
     nullptr},
    {"rd by another long form of the same name",
     {"md c:\\abcdefghijk.lmnop", "rd c:\\abcdefghijk.lmn"},
     "",
     nullptr},
    {"cd into a long name, then a relative name",
     {"cd c:\\longdirname", "md c:\\longdirname", "cd c:\\longdirname", "echo x>herewego.text"},
     "LONGDIRN/ LONGDIRN/HEREWEGO.TEX(3)",
     nullptr},
    {"a closing point is no extension", {"echo hi>c:\\abcdefghij."}, "ABCDEFGH(4)", nullptr},
    {"more than one point is no name", {"md c:\\a.b.c", "echo x>c:\\abcdefgh.t.x"}, "", nullptr},
    // DOSBox lets characters into names that DOS refuses; we refuse them, in
    // the part cut off too.
    {"a character no name holds",
     {"echo x>c:\\abcdefghi+.txt", "md c:\\abc.de+f"},
     "",
     "DOSBox makes ABCDEFGH.TXT and ABC.DE+"},
    // DOSBox makes ".TXT"; a name needs a base.
    {"no base", {"echo x>c:\\.longext"}, "", "DOSBox makes a name without a base"},
};

// "NAME(size)" for files and "NAME/" for folders under `dir`, sorted.
std::string drive_listing(const std::string& dir) {
  std::vector<std::string> items;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = fs::relative(e.path(), dir).string();
    if (e.is_directory())
      items.push_back(rel + "/");
    else
      items.push_back(rel + "(" + std::to_string(e.file_size()) + ")");
  }
  std::sort(items.begin(), items.end());
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : " ") + i;
  return out;
}

TEST(LongNames, CutAsDosCutsThem) {
  for (const NamingCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TestMachine m("CA");
    m.write("A/ONE.TXT", kOne);
    for (const std::string& line : c.lines) {
      SCOPED_TRACE(line);
      m.run(testing_support::bin_dir() + "/command", {"/c", line});
    }
    EXPECT_EQ(drive_listing(m.host("C")), c.drive);
  }
}

// The same lines in DOSBox, started without a display: its autoexec mounts
// the drives, runs the lines and exits.
TEST(LongNames, DosBoxLeavesTheSameDrive) {
  if (!testing_support::have_dosbox())
    GTEST_SKIP() << "dosbox is not installed (make deps installs it)";
  for (const NamingCase& c : kCases) {
    if (c.dosbox_differs != nullptr) continue;
    SCOPED_TRACE(c.what);
    TestMachine m("CAH");
    m.write("A/ONE.TXT", kOne);
    std::vector<std::string> lines = {"c:"};
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    ASSERT_EQ(testing_support::run_dosbox(m, "CA", lines), 0) << "dosbox did not finish";
    EXPECT_EQ(drive_listing(m.host("C")), c.drive);
  }
}

}  // namespace
