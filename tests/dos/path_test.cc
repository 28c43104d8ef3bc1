// Resolving DOS paths to host paths on a throw-away machine.
#include "dos/path.h"

#include <unistd.h>

#include <string>

#include "dos/errors.h"
#include "dos/machine.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

using dos::Want;

class PathTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    // Host names in mixed case, as files copied from elsewhere carry them.
    machine.mkdir("C/Gt");
    machine.write("C/Gt/schedule.bbs", "x");
    machine.mkdir("C/Gt/SUB");
    machine.write("C/README.TXT", "x");
    machine.write("C/longfilename.txt", "x");  // not an 8.3 name
    machine.write("C/a b", "x");               // a blank inside
    machine.mkdir("C/toolongname");            // a folder without a valid name
    machine.write("C/toolongname/X.TXT", "x");
    machine.mkdir("D/KORVANE");
  }
};

struct ResolveCase {
  const char* dos_path;
  Want want;
  int rc;
  const char* canonical;  // checked when rc is kOk
  const char* host_rel;   // host path below the machine folder, when rc is kOk
  bool exists;
  bool is_dir;
};

const ResolveCase kResolveCases[] = {
    {"C:\\GT\\SCHEDULE.BBS", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS", "C/Gt/schedule.bbs",
     true, false},
    // Letter case does not count, in the drive letter either.
    {"c:\\gt\\Schedule.Bbs", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS", "C/Gt/schedule.bbs",
     true, false},
    // Trailing blanks of every component are ignored.
    {"C:\\GT  \\SCHEDULE.BBS  ", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS",
     "C/Gt/schedule.bbs", true, false},
    // Empty components are skipped; "/" separates as "\" does.
    {"C:\\GT\\\\SCHEDULE.BBS", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS",
     "C/Gt/schedule.bbs", true, false},
    {"C:/GT/SCHEDULE.BBS", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS", "C/Gt/schedule.bbs",
     true, false},
    {"C:\\GT\\.\\SUB\\..\\SCHEDULE.BBS", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS",
     "C/Gt/schedule.bbs", true, false},
    // ".." never climbs above the drive's root (nor out of the machine).
    {"C:\\..\\GT\\SCHEDULE.BBS", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS",
     "C/Gt/schedule.bbs", true, false},
    {"C:\\GT\\..\\..\\..\\README.TXT", Want::kExisting, dos::kOk, "C:\\README.TXT", "C/README.TXT",
     true, false},
    {"C:\\..\\..\\D\\KORVANE", Want::kExisting, dos::kPathNotFound, nullptr, nullptr, false, false},
    {"C:\\..", Want::kExisting, dos::kOk, "C:\\", "C", true, true},
    // Roots and folders.
    {"C:\\", Want::kExisting, dos::kOk, "C:\\", "C", true, true},
    {"D:\\KORVANE\\", Want::kExisting, dos::kOk, "D:\\KORVANE", "D/KORVANE", true, true},
    // Relative to the current directory (the root here) of the current drive (C:).
    {"GT\\SCHEDULE.BBS", Want::kExisting, dos::kOk, "C:\\GT\\SCHEDULE.BBS", "C/Gt/schedule.bbs",
     true, false},
    {"D:KORVANE", Want::kExisting, dos::kOk, "D:\\KORVANE", "D/KORVANE", true, true},
    // Host names that are not 8.3 names are invisible.
    {"C:\\longfilename.txt", Want::kExisting, dos::kFileNotFound, nullptr, nullptr, false, false},
    {"C:\\LONGFILE.TXT", Want::kExisting, dos::kFileNotFound, nullptr, nullptr, false, false},
    {"C:\\a b", Want::kExisting, dos::kFileNotFound, nullptr, nullptr, false, false},
    {"C:\\a b", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false, false},
    {"C:\\toolongname\\X.TXT", Want::kExisting, dos::kPathNotFound, nullptr, nullptr, false, false},
    // A missing last component: not found, or a new name in upper case.
    {"C:\\GT\\MISSING.TXT", Want::kExisting, dos::kFileNotFound, nullptr, nullptr, false, false},
    {"C:\\gt\\new.txt", Want::kParent, dos::kOk, "C:\\GT\\NEW.TXT", "C/Gt/NEW.TXT", false, false},
    {"C:\\gt\\schedule.bbs", Want::kParent, dos::kOk, "C:\\GT\\SCHEDULE.BBS", "C/Gt/schedule.bbs",
     true, false},
    // A missing or non-folder component on the way.
    {"C:\\NOPE\\X.TXT", Want::kExisting, dos::kPathNotFound, nullptr, nullptr, false, false},
    {"C:\\NOPE\\X.TXT", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false, false},
    {"C:\\README.TXT\\X", Want::kParent, dos::kPathNotFound, nullptr, nullptr, false, false},
    // Drives: a letter without a folder is not ready; a non-letter is no drive.
    {"E:\\X.TXT", Want::kExisting, dos::kDriveNotReady, nullptr, nullptr, false, false},
    {"e:", Want::kParent, dos::kDriveNotReady, nullptr, nullptr, false, false},
    {"1:\\X.TXT", Want::kExisting, dos::kInvalidDrive, nullptr, nullptr, false, false},
};

TEST_F(PathTest, ResolvesTableOfPaths) {
  for (const ResolveCase& c : kResolveCases) {
    SCOPED_TRACE(std::string(c.dos_path) + (c.want == Want::kParent ? " (parent)" : ""));
    dos::ResolvedPath r;
    ASSERT_EQ(dos::resolve_path(c.dos_path, c.want, &r), c.rc);
    if (c.rc != dos::kOk) continue;
    EXPECT_STREQ(r.dos, c.canonical);
    EXPECT_EQ(std::string(r.host), machine.host(c.host_rel));
    EXPECT_EQ(r.drive, c.canonical[0]);
    EXPECT_EQ(r.exists, c.exists);
    EXPECT_EQ(r.is_dir, c.is_dir);
    EXPECT_EQ(r.is_root, std::string(c.canonical).size() == 3);
  }
}

