// The exact command lines the installers hand to the interpreter, taken down
// by a recording interpreter that runs nothing, so each route through the
// installers shows in the commands alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/install/expected_texts.h"
#include "tests/install/installer_machine.h"

namespace install_test {
namespace {

using Lines = std::vector<std::string>;

// Both lists are written for a source of a: and a destination of c:. Install joins the file name
// straight to the source but puts a backslash after the destination, hence a:korvane.ini beside
// c:\.
const Lines kInstallStart = {"cls", "copy a:korvane.ini c:\\ >nul:"};
// The join needs the three copies in place before it, and the deletes come after it. The deletes
// name no drive, so the change to c: has to precede them.
const Lines kThreeParts = {
    "copy a:korvane.001 c:\\ >nul:",
    "copy a:korvane.002 c:\\ >nul:",
    "copy a:korvane.003 c:\\ >nul:",
    "copy /b c:\\korvane.001+c:\\korvane.002+c:\\korvane.003 c:\\cards.exe >nul:",
    "c: >nul:",
    "del \\korvane.001 >nul:",
    "del \\korvane.002 >nul:",
    "del \\korvane.003 >nul:",
};
// This tail is the same for each route in the table below. After the three parts its drive change
// repeats one already made, so that route records the c: line twice.
const Lines kInstallEnd = {
    "c: >nul:",
    "cd \\ >nul:",
    "cards",
    "del cards.exe >nul:",
    "cd \\KORVANE >nul:",
    "md DBFS >nul:",
    "md UPDATE >nul:",
    "md REPORTS >nul:",
    "copy \\KORVANE.INI >nul:",
    "del \\KORVANE.INI >nul:",
    "C: >nul:",
    "cd \\ >nul:",
    "cls",
};

// Concatenates the parts in the order given, so a route reads as start, program files, end. An
// inner brace list of strings becomes a part of its own.
Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class RecordedCommands : public InstallerMachine {
 protected:
  // Naming the recorder in COMSPEC makes the installers hand it their lines. A test that leaves
  // this map out has to supply an interpreter some other way, or expect no lines.
  std::map<std::string, std::string> recording() const {
    return {{"COMSPEC", programs::kInstallRecorder}};
  }
};

struct InstallRoute {
  const char* name;
  std::vector<const char*> on_source;       // files on the first disk
  std::vector<const char*> on_destination;  // files already in C:'s root
  // The whole expected log, compared line for line, so an extra or missing command fails the route
  // too.
  Lines commands;
};

// The files present decide the route: cards.exe in the destination drops the program copies,
// cards.exe on the source replaces the three parts, and korvane.ini in the destination drops its
// own copy. The table mixes upper and lower case in file names, while the expected commands stay
// in lower case.
TEST_F(RecordedCommands, InstallRoutesFollowTheCommandTable) {
  const InstallRoute routes[] = {
      {"three parts on one disk",
       {"korvane.ini", "KORVANE.001", "KORVANE.002", "KORVANE.003"},
       {},
       join({kInstallStart, kThreeParts, kInstallEnd})},
      {"cards.exe on the first disk wins over parts",
       {"korvane.ini", "CARDS.EXE", "KORVANE.001", "KORVANE.002", "KORVANE.003"},
       {},
       join({kInstallStart, {"copy a:cards.exe c:\\ >nul:"}, kInstallEnd})},
      {"cards.exe already in the destination root",
       {"korvane.ini", "CARDS.EXE"},
       {"CARDS.EXE"},
       join({kInstallStart, kInstallEnd})},
      {"korvane.ini already in the destination root",
       {"korvane.ini", "cards.exe"},
       {"KORVANE.INI"},
       join({{"cls", "copy a:cards.exe c:\\ >nul:"}, kInstallEnd})},
  };
  for (const InstallRoute& route : routes) {
    SCOPED_TRACE(route.name);
    // The routes share one machine, so the drives are emptied first. The recorder deletes nothing:
    // without this, CARDS.EXE from the third route would still be in C's root and the fourth would
    // lose its copy of cards.exe. Emptying R drops the lines logged for the route before.
    machine.replace_files("A", {});
    machine.replace_files("C", {});
    machine.replace_files("R", {});
    for (const char* name : route.on_source) machine.write(std::string("A/") + name, "x");
    for (const char* name : route.on_destination) machine.write(std::string("C/") + name, "x");
    machine.mkdir("C/KORVANE");  // the recorder unpacks nothing
    RunResult run_result = run(programs::kInstall, {"a:", "c:"}, recording(), "k");
    EXPECT_EQ(run_result.status, 0);
    EXPECT_EQ(recorded(), route.commands);
    // The recorder prints nothing for cls, so the output begins directly with the banner.
    EXPECT_EQ(run_result.out,
              install_banner() + install_first_prompt("a:") + uncompressing() + install_closing());
    // Install has one prompt here and takes a single key for it.
    EXPECT_EQ(run_result.keys_read, 1u);
    // Since no recorded command is carried out, this file can come only from install itself.
    EXPECT_EQ(machine.read("C/KORVANE.BAT"), batch_file("c:"));
  }
}

TEST_F(RecordedCommands, InstallUsesTheArgumentsVerbatim) {
  // A source of a:\ and a destination of c:\ are joined as typed: nothing
  // added, nothing removed.
  for (const char* name : {"korvane.ini", "KORVANE.001", "KORVANE.002", "KORVANE.003"})
    machine.write(std::string("A/") + name, "x");
  machine.mkdir("C/KORVANE");
  RunResult result = run(programs::kInstall, {"a:\\", "c:\\", "ignored"}, recording(), "k");
  EXPECT_EQ(result.status, 0);
  Lines expected = {
      "cls",
      "copy a:\\korvane.ini c:\\\\ >nul:",
      "copy a:\\korvane.001 c:\\\\ >nul:",
      "copy a:\\korvane.002 c:\\\\ >nul:",
      "copy a:\\korvane.003 c:\\\\ >nul:",
      "copy /b c:\\\\korvane.001+c:\\\\korvane.002+c:\\\\korvane.003 c:\\\\cards.exe >nul:",
      "c:\\ >nul:",
  };
  Lines got = recorded();
  // Stops the test before the range below could run past the end of a shorter log. The lines after
  // these eight are not compared.
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(Lines(got.begin(), got.begin() + expected.size()), expected);
  EXPECT_EQ(machine.read("C/KORVANE.BAT"), batch_file("c:\\"));
}

TEST_F(RecordedCommands, InstallWithoutComspecRunsNothing) {
  // An interpreter where update would look for one must stay unused.
  machine.place_program(programs::kInstallRecorder, "C/COMMAND.COM");
  machine.place_program(programs::kInstallRecorder, "R/BIN/command.com");
  machine.write("A/korvane.ini", "x");
  machine.write("A/cards.exe", "x");
  RunResult result = run(programs::kInstall, {"a:", "c:"}, {{"PATH", machine.host("R/BIN")}}, "k");
  // Had install fallen back to either recorder, at least the cls line would be in the log.
  EXPECT_EQ(recorded(), Lines{});
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.out,
            install_banner() + install_first_prompt("a:") + uncompressing() + install_failed("c:"));
  // The batch file is still written, in the current folder.
  EXPECT_EQ(machine.read("C/KORVANE.BAT"), batch_file("c:"));
}

TEST_F(RecordedCommands, InstallLongestArgumentsBuildWholeCommands) {
  // The longest accepted arguments: a destination of 14 characters and 98
  // characters for both. The copies reach 122 characters and the join 119,
  // and each reaches the interpreter whole.
  std::string source_dir = "DD";
  for (int i = 0; i < 39; ++i) source_dir += "/D";
  std::string source = "a:\\";
  // The same folder is needed in two spellings: slashes for the machine's files, backslashes for
  // the argument.
  for (char c : source_dir) source += c == '/' ? '\\' : c;
  source += "\\";
  const std::string destination = "c:\\DDDDDDDD.DD";
  ASSERT_EQ(source.size(), 84u);
  ASSERT_EQ(destination.size(), 14u);
  for (const char* name : {"korvane.ini", "KORVANE.001", "KORVANE.002", "KORVANE.003"})
    machine.write("A/" + source_dir + "/" + name, "x");
  machine.mkdir("C/DDDDDDDD.DD/KORVANE");

  RunResult result = run(programs::kInstall, {source, destination}, recording(), "k");
  EXPECT_EQ(result.status, 0);
  Lines got = recorded();
  // Index 0 is cls, 1 the ini file, 2 to 4 the parts and 5 the join, so six lines must exist
  // before they are indexed.
  ASSERT_GE(got.size(), 6u);
  EXPECT_EQ(got[1], "copy " + source + "korvane.ini " + destination + "\\ >nul:");
  EXPECT_EQ(got[2], "copy " + source + "korvane.001 " + destination + "\\ >nul:");
  EXPECT_EQ(got[5], "copy /b " + destination + "\\korvane.001+" + destination + "\\korvane.002+" +
                        destination + "\\korvane.003 " + destination + "\\cards.exe >nul:");
  // 5 for "copy ", 84 for the source, 12 for the file name and a space, 14 for the destination and
  // 7 for the rest give 122. The part names are as long as korvane.ini, so their copies match it.
  EXPECT_EQ(got[1].size(), 122u);
  EXPECT_EQ(got[2].size(), 122u);
  EXPECT_EQ(got[5].size(), 119u);
}

// Written for the arguments A: and c:. The source appears only in the copy at index 2, which is
// the line other tests replace or inspect.
const Lines kUpdateCommands = {
    "cls",
    "md c:\\korvane\\update >nul:",
    "copy A:updt.exe c:\\korvane\\update\\updt.exe >nul:",
    "c: >nul:",
    "cd \\korvane\\update >nul:",
    "updt",
    "del updt.exe >nul:",
    "cd \\ >nul:",
    "cls >nul:",
};

// No update program is put on drive A, yet the full list and status 0 are expected: unlike
// install, update does not choose its commands by the files it finds.
TEST_F(RecordedCommands, UpdateFollowsTheCommandTable) {
  RunResult result = run(programs::kUpdate, {"A:", "c:", "ignored"}, recording());
  EXPECT_EQ(recorded(), kUpdateCommands);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, update_banner() + update_installing() + update_closing());
  EXPECT_EQ(result.keys_read, 0u);
}

