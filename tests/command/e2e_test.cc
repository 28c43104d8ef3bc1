// build/bin/command run on a throw-away machine: the built-ins, drive and
// folder changes that hold across runs, programs, batch files, redirection
// and DOS's messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "tests/command/run_command.h"

namespace command_test {
namespace {

namespace fs = std::filesystem;

// Output is compared whole, so each message carries the CR LF that ends it on screen. Several
// cases join these constants in the order in which the lines are printed.
const std::string kNotFound = "File not found\r\n";
const std::string kBadCommand = "Bad command or file name\r\n";
const std::string kInvalidDrive = "Invalid drive specification\r\n";
// The count stands in a field nine columns wide: eight blanks and one digit here. Copies refused
// for a bad drive, folder or parameter end without this line, so those cases must not add it.
const std::string kNoneCopied = "        0 file(s) copied\r\n";
const std::string kOneCopied = "        1 file(s) copied\r\n";

// Gives the probe program as bytes, so a test can write it under whatever name and mode it needs.
// What then runs shows by its output which file was chosen and what it was given.
std::string probe_bytes() {
  return testing_support::read_file(programs::kCommandProbe);
}

// What the probe prints when started in that host folder with those arguments.
std::string probe_output(const std::string& cwd, const std::vector<std::string>& args) {
  // canonical() resolves symbolic links and throws when the folder does not exist. Call this after
  // the folder has been made, as the batch test does for NEWDIR. The probe's lines end in a bare
  // LF, unlike those of the built-ins.
  std::string out = "cwd=" + fs::canonical(cwd).string() + "\n";
  for (const auto& a : args) out += "[" + a + "]\n";
  return out;
}

// Makes the same bytes for the same seed on each run, so a failure can be repeated.
std::string some_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps, which the generator relies on. Bits 16 to 23 are taken because
    // the lowest bits of such a sequence repeat after a short period. With seed 1 the state
    // becomes 1103527590, which shifted gives 16838, and its low byte is 198.
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// One command line with the whole output and the exit status it must give. The output is a
// std::string so that cases can be put together from the message constants and probe_output().
struct LineCase {
  const char* line;
  std::string out;
  int status;
};

// Runs the cases in order on the same machine, so the files, current folder and drive left by one
// line are what the next one meets. Reordering a table can change its results. The checks are
// EXPECT, so the lines after a failed one still run.
void expect_lines(const CommandMachine& m, std::initializer_list<LineCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult r = run_line(m, c.line);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
  }
}

// The screen is cleared with two terminal sequences: ESC [2J wipes it and ESC [H puts the cursor
// at the top left. For echo, the blanks before the text go and those inside it stay, and a point
// right after the word is dropped. A bare echo asks for the state, so with its output sent to nul:
// nothing is left to see.
TEST(Builtins, ClsAndEcho) {
  CommandMachine m;
  expect_lines(m, {
                      {"cls", "\x1b[2J\x1b[H", 0},
                      {"CLS >nul:", "", 0},
                      {"echo hello", "hello\r\n", 0},
                      {"echo   two  blanks kept inside", "two  blanks kept inside\r\n", 0},
                      {"echo.", "\r\n", 0},
                      {"echo.text", "text\r\n", 0},
                      {"echo", "ECHO is on\r\n", 0},
                      {"ECHO off", "", 0},
                      {"echo >nul:", "", 0},
                      {"rem nothing at all", "", 0},
                  });
}

TEST(Copy, InstallersCopiesIntoFolderOntoPathAndIntoCurrentFolder) {
  // The lines build on each other: the first puts KORVANE.INI in the root, cd moves to \KORVANE,
  // and the copy without a target then brings the file from the root into that folder. "d:" alone
  // means the current folder of D:.
  CommandMachine m;
  // The host name is in small letters here, while the copies are read back as KORVANE.INI: names
  // are found whatever their case and made in capitals.
  m.write("A/korvane.ini", "[korvane]\r\n");
  m.write("A/UPDT.EXE", "update program");
  m.mkdir("C/KORVANE/UPDATE");
  expect_lines(m, {
                      {"copy a:korvane.ini c:\\ >nul:", "", 0},
                      {"copy A:updt.exe c:\\korvane\\update\\updt.exe >nul:", "", 0},
                      {"cd \\KORVANE >nul:", "", 0},
                      {"copy \\KORVANE.INI >nul:", "", 0},
                      {"copy a:korvane.ini d:", kOneCopied, 0},
                  });
  EXPECT_EQ(m.read("C/KORVANE.INI"), "[korvane]\r\n");
  EXPECT_EQ(m.read("C/KORVANE/UPDATE/UPDT.EXE"), "update program");
  EXPECT_EQ(m.read("C/KORVANE/KORVANE.INI"), "[korvane]\r\n");
  EXPECT_EQ(m.read("D/KORVANE.INI"), "[korvane]\r\n");
}

TEST(Copy, KeepsTheSourcesDateAndTime) {
  CommandMachine m;
  m.write("A/F.TXT", "x");
  // The fields are access time, then modification time; the second is the one checked. A DOS time
  // stamp counts in steps of two seconds, so an odd second could not be held exactly.
  struct utimbuf t {
    946728000, 946728000
  };  // 2000-01-01 12:00:00 UTC, an even second
  ASSERT_EQ(::utime(m.host("A/F.TXT").c_str(), &t), 0);
  ASSERT_EQ(run_line(m, "copy a:f.txt c:\\g.txt").status, 0);
  struct stat st;
  ASSERT_EQ(::stat(m.host("C/G.TXT").c_str(), &st), 0);
  // A target that did not take over the stamp would carry the time of this run instead.
  EXPECT_EQ(st.st_mtime, 946728000);
}

TEST(Copy, BinaryJoinOfThreePartsIsByteForByte) {
  CommandMachine m;
  // Zeros and Ctrl-Z in the parts, and a part longer than one read.
  std::string p1 = some_bytes(1000, 1) + std::string("\x1a\0\x1a", 3);
  // A part that is nothing but Ctrl-Z would add no byte to a text join. Under /b it must add one.
  std::string p2 = "\x1a";
  std::string p3 = some_bytes(70000, 3);
  m.write("C/KORVANE.001", p1);
  m.write("C/KORVANE.002", p2);
  m.write("C/KORVANE.003", p3);
  RunResult r =
      run_line(m, "copy /b c:\\korvane.001+c:\\korvane.002+c:\\korvane.003 c:\\cards.exe");
  EXPECT_EQ(r.status, 0);
  // The sources are listed one by one, but the count is of files made, so three parts give 1.
  EXPECT_EQ(r.out, "C:\\KORVANE.001\r\nC:\\KORVANE.002\r\nC:\\KORVANE.003\r\n" + kOneCopied);
  // The parts are 1003, 1 and 70000 bytes long, so the sum must be 71004 bytes with no Ctrl-Z
  // added at its end.
  EXPECT_EQ(m.read("C/CARDS.EXE"), p1 + p2 + p3);
}

TEST(Copy, TextJoinStopsAtCtrlZAndEndsWithOne) {
  CommandMachine m;
  // In a text join "old tail" lies behind the Ctrl-Z and is dropped. B.TXT has no Ctrl-Z and is
  // taken to its end, and a single one closes the sum.
  m.write("C/A.TXT", std::string("one\r\n\x1aold tail"));
  m.write("C/B.TXT", "two\r\n");
  EXPECT_EQ(run_line(m, "copy c:\\a.txt + c:\\b.txt c:\\ab.txt >nul").status, 0);
  EXPECT_EQ(m.read("C/AB.TXT"), "one\r\ntwo\r\n\x1a");
  // Without a target the sources are added to the first one.
  m.write("C/A.TXT", "one\r\n");
  EXPECT_EQ(run_line(m, "copy a.txt+b.txt >nul").status, 0);
  EXPECT_EQ(m.read("C/A.TXT"), "one\r\ntwo\r\n\x1a");
}

TEST(Copy, RefusesWhatDosRefuses) {
  CommandMachine m;
  m.write("C/KORVANE.INI", "keep me");
  // E: is another name for drive C:'s folder.
  fs::create_directory_symlink(m.host("C"), m.host("E"));
  expect_lines(
      m,
      {
          {"copy c:\\korvane.ini c:\\", "File cannot be copied onto itself\r\n" + kNoneCopied, 1},
          {"copy korvane.ini", "File cannot be copied onto itself\r\n" + kNoneCopied, 1},
          {"copy c:\\korvane.ini e:\\", "File cannot be copied onto itself\r\n" + kNoneCopied, 1},
          {"copy c:\\nothere.txt d:\\", kNotFound + kNoneCopied, 1},
          {"copy c:\\korvane.ini q:\\", kInvalidDrive, 1},
          {"copy q:x.txt c:\\", kInvalidDrive, 1},
          {"copy c:\\korvane.ini c:\\nodir\\x.ini", "File creation error\r\n" + kNoneCopied, 1},
          {"copy c:\\korvane.ini c:\\nodir\\", "Invalid directory\r\n", 1},
          {"copy", "Required parameter missing\r\n", 1},
          {"copy a b c", "Too many parameters\r\n", 1},
      });
  // The refusal has to come before the target is opened for writing: opening it would empty the
  // source, as they are one file.
  EXPECT_EQ(m.read("C/KORVANE.INI"), "keep me");
  // A source that is not found must not leave an empty target behind.
  EXPECT_FALSE(m.exists("D/NOTHERE.TXT"));
}

TEST(Copy, JoinTellsOfAMissingPartAndFails) {
  CommandMachine m;
  m.write("C/P1", "one");
  m.write("C/P3", "three");
  // P2 does not exist. The parts that do are still joined and counted as one file, but the status
  // is 1, so a caller can tell that the sum is incomplete. The names are shown as typed, in
  // capitals, with no drive added.
  RunResult r = run_line(m, "copy /b p1+p2+p3 all");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kNotFound + "P1\r\nP3\r\n" + kOneCopied);
  EXPECT_EQ(m.read("C/ALL"), "onethree");
}

