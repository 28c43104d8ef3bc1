// install and update on machines that are not as they expect, with the real
// command interpreter: for every case the exit status, the console's last
// line, and every file of the drives before and after the run. Nothing the
// user had may be lost or changed, and nothing may run that the run did not
// copy: a stranger program lies where a wrong step would start it, and it
// leaves UPDT.MRK where it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/install/expected_texts.h"
#include "tests/install/installer_machine.h"
#include "tests/reliability/small_drive.h"

namespace install_test {
namespace {

// Every entry of the drives: folders end in "/" and hold "".
using Files = std::map<std::string, std::string>;

// A file's bytes, or for a program (too long to be shown) its length and a
// hash of its bytes.
std::string shown(const std::string& bytes) {
  // Both sides of a comparison go through here, snapshot() for the files found and expect_run()
  // for the files expected. Up to 80 bytes a mismatch prints the text itself; from 81 on, length
  // and hash stand for it.
  if (bytes.size() <= 80) return bytes;
  // std::hash needs to agree with itself only within one execution, so these strings must not be
  // written into the tests as constants.
  return "<" + std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string>{}(bytes)) + ">";
}

// The two settings have the same length and differ in the owner, so a file that was replaced by
// the other one shows up by its content in the comparison.
const char kDiskSettings[] = "[korvane]\r\nowner=disk\r\n";
const char kUserSettings[] = "[korvane]\r\nowner=user\r\n";

// One machine serves a whole table of cases. Each turn empties the drives, lays out its case,
// takes a snapshot, runs the program and takes another, so a case must not rely on anything an
// earlier one left.
class FailedRuns : public InstallerMachine {
 protected:
  void SetUp() override {
    InstallerMachine::SetUp();
    cards_ = testing_support::read_file(programs::kInstallCards);
    stranger_ = testing_support::read_file(programs::kInstallUpdt);
  }

  // Also reached when the test body ended early, so a drive that a case set to 0555 does not stay
  // that way; entries cannot be removed from a folder without write permission.
  void TearDown() override { writable_drives(); }

  // Changes the mode of the drive folders alone. Read-only files inside can stay as they are,
  // because removing a file depends on the permission of its folder. Drives that a case removed
  // are skipped.
  void writable_drives() const {
    for (const char* drive : {"A", "C", "D"})
      if (machine.exists(drive)) machine.chmod(drive, 0755);
  }

  // Empty drives A:, C: and D:, C: current with its root, as a machine starts.
  void fresh_drives() const {
    // Has to come before the wipe: remove_all throws when it may not delete the entries of a
    // write-protected drive.
    writable_drives();
    for (const char* drive : {"A", "C", "D"}) {
      std::filesystem::remove_all(machine.host(drive));
      machine.mkdir(drive);
    }
    // The current drive and folders are kept in this file beside the drives, where the wipe above
    // does not reach. Left in place, the folder that one Update case sets would still be current
    // in the next case.
    std::filesystem::remove(machine.host("CURDIR.DAT"));
  }

  // Keys are paths such as "C/KORVANE/DBFS/". A removed drive adds no entries, just like an empty
  // one, and neither file modes nor CURDIR.DAT are recorded.
  Files snapshot() const {
    Files files;
    for (const char* drive : {"A", "C", "D"}) {
      if (!machine.exists(drive)) continue;
      for (const std::string& name : machine.tree(drive)) {
        std::string path = std::string(drive) + "/" + name;
        // An empty file and a folder both map to ""; the slash at the end of the key is what tells
        // them apart.
        files[path] = name.back() == '/' ? "" : shown(machine.read(path));
      }
    }
    return files;
  }

  // Asks the real interpreter for its clear-screen bytes, so the expected console text does not
  // depend on a sequence written down here.
  std::string cls() const { return run(programs::kCommand, {"/c", "cls"}, {}).out; }