TEST_F(RecordedCommands, UpdateUsesTheDestinationVerbatim) {
  // The machine has no drive B, which does not matter because the recorder opens nothing.
  RunResult result = run(programs::kUpdate, {"b:", "c:\\x"}, recording());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(recorded(), (Lines{
                            "cls",
                            "md c:\\x\\korvane\\update >nul:",
                            "copy b:updt.exe c:\\x\\korvane\\update\\updt.exe >nul:",
                            "c:\\x >nul:",
                            "cd \\korvane\\update >nul:",
                            "updt",
                            "del updt.exe >nul:",
                            "cd \\ >nul:",
                            "cls >nul:",
                        }));
}

TEST_F(RecordedCommands, UpdateLongestDestinationBuildsWholeCommands) {
  const std::string destination = "c:\\" + std::string(73, 'D');  // 76 characters
  RunResult result = run(programs::kUpdate, {"a:", destination}, recording());
  EXPECT_EQ(result.status, 0);
  Lines got = recorded();
  ASSERT_EQ(got.size(), kUpdateCommands.size());
  // 16 characters up to the destination, 76 for it, 24 for the path below it and 6 for the
  // redirection make 122.
  EXPECT_EQ(got[2], "copy a:updt.exe " + destination + "\\korvane\\update\\updt.exe >nul:");
  EXPECT_EQ(got[2].size(), 122u);
}