TEST(Copy, Wildcards) {
  CommandMachine m;
  m.write("C/A.TXT", "a\r\n");
  m.write("C/B.TXT", "b\r\n");
  m.write("C/C.DAT", "c");
  // This folder's name matches *.txt too, so a count of 3 below would mean that folders were taken
  // for files.
  m.mkdir("C/SUB.TXT");
  RunResult r = run_line(m, "copy c:\\*.txt d:\\");
  EXPECT_EQ(r.out, "C:\\A.TXT\r\nC:\\B.TXT\r\n        2 file(s) copied\r\n");
  EXPECT_EQ(m.read("D/A.TXT"), "a\r\n");
  EXPECT_EQ(m.read("D/B.TXT"), "b\r\n");
  EXPECT_FALSE(m.exists("D/C.DAT"));
  // The * in the target takes the base name of each source, so A.TXT becomes A.BAK and B.TXT
  // becomes B.BAK.
  EXPECT_EQ(run_line(m, "copy c:\\*.txt d:\\*.bak >nul").status, 0);
  EXPECT_EQ(m.read("D/A.BAK"), "a\r\n");
  EXPECT_EQ(m.read("D/B.BAK"), "b\r\n");
  // Many files onto one name are joined.
  EXPECT_EQ(run_line(m, "copy c:\\*.txt d:\\all.lst >nul").status, 0);
  // Joining goes by text rules without a switch, which adds the closing Ctrl-Z. The single copies
  // above have none. A.TXT comes before B.TXT in the sum.
  EXPECT_EQ(m.read("D/ALL.LST"), "a\r\nb\r\n\x1a");
  // A folder stands for its files.
  EXPECT_EQ(run_line(m, "copy d:\\ c:\\sub.txt >nul").status, 0);
  EXPECT_TRUE(m.exists("C/SUB.TXT/ALL.LST"));
}

