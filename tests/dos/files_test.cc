// Files and folders by DOS path, and the DOS rules the layer enforces itself
// (they must hold for root too, which is who runs these tests).
#include "dos/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>

#include "dos/errors.h"
#include "dos/find.h"
#include "dos/machine.h"
#include "dos/packed_time.h"
#include "dos/textfile.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

// Lays out: C:\RO.TXT (read-only), C:\F.TXT (host name f.txt), C:\DIR\FILE.TXT,
// C:\EMPTY, drive D:, and drive W: whose folder lacks write permission (a
// write-protected disk) holding W:\FILE.TXT and W:\SUB.
class FilesTest : public TempMachine {
 protected:
  // Builds the layout that the rule table and the tests below rely on. It runs before each test,
  // so a case may erase, rename or empty files without affecting the next one. The base class goes
  // first because the rest works on its machine.
  void SetUp() override {
    TempMachine::SetUp();
    machine.write("C/RO.TXT", "read-only");
    // 0444 leaves no write bit set, which is what the layer reports as the DOS read-only
    // attribute.
    machine.chmod("C/RO.TXT", 0444);
    machine.write("C/f.txt", "file");
    machine.mkdir("C/DIR");
    machine.write("C/DIR/FILE.TXT", "inner");
    machine.mkdir("C/EMPTY");
    machine.mkdir("W");
    machine.write("W/FILE.TXT", "protected");
    machine.mkdir("W/SUB");
    // This has to come after W is filled: once the folder is 0555, a user other than root could no
    // longer create FILE.TXT or SUB in it.
    machine.chmod("W", 0555);
  }
};

// Runs an operation that opens a file, closing it again when it opened.
int opened(int rc, dos::File* f) {
  // The open has already run as an argument of this call, so rc is its result. The close runs
  // whatever rc is, which means a File left by a refused open must also close with kOk. EXPECT is
  // used because ASSERT cannot stand in a function that returns a value.
  EXPECT_EQ(dos::close_file(f), dos::kOk);
  return rc;
}
// The same for text files: the result of the open is handed on, and text_close must give kOk even
// after a refused open.
int text_opened(int rc, dos::TextFile* t) {
  EXPECT_EQ(dos::text_close(t), dos::kOk);
  return rc;
}

// One row of the table: an operation, the DOS error it must return, and what the host folder must
// look like afterwards. The host paths are spelled in exact case, unlike the DOS paths.
struct RuleCase {
  const char* label;
  // A plain function pointer, so the lambdas in the table cannot capture anything. They reach the
  // machine through DOS paths alone.
  int (*op)();
  int rc;
  const char* must_exist;      // host path below the machine folder, or nullptr
  // Looked at only when must_exist is set. An empty string demands an empty file, while nullptr
  // leaves the content unchecked, as for folders.
  const char* content;         // its expected content, or nullptr
  // Often another spelling of must_exist: MakeDirUpperCase wants C/DIR/NEWDIR there and
  // C/DIR/newdir absent, which needs a host file system that tells case apart.
  const char* must_not_exist;  // host path, or nullptr
};