// Where update finds its interpreter when COMSPEC does not serve.
struct InterpreterCase {
  const char* name;
  bool comspec_set;
  const char* comspec;     // when set; may name a missing program
  bool in_current_folder;  // COMMAND.COM in C:'s root, the current folder
  bool on_path;            // command.com in a folder named by PATH
  // False when no interpreter can be found; the log must then be empty.
  bool expect_commands;
};

TEST_F(RecordedCommands, UpdateFallsBackToCommandCom) {
  const InterpreterCase cases[] = {
      {"COMSPEC unset, command.com in the current folder", false, "", true, false, true},
      {"COMSPEC unset, command.com on PATH", false, "", false, true, true},
      {"COMSPEC names a missing program, command.com on PATH", true, "/nonexistent/cmd", false,
       true, true},
      {"COMSPEC empty, command.com in the current folder", true, "", true, false, true},
      {"COMSPEC unset, no command.com anywhere", false, "", false, false, false},
  };
  for (const InterpreterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the recorder and log of the case before. A COMMAND.COM left from an earlier case
    // would otherwise serve the last one, which expects no commands.
    machine.replace_files("C", {});
    machine.replace_files("R", {});
    if (c.in_current_folder) machine.place_program(programs::kInstallRecorder, "C/COMMAND.COM");
    if (c.on_path) machine.place_program(programs::kInstallRecorder, "R/BIN/command.com");
    // The first PATH entry does not exist, so the search has to go on to the second.
    std::map<std::string, std::string> env = {{"PATH", "/nonexistent:" + machine.host("R/BIN")}};
    // Unset and empty are separate cases: the variable is left out of the map for the first and
    // passed as an empty string for the second.
    if (c.comspec_set) env["COMSPEC"] = c.comspec;
    RunResult result = run(programs::kUpdate, {"a:", "c:"}, env);
    // Update reports 0 and prints its usual texts even when no interpreter was found, whereas
    // install without COMSPEC ends with 6.
    EXPECT_EQ(result.status, 0);
    Lines expected = kUpdateCommands;
    expected[2] = "copy a:updt.exe c:\\korvane\\update\\updt.exe >nul:";
    EXPECT_EQ(recorded(), c.expect_commands ? expected : Lines{});
    EXPECT_EQ(result.out, update_banner() + update_installing() + update_closing());
  }
}

}  // namespace
}  // namespace install_test
