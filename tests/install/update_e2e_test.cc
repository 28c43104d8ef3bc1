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
  std::string cls() const { return run(COMMAND_BIN, {"/c", "cls"}, {}).console; }

  // A product as install leaves it.
  void lay_out_product(const std::string& drive) const {
    make_host_dir(drive + "/KORVANE/UPDATE");
    write_host(drive + "/KORVANE/KORVANE.EXE", "korvane product");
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
    for (const char* drive : {"C", "D"}) swap_disk(drive, {});
    write_host("CURDIR.DAT", "drive C\n");
    lay_out_product(c.drive);
    if (!c.update_folder) std::filesystem::remove(host(std::string(c.drive) + "/KORVANE/UPDATE"));
    swap_disk("A", {{"UPDT.EXE", read_file(UPDT_BIN)}});
    Outcome result = run(UPDATE_BIN, {"a:", c.destination}, {{"COMSPEC", COMMAND_BIN}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, cls() + update_banner() + update_installing() + update_closing());
    std::string drive = c.drive;
    // updt ran in the update folder and was deleted there afterwards.
    EXPECT_EQ(host_tree(drive + "/KORVANE/UPDATE"), Names{"UPDT.MRK"});
    EXPECT_EQ(read_host(drive + "/KORVANE/UPDATE/UPDT.MRK"), crlf(drive + ":\\KORVANE\\UPDATE\n"));
    EXPECT_EQ(host_tree("A"), Names{"UPDT.EXE"});
    // The destination drive is current, with its root as current folder.
    std::string state = machine_state();
    EXPECT_NE(state.find("drive " + drive), std::string::npos) << state;
    EXPECT_EQ(state.find("dir " + drive + " "), std::string::npos) << state;
  }
}

TEST_F(UpdateEndToEnd, CommandComFromPathWhenComspecIsUnset) {
  lay_out_product("C");
  swap_disk("A", {{"UPDT.EXE", read_file(UPDT_BIN)}});
  place_program(COMMAND_BIN, "R/BIN/command.com");
  Outcome result = run(UPDATE_BIN, {"a:", "c:"}, {{"PATH", host("R/BIN")}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(host_tree("C/KORVANE/UPDATE"), Names{"UPDT.MRK"});
}

TEST_F(UpdateEndToEnd, MissingUpdateDiskStillEndsWithTheClosingLines) {
  lay_out_product("C");
  Outcome result = run(UPDATE_BIN, {"a:", "c:"}, {{"COMSPEC", COMMAND_BIN}});
  EXPECT_EQ(result.status, 0);
  const std::string start = cls() + update_banner() + update_installing();
  ASSERT_GE(result.console.size(), start.size());
  EXPECT_EQ(result.console.substr(0, start.size()), start);
  // Only the unredirected start of updt may add its complaint in between.
  EXPECT_EQ(result.console.substr(result.console.size() - update_closing().size()),
            update_closing());
  EXPECT_EQ(host_tree("C/KORVANE/UPDATE"), Names{});
}

}  // namespace
}  // namespace install_test