// Refused operations mostly name the file they aimed at together with its old content, so that a
// change made before the error came back is caught too. Labels become test names and must be
// unique.
const RuleCase kRuleCases[] = {
    // A read-only file can be read and renamed, not changed or erased.
    {"EraseReadOnly", [] { return dos::erase_file("C:\\RO.TXT"); }, dos::kAccessDenied, "C/RO.TXT",
     "read-only", nullptr},
    {"CreateOverReadOnly",
     [] {
       // The lower-case path must still find RO.TXT and its attribute. The content check shows
       // that the file was not emptied before the refusal.
       dos::File f;
       return opened(dos::create_file("C:\\ro.txt", &f), &f);
     },
     dos::kAccessDenied, "C/RO.TXT", "read-only", nullptr},
    {"UpdateReadOnly",
     [] {
       dos::File f;
       return opened(dos::open_update("C:\\RO.TXT", &f), &f);
     },
     dos::kAccessDenied, "C/RO.TXT", "read-only", nullptr},
    {"AppendToReadOnly",
     [] {
       dos::TextFile t;
       return text_opened(dos::text_append("C:\\RO.TXT", &t), &t);
     },
     dos::kAccessDenied, "C/RO.TXT", "read-only", nullptr},
    {"ReplaceOntoReadOnly", [] { return dos::replace_file("C:\\F.TXT", "C:\\RO.TXT"); },
     dos::kAccessDenied, "C/RO.TXT", "read-only", nullptr},
    {"ReadReadOnly",
     [] {
       dos::File f;
       return opened(dos::open_read("C:\\RO.TXT", &f), &f);
     },
     dos::kOk, "C/RO.TXT", "read-only", nullptr},
    {"RenameReadOnly", [] { return dos::rename_file("C:\\RO.TXT", "C:\\RO2.TXT"); }, dos::kOk,
     "C/RO2.TXT", "read-only", "C/RO.TXT"},
    {"EraseAfterClearingReadOnly",
     [] {
       // An error from clearing the attribute is returned as it is, so the case fails with that
       // code instead of a misleading one from the erase.
       int rc = dos::set_read_only("C:\\RO.TXT", false);
       return rc != dos::kOk ? rc : dos::erase_file("C:\\RO.TXT");
     },
     dos::kOk, nullptr, nullptr, "C/RO.TXT"},
    {"EraseAfterSettingReadOnly",
     [] {
       // On the host, removing a file depends on the folder's permission and not on the file's
       // own, so the refusal has to come from the layer's check of the attribute.
       int rc = dos::set_read_only("C:\\F.TXT", true);
       return rc != dos::kOk ? rc : dos::erase_file("C:\\F.TXT");
     },
     dos::kAccessDenied, "C/f.txt", "file", nullptr},

    // A write-protected drive takes reads and no change at all.
    {"ProtectedCreate",
     [] {
       // Root may write into a 0555 folder, so the host would let this through. The layer has to
       // look at the drive folder's mode itself.
       dos::File f;
       return opened(dos::create_file("W:\\NEW.TXT", &f), &f);
     },
     dos::kWriteProtected, nullptr, nullptr, "W/NEW.TXT"},
    {"ProtectedCreateNew",
     [] {
       dos::File f;
       return opened(dos::create_new_file("W:\\NEW.TXT", &f), &f);
     },
     dos::kWriteProtected, nullptr, nullptr, "W/NEW.TXT"},
    {"ProtectedCreateOver",
     [] {
       // The folder's mode only guards its list of names; the host could still open an existing
       // file in it for writing. The content check shows that it was not emptied.
       dos::File f;
       return opened(dos::create_file("W:\\FILE.TXT", &f), &f);
     },
     dos::kWriteProtected, "W/FILE.TXT", "protected", nullptr},
    {"ProtectedUpdate",
     [] {
       dos::File f;
       return opened(dos::open_update("W:\\FILE.TXT", &f), &f);
     },
     dos::kWriteProtected, "W/FILE.TXT", "protected", nullptr},
    {"ProtectedTextCreate",
     [] {
       dos::TextFile t;
       return text_opened(dos::text_create("W:\\NEW.TXT", &t), &t);
     },
     dos::kWriteProtected, nullptr, nullptr, "W/NEW.TXT"},
    {"ProtectedTextAppendNew",
     [] {
       // The file does not exist, yet the answer is write-protected, since appending would have to
       // create it.
       dos::TextFile t;
       return text_opened(dos::text_append("W:\\NEW.TXT", &t), &t);
     },
     dos::kWriteProtected, nullptr, nullptr, "W/NEW.TXT"},
    {"ProtectedErase", [] { return dos::erase_file("W:\\FILE.TXT"); }, dos::kWriteProtected,
     "W/FILE.TXT", "protected", nullptr},
    {"ProtectedRename", [] { return dos::rename_file("W:\\FILE.TXT", "W:\\OTHER.TXT"); },
     dos::kWriteProtected, "W/FILE.TXT", "protected", "W/OTHER.TXT"},
    {"ProtectedReplace", [] { return dos::replace_file("W:\\FILE.TXT", "W:\\OTHER.TXT"); },
     dos::kWriteProtected, "W/FILE.TXT", "protected", "W/OTHER.TXT"},
    {"ProtectedMakeDir", [] { return dos::make_dir("W:\\NEWDIR"); }, dos::kWriteProtected, nullptr,
     nullptr, "W/NEWDIR"},
    {"ProtectedRemoveDir", [] { return dos::remove_dir("W:\\SUB"); }, dos::kWriteProtected, "W/SUB",
     nullptr, nullptr},
    {"ProtectedSetTime", [] { return dos::set_file_time("W:\\FILE.TXT", 0x1CCF73CB); },
     dos::kWriteProtected, "W/FILE.TXT", "protected", nullptr},
    {"ProtectedSetReadOnly", [] { return dos::set_read_only("W:\\FILE.TXT", true); },
     dos::kWriteProtected, "W/FILE.TXT", "protected", nullptr},
    {"ProtectedRead",
     [] {
       dos::File f;
       return opened(dos::open_read("W:\\FILE.TXT", &f), &f);
     },
     dos::kOk, "W/FILE.TXT", "protected", nullptr},

    // Folders.
    {"RemoveNonEmptyDir", [] { return dos::remove_dir("C:\\DIR"); }, dos::kAccessDenied,
     "C/DIR/FILE.TXT", "inner", nullptr},
    {"RemoveEmptyDir", [] { return dos::remove_dir("c:\\empty\\"); }, dos::kOk, nullptr, nullptr,
     "C/EMPTY"},
    {"RemoveRoot", [] { return dos::remove_dir("C:\\"); }, dos::kAccessDenied, nullptr, nullptr,
     nullptr},
    {"RemoveFileAsDir", [] { return dos::remove_dir("C:\\F.TXT"); }, dos::kPathNotFound, "C/f.txt",
     "file", nullptr},
    {"RemoveMissingDir", [] { return dos::remove_dir("C:\\NOPE"); }, dos::kPathNotFound, nullptr,
     nullptr, nullptr},
    {"RemoveCurrentDir",
     [] {
       // The folder has to be made current first. Without this step the same removal succeeds, as
       // RemoveEmptyDir shows.
       int rc = dos::change_dir("C:\\EMPTY");
       return rc != dos::kOk ? rc : dos::remove_dir("C:\\EMPTY");
     },
     dos::kCurrentDirectory, "C/EMPTY", nullptr, nullptr},
    {"MakeExistingDir", [] { return dos::make_dir("C:\\DIR"); }, dos::kAccessDenied,
     "C/DIR/FILE.TXT", "inner", nullptr},
    {"MakeDirOverFile", [] { return dos::make_dir("C:\\F.TXT"); }, dos::kAccessDenied, "C/f.txt",
     "file", nullptr},
    {"MakeDirUpperCase", [] { return dos::make_dir("c:\\dir\\newdir"); }, dos::kOk, "C/DIR/NEWDIR",
     nullptr, "C/DIR/newdir"},
    {"MakeDirInMissingDir", [] { return dos::make_dir("C:\\NOPE\\X"); }, dos::kPathNotFound,
     nullptr, nullptr, "C/NOPE"},
    {"OpenDirAsFile",
     [] {
       // The host can open a folder for reading without an error, so the layer has to notice the
       // folder and refuse it.
       dos::File f;
       return opened(dos::open_read("C:\\DIR", &f), &f);
     },
     dos::kAccessDenied, nullptr, nullptr, nullptr},
    {"OpenRootAsFile",
     [] {
       dos::File f;
       return opened(dos::open_read("C:\\", &f), &f);
     },
     dos::kAccessDenied, nullptr, nullptr, nullptr},
    {"UpdateDirAsFile",
     [] {
       dos::File f;
       return opened(dos::open_update("C:\\DIR", &f), &f);
     },
     dos::kAccessDenied, nullptr, nullptr, nullptr},
    {"CreateOverDir",
     [] {
       dos::File f;
       return opened(dos::create_file("C:\\DIR", &f), &f);
     },
     dos::kAccessDenied, "C/DIR/FILE.TXT", "inner", nullptr},
    {"EraseDirAsFile", [] { return dos::erase_file("C:\\EMPTY"); }, dos::kAccessDenied, "C/EMPTY",
     nullptr, nullptr},

    // Renaming.
    {"RenameOntoExisting", [] { return dos::rename_file("C:\\F.TXT", "C:\\DIR\\FILE.TXT"); },
     dos::kAccessDenied, "C/DIR/FILE.TXT", "inner", nullptr},
    {"RenameOntoExistingOtherCase", [] { return dos::rename_file("C:\\F.TXT", "C:\\ro.txt"); },
     dos::kAccessDenied, "C/RO.TXT", "read-only", nullptr},
    {"RenameOntoDir", [] { return dos::rename_file("C:\\F.TXT", "C:\\EMPTY"); }, dos::kAccessDenied,
     "C/f.txt", "file", nullptr},
    {"RenameAcrossDrives", [] { return dos::rename_file("C:\\F.TXT", "D:\\F.TXT"); },
     dos::kNotSameDevice, "C/f.txt", "file", "D/F.TXT"},
    {"ReplaceAcrossDrives", [] { return dos::replace_file("C:\\F.TXT", "D:\\F.TXT"); },
     dos::kNotSameDevice, "C/f.txt", "file", "D/F.TXT"},
    {"RenameToDriveNotReady", [] { return dos::rename_file("C:\\F.TXT", "E:\\F.TXT"); },
     dos::kDriveNotReady, "C/f.txt", "file", nullptr},
    {"RenameMissing", [] { return dos::rename_file("C:\\MISSING", "C:\\OTHER"); },
     dos::kFileNotFound, nullptr, nullptr, "C/OTHER"},
    {"RenameIntoMissingDir", [] { return dos::rename_file("C:\\F.TXT", "C:\\NOPE\\F.TXT"); },
     dos::kPathNotFound, "C/f.txt", "file", nullptr},
    {"RenameIntoOtherDir", [] { return dos::rename_file("c:\\f.txt", "c:\\dir\\moved.txt"); },
     dos::kOk, "C/DIR/MOVED.TXT", "file", "C/f.txt"},
    {"ReplaceExisting", [] { return dos::replace_file("C:\\F.TXT", "C:\\DIR\\file.txt"); },
     dos::kOk, "C/DIR/FILE.TXT", "file", "C/f.txt"},
    {"ReplaceMissingTarget", [] { return dos::replace_file("C:\\F.TXT", "C:\\NEW.TXT"); }, dos::kOk,
     "C/NEW.TXT", "file", "C/f.txt"},

    // Creating and opening.
    {"CreateEmptiesAndKeepsHostName",
     [] {
       // The file is emptied in place and stays f.txt. An F.TXT on the host would mean that a
       // second file had been made for the same DOS name.
       dos::File f;
       return opened(dos::create_file("C:\\F.TXT", &f), &f);
     },
     dos::kOk, "C/f.txt", "", "C/F.TXT"},
    {"CreateNewGetsUpperCaseName",
     [] {
       // With no file to match, the host name is the DOS name in upper case, whatever case the
       // caller typed.
       dos::File f;
       return opened(dos::create_file("c:\\dir\\new.txt", &f), &f);
     },
     dos::kOk, "C/DIR/NEW.TXT", "", "C/DIR/new.txt"},
    {"CreateNewOverExisting",
     [] {
       // The error here is kFileExists, where create_file on the same path succeeds and empties
       // the file.
       dos::File f;
       return opened(dos::create_new_file("C:\\F.TXT", &f), &f);
     },
     dos::kFileExists, "C/f.txt", "file", nullptr},
    {"CreateInvalidName",
     [] {
       // A name DOS does not allow gives path not found, and nothing of that name may appear on
       // the host.
       dos::File f;
       return opened(dos::create_file("C:\\a b", &f), &f);
     },
     dos::kPathNotFound, nullptr, nullptr, "C/a b"},
    {"CreateInMissingDir",
     [] {
       dos::File f;
       return opened(dos::create_file("C:\\NOPE\\X.TXT", &f), &f);
     },
     dos::kPathNotFound, nullptr, nullptr, "C/NOPE"},
    {"OpenMissingFile",
     [] {
       // Only the last part is missing here, which gives file not found. The next case lacks the
       // folder and gives path not found.
       dos::File f;
       return opened(dos::open_read("C:\\MISSING.TXT", &f), &f);
     },
     dos::kFileNotFound, nullptr, nullptr, nullptr},
    {"OpenInMissingDir",
     [] {
       dos::File f;
       return opened(dos::open_read("C:\\NOPE\\X.TXT", &f), &f);
     },
     dos::kPathNotFound, nullptr, nullptr, nullptr},
    {"OpenOnDriveNotReady",
     [] {
       // No folder is laid out for E:, and that is reported ahead of anything about the file.
       dos::File f;
       return opened(dos::open_read("E:\\X.TXT", &f), &f);
     },
     dos::kDriveNotReady, nullptr, nullptr, nullptr},
    {"EraseMissing", [] { return dos::erase_file("C:\\MISSING.TXT"); }, dos::kFileNotFound, nullptr,
     nullptr, nullptr},
    {"EraseCaseInsensitive", [] { return dos::erase_file("c:\\F.txt"); }, dos::kOk, nullptr,
     nullptr, "C/f.txt"},
};