TEST(Del, ErasesFilesByNameAndPattern) {
  CommandMachine m;
  for (const char* f : {"C/KORVANE.001", "C/A.TMP", "C/B.TMP", "C/KEEP.TXT"}) m.write(f, "x");
  // On the host, removing a file needs write permission on its folder, not on the file. The
  // refusal expected for this one must therefore come from the command looking at the file's own
  // mode.
  m.write("C/RO.TMP", "x", 0444);
  // The pattern meets A.TMP, B.TMP and RO.TMP. One refusal gives the message and status 1 but does
  // not save the others, as the checks below show. The second del of KORVANE.001 fails because the
  // first has erased it.
  expect_lines(m, {
                      {"del \\korvane.001 >nul:", "", 0},
                      {"del \\korvane.001", kNotFound, 1},
                      {"erase c:\\*.tmp", "Access denied\r\n", 1},
                      {"del c:\\nodir\\x", kNotFound, 1},
                      {"del q:x", kInvalidDrive, 1},
                      {"del", "Required parameter missing\r\n", 1},
                  });
  EXPECT_FALSE(m.exists("C/KORVANE.001"));
  EXPECT_FALSE(m.exists("C/A.TMP"));
  EXPECT_FALSE(m.exists("C/B.TMP"));
  EXPECT_TRUE(m.exists("C/RO.TMP"));
  EXPECT_TRUE(m.exists("C/KEEP.TXT"));
}

