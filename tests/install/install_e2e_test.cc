// install from start to end on a throw-away machine, with the real command
// interpreter and a stand-in packed program: what lies on the disks
// afterwards, the batch file, the console bytes, the keys read and the
// prompts shown, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/install/expected_texts.h"
#include "tests/install/installer_machine.h"

namespace install_test {
namespace {

using Names = std::vector<std::string>;

const char kDiskSettings[] = "[korvane]\r\nowner=disk\r\n";

class InstallEndToEnd : public InstallerMachine {
 protected:
  void SetUp() override {
    InstallerMachine::SetUp();
    cards_ = testing_support::read_file(programs::kInstallCards);
    ASSERT_GT(cards_.size(), 3u);
    size_t third = cards_.size() / 3;
    parts_ = {cards_.substr(0, third), cards_.substr(third, third), cards_.substr(2 * third)};
  }

  std::map<std::string, std::string> interpreter() const {
    return {{"COMSPEC", programs::kCommand}};
  }

  // What the interpreter writes for "cls".
  std::string cls() const {
    RunResult result = run(programs::kCommand, {"/c", "cls"}, {});
    return result.out;
  }

  // The console of a run that went through without part prompts.
  std::string plain_run(const std::string& source) const {
    return cls() + install_banner() + install_first_prompt(source) + uncompressing() +
           crlf("cards: product unpacked\n") + cls() + install_closing();
  }

  // The product folder as a complete run leaves it, with the settings file
  // that was used, and nothing else in that drive's root but `also`.
  void expect_installed(const std::string& drive, const std::string& settings,
                        Names also = {}) const {
    Names tree = {
        "KORVANE/",         "KORVANE/DBFS/",  "KORVANE/KORVANE.EXE", "KORVANE/KORVANE.INI",
        "KORVANE/REPORTS/", "KORVANE/UPDATE/"};
    tree.insert(tree.end(), also.begin(), also.end());
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(machine.tree(drive), tree);
    EXPECT_EQ(machine.read(drive + "/KORVANE/KORVANE.INI"), settings);
  }

  // After a run the current drive is C: and its root the current folder.
  void expect_left_at_c_root() const {
    std::string state = machine.state();
    EXPECT_NE(state.find("drive C"), std::string::npos) << state;
    EXPECT_EQ(state.find("dir C "), std::string::npos) << state;
  }

  std::string cards_;
  std::vector<std::string> parts_;
};

TEST_F(InstallEndToEnd, CardsOnTheFirstDisk) {
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"CARDS.EXE", cards_}});
  RunResult result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, plain_run("a:"));
  EXPECT_EQ(result.keys_read, 1u);
  expect_installed("C", kDiskSettings, {"KORVANE.BAT"});
  EXPECT_EQ(machine.read("C/KORVANE.BAT"), batch_file("c:"));
  EXPECT_EQ(machine.tree("A"), (Names{"CARDS.EXE", "korvane.ini"}));
  expect_left_at_c_root();

  // A second run copies both files afresh and ends the same way.
  result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, plain_run("a:"));
  expect_installed("C", kDiskSettings, {"KORVANE.BAT"});
}

TEST_F(InstallEndToEnd, CardsAlreadyInTheDestinationRoot) {
  // Nothing on the disk but the settings: the packed program in the root is
  // unpacked without a copy or a join, and deleted.
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}});
  machine.write("C/CARDS.EXE", cards_);
  RunResult result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, plain_run("a:"));
  EXPECT_EQ(result.keys_read, 1u);
  expect_installed("C", kDiskSettings, {"KORVANE.BAT"});
}

TEST_F(InstallEndToEnd, SettingsAlreadyInTheDestinationRoot) {
  const char kLocal[] = "[korvane]\r\nowner=local\r\n";
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"cards.exe", cards_}});
  machine.write("C/KORVANE.INI", kLocal);
  RunResult result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, plain_run("a:"));
  expect_installed("C", kLocal, {"KORVANE.BAT"});
}