// Test names and failure messages show the case's label.
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.label;
}

// Joins the layout of FilesTest with a row of the table as parameter, so that SetUp runs anew for
// each row.
class FileRulesTest : public FilesTest, public ::testing::WithParamInterface<RuleCase> {};

// Runs the row's operation, then compares the host folder with what the row expects.
TEST_P(FileRulesTest, GivesTheDosOutcome) {
  const RuleCase& c = GetParam();
  // EXPECT and not ASSERT: after a wrong error code the checks below still run and show what
  // happened to the files.
  EXPECT_EQ(c.op(), c.rc);
  if (c.must_exist != nullptr) {
    EXPECT_TRUE(machine.exists(c.must_exist)) << c.must_exist;
    // Nested because there is nothing to read without a path; a folder's row leaves content null.
    if (c.content != nullptr) {
      EXPECT_EQ(machine.read(c.must_exist), c.content) << c.must_exist;
    }
  }
  if (c.must_not_exist != nullptr) {
    EXPECT_FALSE(machine.exists(c.must_not_exist)) << c.must_not_exist;
  }
}

// The label ends the full test name, as in Table/FileRulesTest.GivesTheDosOutcome/EraseReadOnly,
// so one row can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Table, FileRulesTest, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and no
                           // name twice, so a new label must keep to that.
                           return std::string(info.param.label);
                         });