TEST(Del, AsksBeforeErasingAWholeFolder) {
  CommandMachine m;
  m.mkdir("C/W/SUB");
  m.write("C/W/A", "x");
  m.write("C/W/B.C", "x");
  // No line end follows the question, since the person's own Enter would supply it. The output is
  // therefore exactly this text when an answer is read.
  const std::string question = "All files in directory will be deleted!\r\nAre you sure (Y/N)?";
  RunResult no = run_command(m, {"/c", "del c:\\w\\*.*"}, "n\r\n");
  EXPECT_EQ(no.out, question);
  EXPECT_EQ(no.status, 1);
  EXPECT_TRUE(m.exists("C/W/A"));
  // Input that ends without an answer counts as no, and the command ends the line itself, hence
  // the extra CR LF. A folder named without a pattern stands for its files and brings the same
  // question.
  RunResult none = run_command(m, {"/c", "del c:\\w"}, "");
  EXPECT_EQ(none.out, question + "\r\n");
  EXPECT_TRUE(m.exists("C/W/A"));
  RunResult yes = run_command(m, {"/c", "del c:\\w"}, "y\r\n");
  EXPECT_EQ(yes.out, question);
  EXPECT_EQ(yes.status, 0);
  EXPECT_FALSE(m.exists("C/W/A"));
  EXPECT_FALSE(m.exists("C/W/B.C"));
  // Even after a yes only files go; a folder inside stays.
  EXPECT_TRUE(m.exists("C/W/SUB"));
}

TEST(Folders, MdAndRd) {
  CommandMachine m;
  m.mkdir("C/KORVANE");
  m.write("C/KORVANE/F", "x");
  // One message serves three causes, and the cases below try them: KORVANE is not empty, "nothere"
  // does not exist, and F is a file.
  const std::string rd_failed = "Invalid path, not directory,\r\nor directory not empty\r\n";
  // The first line makes \KORVANE current, and the relative names after it depend on that. The
  // second "md dbfs" fails because DBFS exists in another case, and c:\no\sub because its parent
  // does not. UPDATE can be removed at the end as nothing was put into it.
  expect_lines(m, {
                      {"cd \\KORVANE >nul:", "", 0},
                      {"md DBFS >nul:", "", 0},
                      {"mkdir c:\\korvane\\update", "", 0},
                      {"md dbfs", "Unable to create directory\r\n", 1},
                      {"md c:\\no\\sub", "Unable to create directory\r\n", 1},
                      {"md q:\\x", kInvalidDrive, 1},
                      {"md", "Required parameter missing\r\n", 1},
                      {"rd c:\\korvane", rd_failed, 1},
                      {"rd nothere", rd_failed, 1},
                      {"rd f", rd_failed, 1},
                      {"rmdir UPDATE", "", 0},
                  });
  EXPECT_TRUE(fs::is_directory(m.host("C/KORVANE/DBFS")));
  EXPECT_FALSE(m.exists("C/KORVANE/UPDATE"));
  EXPECT_TRUE(m.exists("C/KORVANE"));
}