  std::string cards_;     // the stand-in packed program
  std::string stranger_;  // a program of someone else's: it leaves UPDT.MRK
};

struct Case {
  const char* name;
  // Called after fresh_drives(), not while the table is built, so the cases of a table do not
  // disturb each other. The bytes in `added`, by contrast, are copied when the table is built.
  std::function<void()> lay_out;  // the machine before the run
  std::vector<std::string> args;
  // In these tables install ends with 6 when the product was not installed and with 7 when it was
  // but the batch file could not be made; update ends with 3.
  int status;
  std::string last_line;  // the failure line, "\n" for the line break
  // Raw bytes, since expect_run() applies shown(). An empty map means the drives must end exactly
  // as they were laid out.
  Files added;            // what the run leaves besides what was there
};

// Compares the whole file map rather than single files, so a lost, changed or unexpected file
// fails the case, UPDT.MRK included.
void expect_run(const Case& c, const RunResult& result, const std::string& tail,
                const Files& before, const Files& after) {
  EXPECT_EQ(result.status, c.status);
  // Guards the subtraction below: with 10 bytes of output and a tail of 12 the unsigned difference
  // would wrap and substr would throw. A failure here leaves this function only, and the caller
  // goes on to its next case.
  ASSERT_GE(result.out.size(), tail.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
  Files expected = before;
  for (const auto& [path, bytes] : c.added) expected[path] = shown(bytes);
  EXPECT_EQ(after, expected);
}

TEST_F(FailedRuns, Install) {
  const std::map<std::string, std::string> disk = {{"korvane.ini", kDiskSettings},
                                                   {"CARDS.EXE", cards_}};
  // The state after a complete unpacking. CARDS.EXE and the root's KORVANE.INI are absent on
  // purpose: by this point the run must have removed both from the root.
  const Files product = {{"C/KORVANE/", ""},         {"C/KORVANE/KORVANE.EXE", "korvane product"},
                         {"C/KORVANE/DBFS/", ""},    {"C/KORVANE/UPDATE/", ""},
                         {"C/KORVANE/REPORTS/", ""}, {"C/KORVANE/KORVANE.INI", kDiskSettings}};
  const std::string batch_not_made =
      "Korvane Software was installed in \\KORVANE on drive c:, but KORVANE.BAT could not be "
      "made in the root of drive C:\n";
  const Case cases[] = {
      {"packed program that unpacks nothing, the user's settings in the root",
       [&] {
         // `added` is empty, so the copied CARDS.EXE must be gone from C: afterwards, while the
         // user's settings must still lie in the root although the run failed.
         machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"CARDS.EXE", "junk"}});
         machine.write("C/KORVANE.INI", kUserSettings);
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: the folder \\KORVANE is missing on drive c:\n",
       {}},
      {"no drive D:, a program called cards in C:'s current folder",
       [&] {
         machine.replace_files("A", disk);
         // C: is the current drive. If the run went on to the command "cards" after the failed
         // copy, the interpreter would find this program there, and its UPDT.MRK would appear in
         // the second snapshot.
         machine.write("C/CARDS.EXE", stranger_);
         machine.write("C/KORVANE.INI", kUserSettings);
         std::filesystem::remove_all(machine.host("D"));
       },
       {"a:", "d:"},
       6,
       "Korvane Software was not installed: a:korvane.ini could not be copied to d:\\\n",
       {}},
      {"write-protected destination",
       [&] {
         machine.replace_files("A", disk);
         // Comes last in the layout, because nothing new can be created in the drive's root after
         // it. Reading still works, which the snapshots need.
         machine.chmod("C", 0555);
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: a:korvane.ini could not be copied to c:\\\n",
       {}},
      {"write-protected destination that holds the settings",
       [&] {
         machine.replace_files("A", disk);
         // With settings already in the root the run does not copy the disk's, so the first step
         // to fail is the copy of cards.exe, not that of korvane.ini.
         machine.write("C/KORVANE.INI", kUserSettings);
         machine.chmod("C", 0555);
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: a:cards.exe could not be copied to c:\\\n",
       {}},
      {"no settings file on the first disk",
       [&] {
         machine.replace_files("A", {{"CARDS.EXE", cards_}});
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: a:korvane.ini could not be copied to c:\\\n",
       {}},
      {"a part that cannot be copied over a read-only one of another disk set",
       [&] {
         machine.replace_files("A", {{"korvane.ini", kDiskSettings},
                                     {"KORVANE.001", cards_.substr(0, 10)},
                                     {"KORVANE.002", cards_.substr(10, 10)},
                                     {"KORVANE.003", cards_.substr(20)}});
         // The drive is writable and only this file is not, so part 001 arrives and the run stops
         // at 002. Part 003 must not appear, and "another set" must keep its content.
         machine.write("C/KORVANE.002", "another set", 0444);
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: a:korvane.002 could not be copied to c:\\\n",
       {{"C/KORVANE.INI", kDiskSettings}, {"C/KORVANE.001", cards_.substr(0, 10)}}},
      {"parts that cannot be joined: a folder named cards.exe in the root",
       [&] {
         machine.replace_files("A", {{"korvane.ini", kDiskSettings},
                                     {"KORVANE.001", cards_.substr(0, 10)},
                                     {"KORVANE.002", cards_.substr(10, 10)},
                                     {"KORVANE.003", cards_.substr(20)}});
         // A file cannot be created where a folder has its name, so the join fails after all three
         // parts were copied. The parts must still be there: they may be deleted only after a join
         // that worked.
         machine.mkdir("C/CARDS.EXE");
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: the parts could not be joined into c:\\cards.exe\n",
       {{"C/KORVANE.INI", kDiskSettings},
        {"C/KORVANE.001", cards_.substr(0, 10)},
        {"C/KORVANE.002", cards_.substr(10, 10)},
        {"C/KORVANE.003", cards_.substr(20)}}},
      {"another program named cards beside the packed program",
       [&] {
         machine.replace_files("A", disk);
         // For a bare "cards" the interpreter takes .COM before .EXE, so this stranger would start
         // instead of the packed program. The run has to notice it after copying CARDS.EXE, which
         // therefore stays.
         machine.write("C/CARDS.COM", stranger_);
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: another program named cards lies beside "
       "c:\\cards.exe\n",
       {{"C/KORVANE.INI", kDiskSettings}, {"C/CARDS.EXE", cards_}}},
      {"a file where a working folder belongs",
       [&] {
         machine.replace_files("A", disk);
         // Unpacking succeeds and the packed program is removed before the folders are made. The
         // settings are still in the root because they move into the product folder after that
         // step.
         machine.write("C/KORVANE/DBFS", "the user's data");
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: the folder \\KORVANE\\DBFS could not be made on drive "
       "c:\n",
       {{"C/KORVANE.INI", kDiskSettings}, {"C/KORVANE/KORVANE.EXE", "korvane product"}}},
      {"the user's settings that cannot be copied over a read-only one in the product folder",
       [&] {
         machine.replace_files("A", disk);
         machine.write("C/KORVANE.INI", kUserSettings);
         machine.write("C/KORVANE/KORVANE.INI", "[korvane]\r\nowner=old\r\n", 0444);
       },
       {"a:", "c:"},
       6,
       "Korvane Software was not installed: \\KORVANE.INI could not be copied into \\KORVANE on "
       "drive c:\n",
       {{"C/KORVANE/KORVANE.EXE", "korvane product"},
        {"C/KORVANE/DBFS/", ""},
        {"C/KORVANE/UPDATE/", ""},
        {"C/KORVANE/REPORTS/", ""}}},
      {"a folder named KORVANE.BAT",
       [&] {
         machine.replace_files("A", disk);
         machine.mkdir("C/KORVANE.BAT");
       },
       {"a:", "c:"},
       7,
       batch_not_made,
       product},
      {"a read-only KORVANE.BAT of another installation",
       [&] {
         machine.replace_files("A", disk);
         // Made for d: while the run installs to c:, so overwriting it would change its bytes and
         // show in the comparison.
         machine.write("C/KORVANE.BAT", batch_file("d:"), 0444);
       },
       {"a:", "c:"},
       7,
       batch_not_made,
       product},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_drives();
    c.lay_out();
    // Taken after the layout and before the run, so everything the case put down counts as
    // something the user had.
    const Files before = snapshot();
    RunResult result = run(programs::kInstall, c.args, {{"COMSPEC", programs::kCommand}}, "k");
    writable_drives();
    // The clear-screen bytes are part of the tail, so the failure line must follow directly on a
    // cleared screen, with nothing printed between or after.
    expect_run(c, result, cls() + crlf(c.last_line), before, snapshot());
    EXPECT_EQ(result.out.find("To use this program"), std::string::npos) << result.out;
  }
}

// A destination drive that fills on the way: the run stops at the copy that
// did not fit, says which, and leaves nothing half-written (what it had
// copied before stays, as after any other stop). The drive is a small file
// system of its own, mounted over D: for each case.
TEST_F(FailedRuns, InstallOnADestinationThatFills) {
  const std::map<std::string, std::string> disk = {{"korvane.ini", kDiskSettings},
                                                   {"CARDS.EXE", cards_}};
  struct Room {
    const char* name;
    // 64 KiB holds the settings of a few bytes; the second case relies on the packed program being
    // larger than that.
    uint64_t free;  // bytes left free on D: before the run
    std::string last_line;
    Files added;
  };
  const Room rooms[] = {
      {"a full drive", 0,
       "Korvane Software was not installed: a:korvane.ini could not be copied to d:\\\n", {}},
      {"room for the settings, not for the packed program", 64 * 1024,
       "Korvane Software was not installed: a:cards.exe could not be copied to d:\\\n",
       {{"D/KORVANE.INI", kDiskSettings}}},
  };
  for (const Room& room : rooms) {
    SCOPED_TRACE(room.name);
    fresh_drives();
    machine.replace_files("A", disk);
    // Created after fresh_drives(), which deletes and remakes the folder it is mounted on. It
    // lives for one turn of the loop, so it is gone before the next wipe.
    reliability::SmallDrive drive(machine.host("D"), 4u << 20);
    // Skipping returns from the whole test, so the remaining rooms are not tried either.
    if (!drive.ok()) GTEST_SKIP() << drive.why();
    // Done before the snapshot, so whatever takes up the space on D: counts as already there.
    drive.leave_free(room.free);
    const Files before = snapshot();
    RunResult result = run(programs::kInstall, {"a:", "d:"}, {{"COMSPEC", programs::kCommand}}, "k");
    // Wraps the room as a Case to reuse expect_run(). The layout was done above and is not called
    // again, hence the null function.
    const Case c{room.name, nullptr, {"a:", "d:"}, 6, room.last_line, room.added};
    expect_run(c, result, cls() + crlf(room.last_line), before, snapshot());
    EXPECT_EQ(result.out.find("To use this program"), std::string::npos) << result.out;
  }
}

TEST_F(FailedRuns, Update) {
  // The same program file as stranger_, so a stranger and the disk's update program have equal
  // bytes unless a case changes one of them.
  const std::string updt = testing_support::read_file(programs::kInstallUpdt);
  // A product as install leaves it, on drive C:.
  auto lay_out_product = [&] {
    machine.mkdir("C/KORVANE/UPDATE");
    machine.write("C/KORVANE/KORVANE.EXE", "korvane product");
  };
  const std::string not_installed = "\n\n\nKorvane Software Update Disk was not installed: ";
  const Case cases[] = {
      {"no update disk",
       [&] { lay_out_product(); },
       {"a:", "c:"},
       3,
       not_installed + "a:updt.exe could not be copied to c:\\korvane\\update\n",
       {}},
      {"no drive A:",
       [&] {
         lay_out_product();
         std::filesystem::remove_all(machine.host("A"));
       },
       {"a:", "c:"},
       3,
       not_installed + "a:updt.exe could not be copied to c:\\korvane\\update\n",
       {}},
      {"no product folder, a program called updt in the current folder",
       [&] {
         machine.replace_files("A", {{"UPDT.EXE", updt}});
         machine.write("C/UPDT.EXE", stranger_);
       },
       {"a:", "c:"},
       3,
       not_installed + "the folder c:\\korvane is missing\n",
       {}},
      {"destination D: not ready, an old update program in C:'s update folder",
       [&] {
         lay_out_product();
         machine.replace_files("A", {{"UPDT.EXE", updt}});
         machine.write("C/KORVANE/UPDATE/UPDT.EXE", stranger_);
         // Makes the old program's folder current on C:. If the run carried on after failing to
         // reach D:, the command "updt" would start that old program.
         machine.write("CURDIR.DAT", "drive C\ndir C \\KORVANE\\UPDATE\n");
         std::filesystem::remove_all(machine.host("D"));
       },
       {"a:", "D:"},
       3,
       not_installed + "the folder D:\\korvane is missing\n",
       {}},
      {"a read-only update program of an older disk in the update folder",
       [&] {
         lay_out_product();
         // The added text makes the disk's program differ from the one in the folder; with equal
         // bytes the old file could pass for a finished copy. Mode 0555 leaves the old one
         // runnable but not writable.
         machine.replace_files("A", {{"UPDT.EXE", updt + "newer"}});
         machine.write("C/KORVANE/UPDATE/UPDT.EXE", stranger_, 0555);
       },
       {"a:", "c:"},
       3,
       not_installed + "a:updt.exe could not be copied to c:\\korvane\\update\n",
       {}},
      {"another program named updt in the update folder",
       [&] {
         lay_out_product();
         machine.replace_files("A", {{"UPDT.EXE", updt}});
         // As with CARDS.COM in the install table, .COM would win over the UPDT.EXE just copied.
         // The copy stays and neither program may run.
         machine.write("C/KORVANE/UPDATE/UPDT.COM", stranger_);
       },
       {"a:", "c:"},
       3,
       not_installed + "another program named updt lies beside c:\\korvane\\update\\updt.exe\n",
       {{"C/KORVANE/UPDATE/UPDT.EXE", updt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_drives();
    c.lay_out();
    const Files before = snapshot();
    RunResult result = run(programs::kUpdate, c.args, {{"COMSPEC", programs::kCommand}});
    // Update's message is preceded by blank lines instead of a cleared screen, so no clear-screen
    // bytes go into the tail; the run is given no key either.
    expect_run(c, result, crlf(c.last_line), before, snapshot());
    EXPECT_EQ(result.out.find("have been copied"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace install_test