// A file opened with LastLink::kRefuse must be the file itself: a link in
// the last component, to a file or to nothing, is refused with access
// denied, and neither the link's target nor a file where it points is
// touched. Followed, as every other open does, the link reaches its target.
TEST_F(FilesTest, ALastLinkIsRefusedOnlyWhenAskedTo) {
  // A relative target is resolved from the folder the link lies in, so this one leads to
  // C/DIR/FILE.TXT.
  ASSERT_EQ(::symlink("DIR/FILE.TXT", machine.host("C/LINK.TXT").c_str()), 0);
  // MADE.TXT does not exist. A create that followed this link would make it, which the loop below
  // checks for.
  ASSERT_EQ(::symlink("MADE.TXT", machine.host("C/DANGLE.TXT").c_str()), 0);
  EXPECT_FALSE(dos::is_plain_file_or_nothing("C:\\LINK.TXT"));
  EXPECT_FALSE(dos::is_plain_file_or_nothing("C:\\DANGLE.TXT"));
  EXPECT_FALSE(dos::is_plain_file_or_nothing("C:\\DIR"));
  EXPECT_TRUE(dos::is_plain_file_or_nothing("C:\\DIR\\FILE.TXT"));
  // A missing folder counts as nothing there, just like a missing file. Finding the reason is left
  // to the open itself.
  EXPECT_TRUE(dos::is_plain_file_or_nothing("C:\\NOSUCH\\FILE.TXT"));
  EXPECT_TRUE(dos::is_plain_file_or_nothing("C:\\MISSING.TXT"));
  for (const char* path : {"C:\\LINK.TXT", "C:\\DANGLE.TXT"}) {
    SCOPED_TRACE(path);
    dos::TextFile t;
    // A create that followed LINK.TXT would empty DIR\FILE.TXT, hence the check that it still
    // holds "inner".
    EXPECT_EQ(dos::text_create(path, &t, dos::LastLink::kRefuse), dos::kAccessDenied);
    // For DANGLE.TXT too the error is access denied and not file not found: the link itself is
    // refused, wherever it leads.
    EXPECT_EQ(dos::text_open_read(path, &t, dos::LastLink::kRefuse), dos::kAccessDenied);
    EXPECT_EQ(machine.read("C/DIR/FILE.TXT"), "inner");
    EXPECT_FALSE(machine.exists("C/MADE.TXT"));
  }
  dos::TextFile t;
  // Without the third argument the link is followed, so the same path that was refused above now
  // opens.
  ASSERT_EQ(dos::text_open_read("C:\\LINK.TXT", &t), dos::kOk);
  EXPECT_EQ(dos::text_close(&t), dos::kOk);
  // A plain file opened so is opened as ever.
  ASSERT_EQ(dos::text_create("C:\\OWN.DAT", &t, dos::LastLink::kRefuse), dos::kOk);
  EXPECT_EQ(dos::text_close(&t), dos::kOk);
  ASSERT_EQ(dos::text_open_read("C:\\OWN.DAT", &t, dos::LastLink::kRefuse), dos::kOk);
  EXPECT_EQ(dos::text_close(&t), dos::kOk);
}