TEST(Folders, CdAndDriveChangesHoldForLaterRuns) {
  CommandMachine m;
  m.mkdir("C/KORVANE/UPDATE");
  m.mkdir("D/X");
  // The drive and the folder of each drive are kept separately: "cd D:\X" leaves C:\KORVANE
  // current, and the later "d:" arrives in D:\X. A change that fails, such as "q:", leaves
  // everything as it was.
  expect_lines(m, {
                      {"cd", "C:\\\r\n", 0},
                      {"cd \\korvane\\update >nul:", "", 0},
                      {"cd", "C:\\KORVANE\\UPDATE\r\n", 0},
                      {"cd..", "", 0},
                      {"cd", "C:\\KORVANE\r\n", 0},
                      {"cd \\nothere", "Invalid directory\r\n", 1},
                      {"cd q:\\x", kInvalidDrive, 1},
                      // Another drive's folder changes, the current drive stays.
                      {"cd D:\\X", "", 0},
                      {"cd", "C:\\KORVANE\r\n", 0},
                      {"cd d:", "D:\\X\r\n", 0},
                      {"d: >nul:", "", 0},
                      {"cd", "D:\\X\r\n", 0},
                      {"q:", kInvalidDrive, 1},
                      {"cd", "D:\\X\r\n", 0},
                      {"C: >nul:", "", 0},
                      {"cd\\", "", 0},
                      {"md NEW", "", 0},
                  });
  // NEW is in the root of C: only if both "C:" and "cd\" held for the run after them. Otherwise it
  // would be in D:\X or C:\KORVANE.
  EXPECT_TRUE(fs::is_directory(m.host("C/NEW")));
  // The folder of D: stays recorded although C: is the current drive again.
  EXPECT_NE(m.state().find("dir D \\X"), std::string::npos);
}

TEST(Ren, RenamesInPlace) {
  CommandMachine m;
  m.write("C/A.TXT", "a");
  m.write("C/B.TXT", "b");
  m.write("C/TAKEN", "t");
  const std::string dup = "Duplicate file name or file not found\r\n";
  // A.TXT becomes FIRST.TXT, so the second line finds no source and the third finds its target
  // taken: two causes, one message. The pattern then turns FIRST.TXT and B.TXT into .BAK files. A
  // new name with a path is refused, since ren does not move files.
  expect_lines(m, {
                      {"ren c:\\a.txt first.txt", "", 0},
                      {"ren c:\\a.txt other.txt", dup, 1},
                      {"ren first.txt taken", dup, 1},
                      {"rename *.txt *.bak", "", 0},
                      {"ren taken c:\\x", "Invalid parameter\r\n", 1},
                      {"ren taken", "Required parameter missing\r\n", 1},
                  });
  EXPECT_EQ(m.read("C/FIRST.BAK"), "a");
  EXPECT_EQ(m.read("C/B.BAK"), "b");
  EXPECT_EQ(m.read("C/TAKEN"), "t");
}

TEST(Type, ShowsTheTextUpToCtrlZ) {
  CommandMachine m;
  // Neither the Ctrl-Z nor what follows it may be shown.
  m.write("C/T.TXT", std::string("line 1\r\nline 2\r\n\x1ahidden"));
  expect_lines(m, {
                      {"type c:\\t.txt", "line 1\r\nline 2\r\n", 0},
                      {"type nothere", kNotFound, 1},
                  });
}

