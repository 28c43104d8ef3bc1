// BAGHAUL's state file is written beside the old one, as BAGHAUL.NEW, and
// put in its place whole: whatever a run cut short left under the new name
// does not get in the way, and is never written through; a state file that
// cannot be replaced ends the run and stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console_texts.h"
#include "test_machine.h"

namespace {

using testing_support::RunResult;
using testing_support::shell;
using testing_support::TestMachine;

// A lone bag, which needs no archiver and gets one line of the state file.
class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.write("C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
    machine.write("C/MAILOUT/B0000001.ZIP", "x");
    ASSERT_EQ(
        shell("touch -d '1994-06-15 14:30:22 UTC' '" + machine.host("C/MAILOUT/B0000001.ZIP") + "'")
            .status,
        0);
    machine.env["GTPATH"] = "C:\\GT";
  }
  RunResult run() { return machine.run(testing_support::programs::kBaghaul, {}); }

  const std::string kLoneBag = "Lone b-bags not yet implemented!\r\n";
  const std::string kState = "B0000001.ZIP 1 483357643\r\n";
  TestMachine machine;
};

TEST_F(StateFile, WhatAnEarlierRunLeftUnderTheNewNameIsReplaced) {
  machine.write("C/GT/BAGHAUL.DAT", "G0009999.999 5 483357643\r\n");
  machine.write("C/GT/BAGHAUL.NEW", "half a state line from a run cut sh");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart + kLoneBag);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), kState);
  EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.NEW"));
}

TEST_F(StateFile, ALinkUnderTheNewNameIsNeverWrittenThrough) {
  machine.write("outside.txt", "not the router's\r\n");
  ASSERT_EQ(
      ::symlink(machine.host("outside.txt").c_str(), machine.host("C/GT/BAGHAUL.NEW").c_str()), 0);
  RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(machine.read("outside.txt"), "not the router's\r\n");
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), kState);
  EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.NEW"));
}

TEST_F(StateFile, AStateFileThatCannotBeReplacedEndsTheRunAndStays) {
  machine.write("C/GT/BAGHAUL.DAT", "G0009999.999 5 483357643\r\n");
  machine.chmod("C/GT/BAGHAUL.DAT", 0444);
  RunResult r = run();
  EXPECT_EQ(r.out,
            kStart + kLoneBag + "Runtime error 005 at write_state_file C:\\GT\\BAGHAUL.DAT.\r\n");
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), "G0009999.999 5 483357643\r\n");
  EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.NEW"));
}

}  // namespace