// Follows one file through create, read and update, with the position and the end of the file as
// the edge cases.
TEST_F(FilesTest, ReadWriteSeekAndSize) {
  dos::File f;
  ASSERT_EQ(dos::create_file("C:\\DATA.BIN", &f), dos::kOk);
  ASSERT_EQ(dos::file_write(&f, "hello world", 11), dos::kOk);
  ASSERT_EQ(dos::close_file(&f), dos::kOk);
  EXPECT_EQ(dos::close_file(&f), dos::kOk);  // closing again does nothing
  EXPECT_EQ(machine.read("C/DATA.BIN"), "hello world");

  // The same File is used again after its close, and the lower-case path finds DATA.BIN.
  ASSERT_EQ(dos::open_read("c:\\data.bin", &f), dos::kOk);
  uint64_t size = 0;
  ASSERT_EQ(dos::file_size(&f, &size), dos::kOk);
  EXPECT_EQ(size, 11u);
  char buf[32] = {};
  size_t got = 0;
  // file_read goes from the current position and reports through got how much it read, which may
  // be less than was asked for.
  ASSERT_EQ(dos::file_read(&f, buf, 5, &got), dos::kOk);
  EXPECT_EQ(std::string(buf, got), "hello");
  // Offset 6 plus 5 bytes ends exactly at the size of 11, the last stretch that can still be read
  // whole.
  ASSERT_EQ(dos::file_read_at(&f, 6, buf, 5), dos::kOk);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(dos::file_read_at(&f, 8, buf, 5), dos::kReadFault);  // only 3 bytes left there
  ASSERT_EQ(dos::file_seek(&f, 11), dos::kOk);
  ASSERT_EQ(dos::file_read(&f, buf, sizeof buf, &got), dos::kOk);
  // Reading at the end is no error for file_read: it gives kOk and 0 bytes. file_read_at has no
  // count to report a short read with, so it gives a read fault.
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(dos::file_write(&f, "x", 1), dos::kInvalidHandle);  // opened for reading
  ASSERT_EQ(dos::close_file(&f), dos::kOk);

  // Update writes in place, at the start, without emptying the file.
  ASSERT_EQ(dos::open_update("C:\\DATA.BIN", &f), dos::kOk);
  // One byte at position 0 turns "hello" into "Jello"; the other ten must stay.
  ASSERT_EQ(dos::file_write(&f, "J", 1), dos::kOk);
  ASSERT_EQ(dos::close_file(&f), dos::kOk);
  EXPECT_EQ(machine.read("C/DATA.BIN"), "Jello world");
}