TEST(Programs, FoundInTheCurrentFolderAndRunThere) {
  CommandMachine m;
  m.mkdir("C/KORVANE");
  // Copied onto the machine without a run bit, as DOS files are.
  m.write("C/KORVANE/CARDS.EXE", probe_bytes(), 0644);
  m.write("C/KORVANE/Updt.Exe", probe_bytes(), 0644);
  ASSERT_EQ(run_line(m, "cd \\KORVANE >nul:").status, 0);
  std::string here = m.host("C/KORVANE");
  // Blanks between arguments only separate them, so "a   b" gives two words. The argument exit=7
  // is printed like the others and also sets the probe's exit status. A command that is not found
  // gives 127, and its message follows the redirection too.
  expect_lines(m, {
                      {"cards", probe_output(here, {}), 0},
                      {"CARDS  a   b", probe_output(here, {"a", "b"}), 0},
                      {"updt", probe_output(here, {}), 0},
                      {"c:\\korvane\\cards.exe x", probe_output(here, {"x"}), 0},
                      {"cards exit=7", probe_output(here, {"exit=7"}), 7},
                      {"nothere", kBadCommand, 127},
                      {"nothere >nul", "", 127},
                      {"c:\\nodir\\cards", kBadCommand, 127},
                  });
  struct stat st;
  ASSERT_EQ(::stat(m.host("C/KORVANE/CARDS.EXE").c_str(), &st), 0);
  // The file was written with mode 0644, so the owner's run bit can only have been set by running
  // it. The host does not start a file without one.
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  // A program with a folder runs in the current folder, not in its own.
  ASSERT_EQ(run_line(m, "cd \\ >nul:").status, 0);
  expect_lines(m, {{"korvane\\cards", probe_output(m.host("C"), {}), 0}});
}

TEST(Programs, ComThenExeThenBatThenHostProgram) {
  CommandMachine m;
  m.write("C/ONE.COM", probe_bytes());
  // Plain text under the name that must lose: "one" succeeds only if ONE.COM is taken first.
  // Naming "one.exe" outright picks this file and fails with 127.
  m.write("C/ONE.EXE", "not a host program");
  m.write("C/TWO.EXE", probe_bytes());
  m.write("C/TWO.BAT", "echo bat\r\n");
  m.write("C/THREE.BAT", "echo bat\r\n");
  m.write("C/THREE", probe_bytes(), 0755);
  m.write("C/FOUR", probe_bytes(), 0755);
  m.write("C/FIVE", probe_bytes(), 0644);  // no run bit: not a host program
  m.mkdir("C/SIX.EXE");                    // a folder is never a program
  std::string root = m.host("C");
  expect_lines(m, {
                      {"one", probe_output(root, {}), 0},
                      {"two", probe_output(root, {}), 0},
                      {"three", "bat\r\n", 0},
                      {"four", probe_output(root, {}), 0},
                      {"five", kBadCommand, 127},
                      {"six", kBadCommand, 127},
                      {"one.exe", kBadCommand, 127},
                  });
}