TEST_F(InstallEndToEnd, AllThreePartsOnOneDisk) {
  machine.replace_files("A", {{"korvane.ini", kDiskSettings},
                              {"KORVANE.001", parts_[0]},
                              {"korvane.002", parts_[1]},
                              {"KORVANE.003", parts_[2]}});
  RunResult result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, plain_run("a:"));  // not one part prompt
  EXPECT_EQ(result.keys_read, 1u);
  // The joined program ran (it left the product) and no part is left behind.
  expect_installed("C", kDiskSettings, {"KORVANE.BAT"});
}

TEST_F(InstallEndToEnd, PartsOnSeparateDisksWithPromptsBetween) {
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"KORVANE.001", parts_[0]}});
  std::vector<Exchange> exchanges = {
      {install_first_prompt("a:"), nullptr},
      // A key with the wrong disk still in: the prompt comes again.
      {part_prompt("002", "a:"), nullptr},
      {part_prompt("002", "a:"),
       [&] {
         machine.replace_files("A", {{"KORVANE.002", parts_[1]}});
       }},
      {part_prompt("003", "a:"),
       [&] {
         machine.replace_files("A", {{"KORVANE.003", parts_[2]}});
       }},
  };
  RunResult result = run_typed(programs::kInstall, {"a:", "c:"}, interpreter(), exchanges);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.keys_typed, 4u);
  EXPECT_EQ(result.out, cls() + install_banner() + install_first_prompt("a:") +
                            part_prompt("002", "a:") + part_prompt("002", "a:") +
                            part_prompt("003", "a:") + uncompressing() +
                            crlf("cards: product unpacked\n") + cls() + install_closing());
  expect_installed("C", kDiskSettings, {"KORVANE.BAT"});
  expect_left_at_c_root();
}

TEST_F(InstallEndToEnd, DestinationD) {
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"CARDS.EXE", cards_}});
  RunResult result = run(programs::kInstall, {"a:", "d:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, plain_run("a:"));
  expect_installed("D", kDiskSettings);
  // The batch file lies in C:'s root, and its first line is the destination
  // as typed.
  EXPECT_EQ(machine.tree("C"), Names{"KORVANE.BAT"});
  EXPECT_EQ(machine.read("C/KORVANE.BAT"), batch_file("d:"));
  expect_left_at_c_root();

  // Upper case as typed.
  machine.replace_files("D", {});
  result = run(programs::kInstall, {"a:", "D:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 0);
  expect_installed("D", kDiskSettings);
  EXPECT_EQ(machine.read("C/KORVANE.BAT"), batch_file("D:"));
}

TEST_F(InstallEndToEnd, InputEndsAtAPartPrompt) {
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"KORVANE.001", parts_[0]}});
  RunResult result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.keys_read, 1u);
  EXPECT_EQ(result.out, cls() + install_banner() + install_first_prompt("a:") +
                            part_prompt("002", "a:") + input_ended("002"));
  // What ran before the stop stays; nothing after it ran.
  EXPECT_EQ(machine.tree("C"), (Names{"KORVANE.001", "KORVANE.INI"}));
}

TEST_F(InstallEndToEnd, MissingProductIsReportedAsAFailure) {
  // A packed program that unpacks nothing: the run stops where the product
  // folder should be, and makes no batch file for it.
  machine.replace_files("A", {{"korvane.ini", kDiskSettings}, {"CARDS.EXE", "junk"}});
  RunResult result = run(programs::kInstall, {"a:", "c:"}, interpreter(), "k");
  EXPECT_EQ(result.status, 6);
  const std::string start = cls() + install_banner() + install_first_prompt("a:") + uncompressing();
  const std::string end = cls() + install_failed("c:");
  ASSERT_GE(result.out.size(), start.size() + end.size()) << result.out;
  EXPECT_EQ(result.out.substr(0, start.size()), start);
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end);
  EXPECT_EQ(result.out.find("To use this program"), std::string::npos);
  EXPECT_FALSE(machine.exists("C/KORVANE.BAT"));
  EXPECT_FALSE(machine.exists("C/KORVANE"));
}

}  // namespace
}  // namespace install_test
