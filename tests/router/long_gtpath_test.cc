// A GTPATH so long that the names of the files in it (SCHEDULE.BBS,
// BAGHAUL.DAT, BAGHAUL.LCK) would be cut at the router's 255 characters:
// a cut path names another file, so the run refuses it with one line before
// it reads or writes anything.
#include <gtest/gtest.h>

#include <string>

#include "test_machine.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

TEST(LongGtpath, AGtpathWithoutRoomForItsFileNamesIsRefused) {
  TestMachine machine;
  // 27 folders of 8 characters: "C:" and 243 characters, 245 in all, so
  // that "\SCHEDULE.BBS" would be cut to "\SCHEDULE." (and the file of
  // that name read); two folders fewer, 227, leave room.
  std::string dos = "C:", host = "C";
  for (int i = 0; i < 27; ++i) {
    const std::string folder = "FOLDER" + std::to_string(10 + i);
    dos += "\\" + folder;
    host += "/" + folder;
    if (i == 25) {
      machine.write(host + "/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
      machine.env["GTPATH"] = dos;
    }
  }
  machine.write(host + "/SCHEDULE", "NET=100\r\nNODE=005\r\n");
  machine.mkdir("C/MAILOUT");
  machine.write("C/MAILOUT/B0000001.ZIP", "x");
  RunResult fits = machine.run(testing_support::bin_dir() + "/BAGHAUL", {});
  EXPECT_EQ(fits.status, 0) << fits.out;

  machine.env["GTPATH"] = dos;
  const std::string before =
      testing_support::shell("find . -exec ls -ld --time-style=+%s.%N {} + | sort", machine.root())
          .out;
  RunResult r = machine.run(testing_support::bin_dir() + "/BAGHAUL", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            std::string("\x1b[2J\r\n") +
                "BAGHAUL version 1.20  Copyright (C) 1993, 1994 Wexcombe Data\r\n\r\n" +
                "*** GTPATH is longer than 242 characters: its files cannot be named! ***\r\n");
  EXPECT_EQ(
      testing_support::shell("find . -exec ls -ld --time-style=+%s.%N {} + | sort", machine.root())
          .out,
      before);
}

}  // namespace