TEST(Programs, FoundOnTheHostPath) {
  CommandMachine m;
  m.write("hostbin/probe", probe_bytes(), 0755);
  m.write("hostbin/plain", probe_bytes(), 0644);
  m.write("hostbin/tool", probe_bytes(), 0755);
  m.write("hostbin/TOOL.BAT", "echo a batch file comes before a host program\r\n");
  m.mkdir("C/MAILOUT/BAGHAUL.$$$");
  m.mkdir("C/OTHER");
  m.write("C/OTHER/PROBE.BAT", "echo the current folder comes first\r\n");
  std::string root = m.host("C");
  // The patterns and $$$ must reach the program unexpanded. PROBE in capitals finds the host's
  // "probe", while "plain" has no run bit and is passed over. The cd to \OTHER comes before the
  // last line because PROBE.BAT is found there only as a file of the current folder.
  expect_lines(m, {
                      {"probe C:\\x *.* -@C:\\mailout\\baghaul.$$$\\list",
                       probe_output(root, {"C:\\x", "*.*", "-@C:\\mailout\\baghaul.$$$\\list"}), 0},
                      {"PROBE -o C:\\b.zip M0000001.001    C:\\mailout\\baghaul.$$$ >nul", "", 0},
                      {"probe -v C:\\x >C:\\mailout\\baghaul.$$$\\templist", "", 0},
                      {"plain", kBadCommand, 127},
                      {"Tool", "a batch file comes before a host program\r\n", 0},
                      {"cd \\other >nul", "", 0},
                      {"probe", "the current folder comes first\r\n", 0},
                  });
  // The redirection is taken out of the line before the program gets its arguments, so the probe
  // reports two words.
  EXPECT_EQ(m.read("C/MAILOUT/BAGHAUL.$$$/TEMPLIST"), probe_output(root, {"-v", "C:\\x"}));
  // Relative PATH entries mean nothing on the machine and are skipped: one
  // that comes first must not hide the program of a later entry.
  m.mkdir("relbin");
  m.write("relbin/probe", probe_bytes(), 0755);
  m.env["PATH"] = "relbin:" + m.host_bin();
  // The current folder belongs to the whole test process. It is put back below so that later tests
  // start where they expect to.
  fs::path was = fs::current_path();
  fs::current_path(m.root());  // where "relbin" would be found, and C: is not
  // The cd is needed first: the earlier lines left \OTHER current, and its PROBE.BAT would be run
  // instead.
  expect_lines(m, {{"cd \\ >nul", "", 0}, {"probe", probe_output(root, {}), 0}});
  fs::current_path(was);
}

TEST(Programs, NoWordReachesAHostShell) {
  CommandMachine m;
  m.write("hostbin/probe", probe_bytes(), 0755);
  // Words are split at blanks and nowhere else. Quotes do not group, so "s t" arrives as two
  // arguments with a quote mark on each, and ; $( ) ` and && are ordinary characters. The probe
  // must see eight arguments.
  expect_lines(
      m,
      {{"probe a;echo b $(x) 'q' `y` &&z \"s t\"",
        probe_output(m.host("C"), {"a;echo", "b", "$(x)", "'q'", "`y`", "&&z", "\"s", "t\""}), 0}});
}

TEST(Batch, RunsItsLinesWithParameters) {
  CommandMachine m;
  m.write("hostbin/probe", probe_bytes(), 0755);
  // A program's status of 3 does not stop the batch file, as "after" shows. The last command has
  // no line end, only Ctrl-Z, and must still run. The literal is split after \x1a because the "e"
  // of "echo" is a hex digit and would be read as part of the escape.
  m.write("C/T.BAT",
          "@echo off\r\n"
          ":start\r\n"
          "echo one %1\r\n"
          "md NEWDIR\r\n"
          "cd newdir\r\n"
          "probe two %2 exit=3\r\n"
          "echo after\r\n"
          "cd ..\r\n"
          "probe %0 exit=4\x1a"
          "echo never\r\n");
  std::string root = m.host("C"), sub = m.host("C/NEWDIR");
  RunResult r = run_line(m, "t x y");
  // %0 is the name as typed, "t", without folder or extension. The label line and "@echo off"
  // print nothing.
  EXPECT_EQ(r.out, "one x\r\n" + probe_output(sub, {"two", "y", "exit=3"}) + "after\r\n" +
                       probe_output(root, {"t", "exit=4"}));
  // The batch file ends with the status of its last program, 4, not the earlier 3.
  EXPECT_EQ(r.status, 4);
  // The whole batch file's output follows its redirection.
  EXPECT_EQ(run_line(m, "rd newdir").status, 0);
  r = run_line(m, "T x y >c:\\log.txt");
  EXPECT_EQ(r.out, "");
  // "one x" with its CR LF is 7 bytes, enough to show that the first line's output went to the
  // file.
  EXPECT_EQ(m.read("C/LOG.TXT").substr(0, 7), "one x\r\n");
}

