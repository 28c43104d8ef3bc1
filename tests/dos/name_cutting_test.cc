// Over-long name components are cut to 8.3 wherever a path is resolved, as
// DOS cuts them; what is no name even when cut is still refused, and a cut
// never moves a path to another folder or off its drive.
#include <cstring>
#include <string>

#include "dos/errors.h"
#include "dos/files.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/names.h"
#include "dos/path.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

using dos::Want;

TEST(CutName, TableOfComponents) {
  const struct {
    const char* name;
    const char* cut;  // nullptr: refused
  } cases[] = {
      {"SCHEDULE.BBS", "SCHEDULE.BBS"},  // already 8.3: only upper-cased
      {"readme", "README"},
      {"fromaroot.txt", "FROMAROO.TXT"},  // the base cut to 8
      {"longdirname", "LONGDIRN"},
      {"abcdefghij.k", "ABCDEFGH.K"},
      {"readme.text", "README.TEX"},  // the extension cut to 3
      {"abcdefghijklmnopqrstuvwxyz.abcdef", "ABCDEFGH.ABC"},
      {"abc.", "ABC"},  // a closing point: no extension
      {"abcdefghi.", "ABCDEFGH"},
      // Not names, however cut.
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"...", nullptr},
      {".txt", nullptr},  // no base
      {"..........", nullptr},
      {"a.b.c", nullptr},  // more than one point
      {"a..b", nullptr},
      {"abcdefgh.t.x", nullptr},
      {"abcdefghi...txt", nullptr},
      // A character no name may hold refuses the name even where the cut
      // would drop it.
      {"abcdefghi+.txt", nullptr},
      {"abcdefgh.tx*t", nullptr},
      {"abc.de+f", nullptr},
      {"abcdefghij k", nullptr},
      {"abcdefghi\\x", nullptr},
      {"abcdefghi/x", nullptr},
      {"abcdefghi:x", nullptr},
      {"abcdefghi\x01", nullptr},
      {"ab*cdefghij", nullptr},
      {"abcdefghi?", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char out[13] = "unchanged";
    bool ok = dos::cut_name(c.name, std::strlen(c.name), out);
    ASSERT_EQ(ok, c.cut != nullptr);
    if (ok) {
      EXPECT_STREQ(out, c.cut);
    }
  }
  // Only `len` bytes count.
  char out[13];
  ASSERT_TRUE(dos::cut_name("fromaroot.txt+junk", 13, out));
  EXPECT_STREQ(out, "FROMAROO.TXT");
}

class NameCuttingTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    machine.mkdir("C/LONGDIRN");
    machine.write("C/LONGDIRN/X.TXT", "x");
    machine.mkdir("C/Subfolde");  // mixed case on the host
    machine.write("C/FROMAROO.TXT", "from a root");
    machine.write("C/README.TXT", "x");
    machine.write("C/longfilename.txt", "invisible");  // not an 8.3 name on the host
    machine.mkdir("C/averylongfolder");                // nor this
    machine.write("C/averylongfolder/X.TXT", "x");
    machine.mkdir("D/KORVANE");
  }
};

struct CutCase {
  const char* dos_path;
  Want want;
  int rc;
  const char* canonical;  // checked when rc is kOk
  const char* host_rel;   // host path below the machine folder, when rc is kOk
  bool exists;
};

const CutCase kCutCases[] = {
    // A new name is made cut.
    {"C:\\fromaroot.new", Want::kParent, dos::kOk, "C:\\FROMAROO.NEW", "C/FROMAROO.NEW", false},
    {"c:\\abcdefghij.k", Want::kParent, dos::kOk, "C:\\ABCDEFGH.K", "C/ABCDEFGH.K", false},
    {"C:\\newfoldername", Want::kParent, dos::kOk, "C:\\NEWFOLDE", "C/NEWFOLDE", false},
    // An existing one is found by its long form, as a file and as a folder on the way.
    {"C:\\fromaroot.txt", Want::kExisting, dos::kOk, "C:\\FROMAROO.TXT", "C/FROMAROO.TXT", true},
    {"C:\\longdirname\\x.txt", Want::kExisting, dos::kOk, "C:\\LONGDIRN\\X.TXT", "C/LONGDIRN/X.TXT",
     true},
    {"C:\\longdirnameb\\x.txt", Want::kExisting, dos::kOk, "C:\\LONGDIRN\\X.TXT",
     "C/LONGDIRN/X.TXT", true},
    {"C:\\subfoldername\\new.textfile", Want::kParent, dos::kOk, "C:\\SUBFOLDE\\NEW.TEX",
     "C/Subfolde/NEW.TEX", false},
    // The cut is of the name, not a search: README.TEXT is README.TEX, not README.TXT.
    {"C:\\readme.text", Want::kParent, dos::kOk, "C:\\README.TEX", "C/README.TEX", false},
    {"C:\\abc.", Want::kParent, dos::kOk, "C:\\ABC", "C/ABC", false},
    {"C:\\longdirname.\\x.txt", Want::kExisting, dos::kOk, "C:\\LONGDIRN\\X.TXT",
     "C/LONGDIRN/X.TXT", true},
    // The cut form of a folder that is not there is missing like any other.
    {"C:\\longdirnotthere.ext\\x.txt", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false},
    // Host entries without 8.3 names stay invisible: the cut name is another
    // entry, never the long host one.
    {"C:\\longfilename.txt", Want::kExisting, dos::kFileNotFound, nullptr, nullptr, false},
    {"C:\\longfilename.txt", Want::kParent, dos::kOk, "C:\\LONGFILE.TXT", "C/LONGFILE.TXT", false},
    {"C:\\averylongfolder\\X.TXT", Want::kExisting, dos::kPathNotFound, nullptr, nullptr, false},
    // What is no name even cut is refused, last component or on the way.
    {"C:\\a.b.c", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false},
    {"C:\\a.b.c", Want::kExisting, dos::kFileNotFound, nullptr, nullptr, false},
    {"C:\\abcdefghi+.txt", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false},
    {"C:\\abcdefghi+.txt\\X.TXT", Want::kExisting, dos::kPathNotFound, nullptr, nullptr, false},
    {"C:\\.longname", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false},
    // Runs of points are no way up: only "." and ".." are, exactly.
    {"C:\\LONGDIRN\\...\\README.TXT", Want::kExisting, dos::kPathNotFound, nullptr, nullptr, false},
    {"C:\\LONGDIRN\\..........", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false},
    {"C:\\LONGDIRN\\longname..\\README.TXT", Want::kExisting, dos::kPathNotFound, nullptr, nullptr,
     false},
    // ".." after a cut name takes the cut name off again; it never climbs
    // above the root, so no cut leaves the drive.
    {"C:\\longdirname\\..\\README.TXT", Want::kExisting, dos::kOk, "C:\\README.TXT", "C/README.TXT",
     true},
    {"C:\\longdirname\\..\\..\\..\\D\\KORVANE", Want::kExisting, dos::kPathNotFound, nullptr,
     nullptr, false},
    {"C:\\longdirname\\..\\..\\..\\fromaroot.txt", Want::kExisting, dos::kOk, "C:\\FROMAROO.TXT",
     "C/FROMAROO.TXT", true},
};