TEST_F(FilesTest, SetFileTimeRoundTripsThroughTheDirectory) {
  // The first value is 1994-06-15 14:30:22, as packed in the search tests. The last has its top
  // bit set and so is negative as an int32_t; it too must come back bit for bit.
  for (int32_t packed : {0x1CCF73CB, 0x00210000, static_cast<int32_t>(0x80210000u)}) {
    SCOPED_TRACE(packed);
    ASSERT_EQ(dos::set_file_time("C:\\F.TXT", packed), dos::kOk);
    dos::DirEntry e;
    ASSERT_EQ(dos::stat_entry("C:\\F.TXT", &e), dos::kOk);
    EXPECT_EQ(e.packed_time, packed);
  }
}

// Checks both directions: the attribute set through the layer shows in the host mode and in the
// directory entry, and clearing it makes the file writable again.
TEST_F(FilesTest, ReadOnlyAttributeFollowsOwnerWritePermission) {
  dos::DirEntry e;
  ASSERT_EQ(dos::set_read_only("C:\\F.TXT", true), dos::kOk);
  struct stat st;
  ASSERT_EQ(::stat(machine.host("C/f.txt").c_str(), &st), 0);
  // All three write bits must be gone, not just the owner's: 0444 passes, 0464 would not.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  ASSERT_EQ(dos::stat_entry("C:\\F.TXT", &e), dos::kOk);
  // Masked because attr holds other bits as well, such as the archive bit of a plain file.
  EXPECT_EQ(e.attr & dos::kAttrReadOnly, dos::kAttrReadOnly);

  ASSERT_EQ(dos::set_read_only("C:\\F.TXT", false), dos::kOk);
  ASSERT_EQ(dos::stat_entry("C:\\F.TXT", &e), dos::kOk);
  EXPECT_EQ(e.attr & dos::kAttrReadOnly, 0);
  dos::File f;
  // The entry alone would not prove it: opening for update shows that the rule enforced on opens
  // follows the cleared attribute.
  ASSERT_EQ(dos::open_update("C:\\F.TXT", &f), dos::kOk);
  EXPECT_EQ(dos::close_file(&f), dos::kOk);
}

TEST_F(FilesTest, CreateNewFileMakesTheFileOnce) {
  dos::File f;
  ASSERT_EQ(dos::create_new_file("C:\\ONCE.TXT", &f), dos::kOk);
  // Gives the file content, so that the last check can tell a refused second call from one that
  // emptied the file.
  ASSERT_EQ(dos::file_write(&f, "1", 1), dos::kOk);
  EXPECT_EQ(dos::close_file(&f), dos::kOk);
  // Spelled in lower case to show that the existence check goes by DOS name. A case-sensitive look
  // at the host would find no once.txt and make a second file.
  EXPECT_EQ(dos::create_new_file("c:\\once.txt", &f), dos::kFileExists);
  EXPECT_EQ(machine.read("C/ONCE.TXT"), "1");
}

}  // namespace
}  // namespace dos_test