TEST(Batch, AnotherBatchFileTakesOverAndHostPathBatchFilesRun) {
  CommandMachine m;
  // Naming a batch file inside another hands control over for good, so the line after "b" must not
  // run. In B.BAT %0 is "b", the name used in A.BAT.
  m.write("C/A.BAT", "echo a\r\nb\r\necho not reached\r\n");
  m.write("C/B.BAT", "echo b %0\r\n");
  m.write("hostbin/hostb.bat", "echo from the host path\r\n");
  expect_lines(m, {{"a", "a\r\nb b\r\n", 0}, {"HOSTB", "from the host path\r\n", 0}});
}

TEST(Redirection, NullDeviceFilesAndAppending) {
  CommandMachine m;
  m.write("hostbin/probe", probe_bytes(), 0755);
  m.write("C/Z.TXT", std::string("a\r\n\x1a"));
  std::string root = m.host("C");
  // A blank before > belongs to the echoed text, so "third " keeps it and "second" has none. NUL
  // is the device whatever folder or extension goes with it, so nul.txt in a folder that does not
  // exist is no error. When the output file cannot be made, the message goes to the normal output.
  expect_lines(m, {
                      {"echo gone >nul", "", 0},
                      {"echo gone >NUL:", "", 0},
                      {"echo gone > c:\\nodir\\nul.txt", "", 0},
                      {"echo first >c:\\out.txt", "", 0},
                      {"echo second>c:\\out.txt", "", 0},
                      {"echo third >>c:\\out.txt", "", 0},
                      {"echo new >>d:new.txt", "", 0},
                      {"echo b>>c:\\z.txt", "", 0},
                      {"probe p >c:\\p.txt", "", 0},
                      {"copy nothere c:\\ >c:\\err.txt", "", 1},
                      {"echo x >c:\\nodir\\f.txt", "File creation error\r\n", 1},
                      {"echo x >", "File creation error\r\n", 1},
                  });
  EXPECT_FALSE(m.exists("C/NUL"));
  EXPECT_EQ(m.read("C/OUT.TXT"), "second\r\nthird \r\n");
  EXPECT_EQ(m.read("D/NEW.TXT"), "new \r\n");
  // Appending starts over the closing Ctrl-Z. Written after it, "b" would be hidden from whatever
  // reads the file as text.
  EXPECT_EQ(m.read("C/Z.TXT"), "a\r\nb\r\n");
  EXPECT_EQ(m.read("C/P.TXT"), probe_output(root, {"p"}));
  EXPECT_EQ(m.read("C/ERR.TXT"), kNotFound + kNoneCopied);
}

TEST(Invocation, SlashCAndStandardInput) {
  CommandMachine m;
  // Separate arguments are joined with one blank, while a single argument keeps its own blanks, as
  // the next check shows.
  EXPECT_EQ(run_command(m, {"/c", "echo", "a", "b"}).out, "a b\r\n");
  EXPECT_EQ(run_command(m, {"/c", "echo a   b"}).out, "a   b\r\n");
  EXPECT_EQ(run_command(m, {"/C", "echo", "upper"}).out, "upper\r\n");
  EXPECT_EQ(run_command(m, {"/e:512", "/cecho", "glued"}).out, "glued\r\n");
  EXPECT_EQ(run_command(m, {"/c"}).status, 0);
  // Without /c the lines come from standard input, with no prompt and no echo of them in the
  // output. One run carries the drive and folder from line to line, and exit leaves the rest
  // unread.
  RunResult r = run_command(m, {}, "c:\r\nmd X\r\ncd X\r\ncd\r\nexit\r\necho not run\r\n");
  EXPECT_EQ(r.out, "C:\\X\r\n");
  // Lines ending in a bare LF are accepted too, and the output still has CR LF. Ctrl-Z ends the
  // input as it ends a batch file.
  r = run_command(m, {},
                  "echo one\necho two\x1a"
                  "echo not run\r\n");
  EXPECT_EQ(r.out, "one\r\ntwo\r\n");
  m.write("hostbin/probe", probe_bytes(), 0755);
  r = run_command(m, {}, "probe exit=9\r\n");
  // When the input runs out, the status is that of the last program run.
  EXPECT_EQ(r.status, 9);
}

}  // namespace
}  // namespace command_test
