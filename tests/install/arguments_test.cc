// How the installers take their arguments: the refusals (with their lines,
// the usage and the status, before any command but "cls"), among them
// blanks, metacharacters, empty and 200-character arguments; the texts that
// must pass, since a real drive or folder needs them; and what stands after
// the second argument, which changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/install/expected_texts.h"
#include "tests/install/installer_machine.h"

namespace install_test {
namespace {

using Lines = std::vector<std::string>;
using Args = std::vector<std::string>;

// Characters that would split, redirect or join the commands an argument
// goes into.
const std::vector<std::string> kSpecial = {" ", "\t", "\x01", "\x1b", "\x7f", "<", ">", "|",
                                           "&", "^",  "\"",   ";",    ",",    "=", "+"};

// Texts that name real drives and folders and must pass.
const std::vector<std::string> kPlainFolders = {
    "c:\\my-dir_1", "c:/x",       "c:\\A.B", "c:\\$$$",       "c:\\(x)", "c:\\{x}",
    "c:\\DIR~1",    "c:\\x!y@z#", "c:\\%x%", "c:\\\xe9t\xe9", "a:\\",    "D:"};

struct Refusal {
  Args args;
  std::string console;
  int status;
};

class Arguments : public InstallerMachine {
 protected:
  std::map<std::string, std::string> recording() const {
    return {{"COMSPEC", programs::kInstallRecorder}};
  }

  // Each refusal shows its lines and status, reads no key and runs nothing
  // but the first "cls".
  void expect_refusals(const char* program, const std::vector<Refusal>& refusals) {
    for (const Refusal& refusal : refusals) {
      std::string shown;
      for (const auto& a : refusal.args) shown += "[" + a + "] ";
      SCOPED_TRACE(shown);
      machine.replace_files("R", {});
      RunResult result = run(program, refusal.args, recording(), "k");
      EXPECT_EQ(result.status, refusal.status);
      EXPECT_EQ(result.out, refusal.console);
      EXPECT_EQ(result.keys_read, 0u);
      EXPECT_EQ(recorded(), Lines{"cls"});
    }
  }
};

TEST_F(Arguments, InstallRefusals) {
  const std::string amount = install_refusal("Incorrect amount of arguments");
  const std::string first = install_refusal("Incorrect format for the first argument");
  const std::string second = install_refusal("Incorrect format for second argument");
  std::vector<Refusal> refusals = {
      {{}, amount, 1},
      {{"a:"}, amount, 1},
      {{"a", "c:"}, first, 2},
      {{"a", "c"}, first, 2},  // both wrong: only the first is told
      {{"a:", "c"}, second, 3},
      {{"", "c:"}, first, 2},
      {{"a:", ""}, second, 3},
      // A destination of 15 characters; 99 characters for both.
      {{"a:", "c:\\" + std::string(12, 'D')}, install_too_long(), 4},
      {{"a:\\" + std::string(82, 'S'), "c:\\" + std::string(11, 'D')}, install_too_long(), 4},
      // 200 characters: in either argument, or both.
      {{"a:" + std::string(198, 'S'), "c:"}, install_too_long(), 4},
      {{"a:", "c:" + std::string(198, 'D')}, install_too_long(), 4},
      {{"a:" + std::string(198, 'S'), "c:" + std::string(198, 'D')}, install_too_long(), 4},
      // The format is told before the length.
      {{"a:" + std::string(197, 'S') + "|", "c:"}, first, 2},
      {{"a:", "c:" + std::string(197, 'D') + " "}, second, 3},
      {{std::string(200, 'S'), "c:"}, first, 2},
      {{"", ""}, first, 2},
      {{"a:", std::string(200, 'D')}, second, 3},
  };
  for (const std::string& c : kSpecial) {
    refusals.push_back({{"a:" + c + "x", "c:"}, first, 2});
    refusals.push_back({{c + "a:", "c:"}, first, 2});
    refusals.push_back({{"a:", "c:\\x" + c}, second, 3});
  }
  expect_refusals(programs::kInstall, refusals);
  EXPECT_FALSE(machine.exists("C/KORVANE.BAT"));
}

TEST_F(Arguments, UpdateRefusals) {
  const std::string usage_alone = update_banner() + update_usage();
  std::vector<Refusal> refusals = {
      {{}, usage_alone, 1},
      {{"a:"}, usage_alone, 1},
      {{"a:\\", "c:"}, update_refusal(), 1},
      {{"c:", "d:"}, update_refusal(), 1},
      {{"A", "c:"}, update_refusal(), 1},
      {{"AB:", "c:"}, update_refusal(), 1},
      {{"a:", "a:"}, update_refusal(), 1},
      {{"a:", "A:"}, update_refusal(), 1},
      {{"A:", "b:"}, update_refusal(), 1},
      {{"a:", "B:"}, update_refusal(), 1},
      {{"a:", "c"}, update_refusal(), 1},
      {{"a:", ""}, update_refusal(), 1},
      {{"a:", "c:\\" + std::string(74, 'D')}, update_too_long(), 2},  // 77 characters
      {{"", "c:"}, update_refusal(), 1},
      {{"", ""}, update_refusal(), 1},
      // The source is exactly A: or B:, with nothing around it.
      {{"a: ", "c:"}, update_refusal(), 1},
      {{" a:", "c:"}, update_refusal(), 1},
      {{"a:|x", "c:"}, update_refusal(), 1},
      {{"a:>nul", "c:"}, update_refusal(), 1},
      {{"a:" + std::string(198, 'S'), "c:"}, update_refusal(), 1},
      // 200 characters; the format is told before the length.
      {{"a:", "c:" + std::string(198, 'D')}, update_too_long(), 2},
      {{"a:", "c:" + std::string(197, 'D') + "&"}, update_refusal(), 1},
      {{"a:", std::string(200, 'D')}, update_refusal(), 1},
  };
  for (const std::string& c : kSpecial)
    refusals.push_back({{"a:", "c:\\x" + c}, update_refusal(), 1});
  expect_refusals(programs::kUpdate, refusals);
}

TEST_F(Arguments, PlainFolderNamesPass) {
  for (const std::string& folder : kPlainFolders) {
    SCOPED_TRACE(folder);
    machine.replace_files("R", {});
    RunResult result = run(programs::kUpdate, {"A:", folder}, recording());
    // The recorder makes no folder: the run stops after the md.
    EXPECT_EQ(result.status, 3);
    Lines got = recorded();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "md " + folder + "\\korvane\\update >nul:");

    machine.replace_files("R", {});
    machine.write("A/cards.exe", "x");
    result = run(programs::kInstall, {"a:", folder}, recording(), "k");
    // It copies nothing either: the run stops after the first copy, and
    // names the destination as typed.
    EXPECT_NE(result.out.find("could not be copied to " + folder + "\\\r\n"), std::string::npos)
        << result.out;
    got = recorded();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "copy a:korvane.ini " + folder + "\\ >nul:");
    // Used as the source, too.
    machine.replace_files("R", {});
    result = run(programs::kInstall, {folder, "c:"}, recording(), "k");
    got = recorded();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "copy " + folder + "korvane.ini c:\\ >nul:");
  }
}