TEST_F(NameCuttingTest, ResolvesLongComponentsCut) {
  for (const CutCase& c : kCutCases) {
    SCOPED_TRACE(std::string(c.dos_path) + (c.want == Want::kParent ? " (parent)" : ""));
    dos::ResolvedPath r;
    ASSERT_EQ(dos::resolve_path(c.dos_path, c.want, &r), c.rc);
    if (c.rc != dos::kOk) continue;
    EXPECT_STREQ(r.dos, c.canonical);
    if (c.host_rel != nullptr) {
      EXPECT_EQ(std::string(r.host), machine.host(c.host_rel));
    }
    EXPECT_EQ(r.exists, c.exists);
  }
}

TEST_F(NameCuttingTest, FileCallsMakeAndOpenCutNames) {
  dos::File f;
  ASSERT_EQ(dos::create_file("C:\\abcdefghij.klmn", &f), dos::kOk);
  ASSERT_EQ(dos::file_write(&f, "hi", 2), dos::kOk);
  ASSERT_EQ(dos::close_file(&f), dos::kOk);
  EXPECT_EQ(machine.read("C/ABCDEFGH.KLM"), "hi");

  ASSERT_EQ(dos::make_dir("C:\\longernewdir"), dos::kOk);
  EXPECT_TRUE(machine.exists("C/LONGERNE"));
  // The cut name is the folder's only name: making it again is refused.
  EXPECT_NE(dos::make_dir("C:\\LONGERNEXT"), dos::kOk);
  ASSERT_EQ(dos::change_dir("c:\\longernewdir"), dos::kOk);
  EXPECT_STREQ(dos::current_dir('C'), "\\LONGERNE");
  ASSERT_EQ(dos::change_dir("\\"), dos::kOk);

  ASSERT_EQ(dos::rename_file("C:\\abcdefghijk.klm", "C:\\longdirname\\renamedfile.txt"), dos::kOk);
  EXPECT_EQ(machine.read("C/LONGDIRN/RENAMEDF.TXT"), "hi");
  ASSERT_EQ(dos::open_read("c:\\longdirname\\renamedfile.txtx", &f), dos::kOk);
  ASSERT_EQ(dos::close_file(&f), dos::kOk);
  EXPECT_EQ(dos::erase_file("C:\\longdirname\\renamedfilename.txt"), dos::kOk);
  EXPECT_FALSE(machine.exists("C/LONGDIRN/RENAMEDF.TXT"));
  EXPECT_EQ(dos::remove_dir("C:\\longernewdirectory"), dos::kOk);
  EXPECT_FALSE(machine.exists("C/LONGERNE"));
  // The long host entry is untouched by any of it.
  EXPECT_EQ(machine.read("C/longfilename.txt"), "invisible");
  EXPECT_EQ(dos::open_read("C:\\a.b.c", &f), dos::kFileNotFound);
  EXPECT_EQ(dos::create_file("C:\\abcdefghi+.txt", &f), dos::kPathNotFound);
}

TEST_F(NameCuttingTest, SearchesCutTheirPattern) {
  const struct {
    const char* pattern;
    const char* first;  // nullptr: nothing found
  } cases[] = {
      {"C:\\fromaroot.txt", "FROMAROO.TXT"},
      {"C:\\fromarootbeer.txt", "FROMAROO.TXT"},
      {"C:\\fromaroot.text", nullptr},  // FROMAROO.TEX
      {"C:\\longdirname\\*.*", "X.TXT"},
      {"C:\\fromarootbeer*.t*", "FROMAROO.TXT"},
      {"C:\\longfilename.txt", nullptr},  // the long host name is still invisible
      {"C:\\a.b.c", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    dos::Search s;
    dos::DirEntry e;
    int rc = dos::find_first(c.pattern, 0, &s, &e);
    if (c.first == nullptr) {
      EXPECT_NE(rc, dos::kOk);
      continue;
    }
    ASSERT_EQ(rc, dos::kOk);
    EXPECT_STREQ(e.name, c.first);
  }
}

}  // namespace
}  // namespace dos_test
