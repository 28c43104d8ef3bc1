// update from start to end on a throw-away machine, with the real command
// interpreter and a stand-in update program that leaves a mark where it ran.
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

class UpdateEndToEnd : public InstallerMachine {
 protected:
  std::string cls() const { return run(programs::kCommand, {"/c", "cls"}, {}).out; }

  // A product as install leaves it.
  void lay_out_product(const std::string& drive) const {
    machine.mkdir(drive + "/KORVANE/UPDATE");
    machine.write(drive + "/KORVANE/KORVANE.EXE", "korvane product");
  }
};

TEST_F(UpdateEndToEnd, UpdatesTheProduct) {
  struct Case {
    const char* name;
    const char* destination;
    const char* drive;
    bool update_folder;  // install made \KORVANE\UPDATE
  };
  const Case cases[] = {
      {"product on c:", "c:", "C", true},
      {"update folder still to make", "c:", "C", false},
      {"product on D:", "D:", "D", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* drive : {"C", "D"}) machine.replace_files(drive, {});
    machine.write("CURDIR.DAT", "drive C\n");
    lay_out_product(c.drive);
    if (!c.update_folder)
      std::filesystem::remove(machine.host(std::string(c.drive) + "/KORVANE/UPDATE"));
    machine.replace_files("A", {{"UPDT.EXE", testing_support::read_file(programs::kInstallUpdt)}});
    RunResult result =
        run(programs::kUpdate, {"a:", c.destination}, {{"COMSPEC", programs::kCommand}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, cls() + update_banner() + update_installing() + update_closing());
    std::string drive = c.drive;
    // updt ran in the update folder and was deleted there afterwards.
    EXPECT_EQ(machine.tree(drive + "/KORVANE/UPDATE"), Names{"UPDT.MRK"});
    EXPECT_EQ(machine.read(drive + "/KORVANE/UPDATE/UPDT.MRK"),
              crlf(drive + ":\\KORVANE\\UPDATE\n"));
    EXPECT_EQ(machine.tree("A"), Names{"UPDT.EXE"});
    // The destination drive is current, with its root as current folder.
    std::string state = machine.state();
    EXPECT_NE(state.find("drive " + drive), std::string::npos) << state;
    EXPECT_EQ(state.find("dir " + drive + " "), std::string::npos) << state;
  }
}

TEST_F(UpdateEndToEnd, CommandComFromPathWhenComspecIsUnset) {
  lay_out_product("C");
  machine.replace_files("A", {{"UPDT.EXE", testing_support::read_file(programs::kInstallUpdt)}});
  machine.place_program(programs::kCommand, "R/BIN/command.com");
  RunResult result = run(programs::kUpdate, {"a:", "c:"}, {{"PATH", machine.host("R/BIN")}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(machine.tree("C/KORVANE/UPDATE"), Names{"UPDT.MRK"});
}

}  // namespace
}  // namespace install_test