TEST_F(Arguments, UpdateSourcesInEitherCase) {
  for (const char* source : {"a:", "A:", "b:", "B:"}) {
    SCOPED_TRACE(source);
    machine.replace_files("R", {});
    machine.mkdir("C/KORVANE/UPDATE");
    RunResult result = run(programs::kUpdate, {source, "c:"}, recording());
    // The recorder copies nothing: the run stops after the copy.
    EXPECT_EQ(result.status, 3);
    Lines got = recorded();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2],
              std::string("copy ") + source + "updt.exe c:\\korvane\\update\\updt.exe >nul:");
  }
}

TEST_F(Arguments, ArgumentsAfterTheSecondChangeNothing) {
  // Whatever stands after the second argument, the run is the run without it:
  // the same commands and the same console.
  const std::vector<std::string> extras = {"", "x|y & del *.*", ">c:\\ko", "%s%s%s",
                                           std::string(200, 'X')};
  struct Case {
    const char* program;
    Args args;
  } cases[] = {{programs::kInstall, {"a:", "c:"}}, {programs::kUpdate, {"A:", "c:"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    machine.replace_files("R", {});
    machine.write("A/cards.exe", "x");
    RunResult plain = run(c.program, c.args, recording(), "k");
    const Lines plain_commands = recorded();
    for (const std::string& extra : extras) {
      SCOPED_TRACE("[" + extra + "]");
      machine.replace_files("R", {});
      Args args = c.args;
      args.push_back(extra);
      RunResult result = run(c.program, args, recording(), "k");
      EXPECT_EQ(result.status, plain.status);
      EXPECT_EQ(result.out, plain.out);
      EXPECT_EQ(recorded(), plain_commands);
    }
  }
}

TEST_F(Arguments, PercentSignsInArgumentsAreShownAsTyped) {
  // The prompts put the source in place of their "%s"; a "%s" in the
  // argument itself is text, shown once and as it stands. The settings in
  // the root are used as they are, so the part route's prompts come.
  machine.write("C/KORVANE.INI", "x");
  RunResult result = run(programs::kInstall, {"a:%s%s", "c:"}, recording(), "k");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out, install_banner() + install_first_prompt("a:%s%s") +
                            part_prompt("001", "a:%s%s") + input_ended("001"));
  // The failure line shows the destination as typed.
  machine.replace_files("R", {});
  machine.write("A/cards.exe", "x");
  result = run(programs::kInstall, {"a:", "c:%s"}, recording(), "k");
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(result.out,
            install_banner() + install_first_prompt("a:") +
                crlf("Korvane Software was not installed: a:korvane.ini could not be copied to "
                     "c:%s\\\n"));
  Lines got = recorded();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[1], "copy a:korvane.ini c:%s\\ >nul:");
}

TEST_F(Arguments, InstallColonAnywhereIsUsedAsAPrefix) {
  // x:dir passes and is glued to the file names as typed. Drive X: is not
  // there, so the copy is not made and the run stops at it.
  RunResult result = run(programs::kInstall, {"x:dir", "c:"}, recording(), "");
  EXPECT_EQ(result.status, 6);
  EXPECT_EQ(recorded(), (Lines{"cls", "copy x:dirkorvane.ini c:\\ >nul:", "cls"}));
  EXPECT_EQ(result.out,
            install_banner() + install_first_prompt("x:dir") +
                crlf("Korvane Software was not installed: x:dirkorvane.ini could not be copied to "
                     "c:\\\n"));
}

}  // namespace
}  // namespace install_test
