// The machine: DOSROOT, drives, and the shared current drive and directories
// that one program leaves for the next in $DOSROOT/CURDIR.DAT.
#include "dos/machine.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

// Checks that the drive and directories reported in memory agree with the state file. The fixture
// builds folders on C and D, then the tests call free functions that share one machine state.
// Changes made through those functions reach the file at once, while edits made directly to the
// file count only after machine_init or reload_machine_state. The closing tests give DOSROOT
// unusable values and expect a failed init or an exit.
class MachineTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    machine.mkdir("C/GT");
    machine.mkdir("C/GT/SUB");
    machine.mkdir("D/korvane");
  }
};

TEST_F(MachineTest, WithoutStateFileDriveIsCAndEveryDirectoryTheRoot) {
  EXPECT_FALSE(machine.exists("CURDIR.DAT"));
  EXPECT_EQ(dos::current_drive(), 'C');
  // Drives without a folder, such as E, report the root too, so asking for a directory does not
  // need a ready drive.
  for (char d = 'A'; d <= 'Z'; ++d) EXPECT_STREQ(dos::current_dir(d), "\\") << d;
  EXPECT_TRUE(dos::drive_ready('C'));
  EXPECT_TRUE(dos::drive_ready('d'));
  EXPECT_FALSE(dos::drive_ready('E'));
}

TEST_F(MachineTest, ChangesPersistForTheNextProgram) {
  ASSERT_EQ(dos::change_dir("C:\\gt\\sub"), dos::kOk);
  ASSERT_EQ(dos::change_dir("d:\\KORVANE"), dos::kOk);
  ASSERT_EQ(dos::set_current_drive('d'), dos::kOk);
  // Directories are stored in upper case, even where the host folder is "korvane".
  EXPECT_EQ(machine.read("CURDIR.DAT"), "drive D\ndir C \\GT\\SUB\ndir D \\KORVANE\n");
  // No temporary file is left beside it.
  EXPECT_EQ(machine.list(""), (std::vector<std::string>{"C", "CURDIR.DAT", "D"}));

  // Initialising again in the same process plays the next program, which has to take its state
  // from the file. Drive 0 below means the current one, by then D.
  ASSERT_TRUE(dos::machine_init());
  EXPECT_EQ(dos::current_drive(), 'D');
  EXPECT_STREQ(dos::current_dir('C'), "\\GT\\SUB");
  EXPECT_STREQ(dos::current_dir(0), "\\KORVANE");

  // Back to the root: the drive's line goes.
  ASSERT_EQ(dos::change_dir("C:\\"), dos::kOk);
  EXPECT_EQ(machine.read("CURDIR.DAT"), "drive D\ndir D \\KORVANE\n");
}

TEST_F(MachineTest, ReadsAHandWrittenStateFile) {
  machine.write("CURDIR.DAT",
                "# written by hand\r\n"
                "drive d  \r\n"
                "dir c \\GT\r\n"
                "dir 1 \\NOPE\r\n"
                "dir D KORVANE\r\n"  // not from the root: ignored
                "colour blue\r\n");
  // Carriage returns, trailing blanks and lower case are tolerated; the bad drive "1" and the
  // unknown keyword are skipped without failing init.
  ASSERT_TRUE(dos::machine_init());
  EXPECT_EQ(dos::current_drive(), 'D');
  EXPECT_STREQ(dos::current_dir('C'), "\\GT");
  EXPECT_STREQ(dos::current_dir('D'), "\\");
}

TEST_F(MachineTest, FreshInitForgetsTheOldStateWhenTheFileIsGone) {
  ASSERT_EQ(dos::change_dir("C:\\GT"), dos::kOk);
  ASSERT_EQ(dos::set_current_drive('D'), dos::kOk);
  // Memory still holds D and \GT here, so init has to reset both, not merely skip loading.
  ASSERT_EQ(::unlink(machine.host("CURDIR.DAT").c_str()), 0);
  ASSERT_TRUE(dos::machine_init());
  EXPECT_EQ(dos::current_drive(), 'C');
  EXPECT_STREQ(dos::current_dir('C'), "\\");
}

TEST_F(MachineTest, ReloadPicksUpAnotherProgramsChange) {
  machine.write("CURDIR.DAT", "drive C\ndir C \\GT\n");
  EXPECT_STREQ(dos::current_dir('C'), "\\");
  dos::reload_machine_state();
  EXPECT_STREQ(dos::current_dir('C'), "\\GT");
}

TEST_F(MachineTest, InitNeedsDosrootToNameAFolder) {
  machine.write("C/FILE", "x");
  const struct {
    std::optional<std::string> value;  // nullopt: unset
    bool ok;
  } cases[] = {
      {std::nullopt, false},           {"", false},
      {"/nonexistent/dosroot", false}, {machine.host("C/FILE"), false},
      {machine.root() + "//", true},  // trailing separators are dropped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    ScopedEnv env("DOSROOT", c.value ? c.value->c_str() : nullptr);
    EXPECT_EQ(dos::machine_init(), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(dos::machine_root()), machine.root());
    }
  }
}

TEST_F(MachineTest, RequireMachineStopsWithOneLineWhenDosrootIsUnset) {
  ScopedEnv env("DOSROOT", nullptr);
  // EXPECT_EXIT runs the call in a child process, so the test run survives the exit. The anchors
  // reject any extra stderr output around the line.
  EXPECT_EXIT(dos::require_machine("BAGHAUL"), ::testing::ExitedWithCode(1),
              "^BAGHAUL: DOSROOT is not set\n$");
}

TEST_F(MachineTest, RequireMachineStopsWhenDosrootIsNoFolder) {
  ScopedEnv env("DOSROOT", "/nonexistent/dosroot");
  EXPECT_EXIT(dos::require_machine("BAGHAUL"), ::testing::ExitedWithCode(1),
              "^BAGHAUL: DOSROOT does not name a folder\n$");
}

}  // namespace
}  // namespace dos_test