TEST_F(PathTest, PathsFollowTheCurrentDirectoryOfEachDrive) {
  ASSERT_EQ(dos::change_dir("c:\\gt"), dos::kOk);
  ASSERT_EQ(dos::change_dir("D:KORVANE"), dos::kOk);
  EXPECT_EQ(dos::current_drive(), 'C');  // chdir on D: leaves the drive alone
  EXPECT_STREQ(dos::current_dir('C'), "\\GT");
  EXPECT_STREQ(dos::current_dir('d'), "\\KORVANE");
  EXPECT_STREQ(dos::current_dir(0), "\\GT");

  const struct {
    const char* dos_path;
    const char* canonical;
  } cases[] = {
      {"SCHEDULE.BBS", "C:\\GT\\SCHEDULE.BBS"},
      {"C:schedule.bbs", "C:\\GT\\SCHEDULE.BBS"},
      {"SUB\\..\\SCHEDULE.BBS", "C:\\GT\\SCHEDULE.BBS"},
      {"..\\README.TXT", "C:\\README.TXT"},
      {"..\\..\\README.TXT", "C:\\README.TXT"},
      {".", "C:\\GT"},
      {"", "C:\\GT"},
      {"\\README.TXT", "C:\\README.TXT"},
      {"D:NEW.TXT", "D:\\KORVANE\\NEW.TXT"},
      {"D:..", "D:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos_path);
    dos::ResolvedPath r;
    ASSERT_EQ(dos::resolve_path(c.dos_path, Want::kParent, &r), dos::kOk);
    EXPECT_STREQ(r.dos, c.canonical);
  }

  ASSERT_EQ(dos::set_current_drive('d'), dos::kOk);
  dos::ResolvedPath r;
  ASSERT_EQ(dos::resolve_path("NEW.TXT", Want::kParent, &r), dos::kOk);
  EXPECT_STREQ(r.dos, "D:\\KORVANE\\NEW.TXT");
  EXPECT_EQ(std::string(r.host), machine.host("D/KORVANE/NEW.TXT"));
}

TEST_F(PathTest, ChangeDirAcceptsOnlyExistingFolders) {
  const struct {
    const char* dos_path;
    int rc;
  } cases[] = {
      {"C:\\GT\\SCHEDULE.BBS", dos::kPathNotFound},  // a file
      {"C:\\NOPE", dos::kPathNotFound},
      {"C:\\longfilename.txt", dos::kPathNotFound},
      {"E:\\", dos::kDriveNotReady},
      {"C:\\GT\\SUB", dos::kOk},
      {"..\\..", dos::kOk},  // back to the root, not above it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos_path);
    EXPECT_EQ(dos::change_dir(c.dos_path), c.rc);
  }
  EXPECT_STREQ(dos::current_dir('C'), "\\");
  EXPECT_EQ(dos::set_current_drive('E'), dos::kInvalidDrive);
  EXPECT_EQ(dos::set_current_drive('1'), dos::kInvalidDrive);
  EXPECT_EQ(dos::current_drive(), 'C');
}

TEST_F(PathTest, DriveMayBeASymlink) {
  testing_support::TestMachine outside("");  // a folder outside the machine
  const std::string elsewhere = outside.root();
  ASSERT_EQ(::symlink(elsewhere.c_str(), machine.host("A").c_str()), 0);
  ASSERT_EQ(::mkdir((elsewhere + "/Mail").c_str(), 0755), 0);

  EXPECT_TRUE(dos::drive_ready('a'));
  dos::ResolvedPath r;
  EXPECT_EQ(dos::resolve_path("A:\\MAIL", Want::kExisting, &r), dos::kOk);
  EXPECT_TRUE(r.is_dir);
  EXPECT_EQ(dos::set_current_drive('A'), dos::kOk);

  ::rmdir((elsewhere + "/Mail").c_str());
  ::rmdir(elsewhere.c_str());
  // A dangling link is a drive that is not ready.
  EXPECT_FALSE(dos::drive_ready('A'));
  EXPECT_EQ(dos::resolve_path("A:\\", Want::kExisting, &r), dos::kDriveNotReady);
}

TEST_F(PathTest, FindHostEntryIgnoresCaseAndInvisibleNames) {
  char out[13];
  ASSERT_TRUE(dos::find_host_entry(machine.host("C").c_str(), "gt  ", out, sizeof out));
  EXPECT_STREQ(out, "Gt");
  EXPECT_FALSE(
      dos::find_host_entry(machine.host("C").c_str(), "longfilename.txt", out, sizeof out));
  EXPECT_FALSE(dos::find_host_entry(machine.host("C").c_str(), "a b", out, sizeof out));
  EXPECT_FALSE(dos::find_host_entry(machine.host("C").c_str(), "MISSING", out, sizeof out));
}

TEST(SplitPath, SplitsOffTheLastComponent) {
  const struct {
    const char* path;
    const char* dir;
    const char* name;
  } cases[] = {
      {"C:\\A\\B.TXT", "C:\\A\\", "B.TXT"}, {"B.TXT", "", "B.TXT"},
      {"C:B.TXT", "C:", "B.TXT"},           {"C:\\", "C:\\", ""},
      {"A/B/*.*", "A/B/", "*.*"},           {"\\X", "\\", "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    char dir[64], name[64];
    dos::split_path(c.path, dir, sizeof dir, name, sizeof name);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(name, c.name);
  }
}

}  // namespace
}  // namespace dos_test
