// BAGHAUL end to end on a throw-away machine: start-up, options, schedule,
// work-folder recovery, and the bag inventory with its state file. The bags
// here are lone bags, folders and empty group bags, which need no archiver.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "console_texts.h"
#include "test_machine.h"

namespace {

using testing_support::RunResult;
using testing_support::shell;
using testing_support::TestMachine;

// A machine with a schedule and an empty outbound folder. No interpreter or clock is set, since
// these bags never get as far as an archiver; the test that needs an interpreter sets its own.
class Baghaul : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.write("C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
    machine.mkdir("C/MAILOUT");
    machine.env["GTPATH"] = "C:\\GT";
  }
  RunResult run(const std::vector<std::string>& args = {}) {
    return machine.run(testing_support::programs::kBaghaul, args);
  }
  // Sets a host file's time (UTC, which is the runs' local time).
  void touch(const std::string& rel, const std::string& when) {
    // With -h a symbolic link would get the time itself, not the file it points to.
    ASSERT_EQ(shell("touch -h -d '" + when + " UTC' '" + machine.host(rel) + "'").status, 0);
  }
  TestMachine machine;
};

// The confirmations come in the fixed order pkz1, nodat, debug, whatever the order of the
// arguments. An option counts wherever its letters stand in an argument, in either case:
// "pkz1debug" sets two and "xNoDaTx" one, while "PKZ", "DEBU" and "NODA" are each a letter short.
TEST_F(Baghaul, OptionsAreConfirmedInTheirOwnOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string confirmations;
  } cases[] = {
      {{}, ""},
      {{"/debug", "nodata"},
       "BAGHAUL.DAT file updating disabled.\r\n\r\nDebugging output enabled.\r\n\r\n"},
      {{"pkz1debug"}, "PKUNZIP 1.x in use\r\n\r\nDebugging output enabled.\r\n\r\n"},
      {{"DEBUG", "PKZ1"}, "PKUNZIP 1.x in use\r\n\r\nDebugging output enabled.\r\n\r\n"},
      {{"xNoDaTx", "other", "Pkz1"},
       "PKUNZIP 1.x in use\r\n\r\nBAGHAUL.DAT file updating disabled.\r\n\r\n"},
      {{"PKZ", "DEBU", "NODA"}, ""},
  };
  // The runs share a machine, but the outbound folder stays empty, so nothing except the
  // confirmations can follow the banner.
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.out, kStart + c.confirmations);
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(Baghaul, WithoutGtpathNothingIsTouched) {
  machine.env.erase("GTPATH");
  // Either of these would draw a reaction from a normal run: the leftover file a clean-up, the
  // lone bag a line on the console and an entry in the state file.
  machine.write("C/MAILOUT/BAGHAUL.$$$/LEFT.OVR", "x");
  machine.write("C/MAILOUT/B0000001.ZIP", "x");
  for (const char* value : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    if (value != nullptr) machine.env["GTPATH"] = value;
    RunResult r = run({"debug"});
    // The options are confirmed before GTPATH is looked at, so the debug line still appears.
    EXPECT_EQ(r.out, kStart + "Debugging output enabled.\r\n\r\n*** GTPATH not set! ***\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(machine.exists("C/MAILOUT/BAGHAUL.$$$/LEFT.OVR"));
    EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.DAT"));
  }
}

// The three paths fail in different ways: no such folder (003), a folder without the file (002)
// and no such drive (152). The number in the report is also the exit status.
TEST_F(Baghaul, ScheduleFileFailuresEndTheRun) {
  struct Case {
    const char* gtpath;
    std::string report;
    int status;
  } cases[] = {
      {"C:\\NOSUCH", "Runtime error 003 at read_schedule C:\\NOSUCH\\SCHEDULE.BBS.\r\n", 3},
      {"C:\\MAILOUT", "Runtime error 002 at read_schedule C:\\MAILOUT\\SCHEDULE.BBS.\r\n", 2},
      {"Q:\\GT", "Runtime error 152 at read_schedule Q:\\GT\\SCHEDULE.BBS.\r\n", 152},
  };
  for (const Case& c : cases) {
    machine.env["GTPATH"] = c.gtpath;
    RunResult r = run({"nodat"});
    EXPECT_EQ(r.out, kStart + "BAGHAUL.DAT file updating disabled.\r\n\r\n" + c.report);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST_F(Baghaul, GtpathWithTrailingBackslashStillFindsTheSchedule) {
  machine.env["GTPATH"] = "C:\\GT\\";
  RunResult r = run();
  EXPECT_EQ(r.out, kStart);
  EXPECT_EQ(r.status, 0);
  // The state file has to land in the same folder too, not just the schedule be found there.
  EXPECT_TRUE(machine.exists("C/GT/BAGHAUL.DAT"));
}

// The three parts run on one machine and build on each other: each of the first two must remove
// the work folder before the next sets it up again.
TEST_F(Baghaul, LeftoverWorkFolder) {
  // Empty: removed without a word.
  machine.mkdir("C/MAILOUT/BAGHAUL.$$$");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart);
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$"));

  // With files: the message, the files erased, the folder removed.
  machine.write("C/MAILOUT/BAGHAUL.$$$/LIST", "B1\r\n");
  machine.write("C/MAILOUT/BAGHAUL.$$$/M0000001.MSG", "x");
  r = run();
  EXPECT_EQ(r.out, kStart + "Previous run must have failed!  Cleaning up temp dir!\r\n");
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$"));
  EXPECT_EQ(r.status, 0);

  // With a folder inside: erasing it is refused, and the run ends.
  machine.mkdir("C/MAILOUT/BAGHAUL.$$$/SUB");
  r = run();
  EXPECT_EQ(r.out, kStart + "Previous run must have failed!  Cleaning up temp dir!\r\n" +
                       "Runtime error 005 at purge_directory C:\\mailout\\baghaul.$$$\\SUB.\r\n");
  // Only files are erased, so a folder inside gives error 005, access denied. The run stops there
  // and does not go on with a work folder it could not empty.
  EXPECT_EQ(r.status, 5);
}

// Only names starting with B0 or G0 enter the inventory, so A0001234.ZIP and G1000001.ZIP appear
// neither on the console nor in the state file. Bags that could not be used are recorded all the
// same, which is why the second run calls them unchanged and does not complain again.
TEST_F(Baghaul, FirstAndSecondRunWithTheStateFile) {
  machine.write("C/MAILOUT/B0000001.ZIP", std::string(512, 'x'));
  machine.write("C/MAILOUT/A0001234.ZIP", "not a bag");
  machine.write("C/MAILOUT/G1000001.ZIP", "second character is not 0");
  machine.write("C/MAILOUT/G0001003.200", "");  // an empty group bag
  machine.mkdir("C/MAILOUT/G0SUB");             // a folder named like a bag
  // The DOS form of this time: the date is (1994-1980)*512 + 6*32 + 15 = 7375, the time 14*2048 +
  // 30*32 + 22/2 = 29643, and 7375*65536 + 29643 = 483357643.
  touch("C/MAILOUT/B0000001.ZIP", "1994-06-15 14:30:22");
  touch("C/MAILOUT/G0001003.200", "1994-06-15 14:30:22");
  // Set after the files are in place; a folder counts with size 0.
  touch("C/MAILOUT/G0SUB", "1994-06-15 14:30:22");

  RunResult first = run();
  EXPECT_EQ(first.out, kStart +
                           "Lone b-bags not yet implemented!\r\n"
                           "G0001003.200\r\nUnknown bag type.  Skipping.\r\n"
                           "G0SUB\r\nUnknown bag type.  Skipping.\r\n");
  EXPECT_EQ(first.status, 0);
  // 1994-06-15 14:30:22 packs to 483357643.
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"),
            "B0000001.ZIP 512 483357643\r\n"
            "G0001003.200 0 483357643\r\n"
            "G0SUB 0 483357643\r\n");
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$"));

  RunResult second = run();
  EXPECT_EQ(second.out, kStart +
                            "B0000001.ZIP - No change since last run.\r\n"
                            "G0001003.200 - No change since last run.\r\n"
                            "G0SUB - No change since last run.\r\n");

  // A new time makes the bag changed again.
  touch("C/MAILOUT/B0000001.ZIP", "1994-06-15 14:30:24");
  // Two seconds are the smallest step a DOS time can show, here from 483357643 to 483357644. The
  // size is the same, so the time alone marks the bag as changed.
  RunResult third = run();
  EXPECT_EQ(third.out, kStart +
                           "Lone b-bags not yet implemented!\r\n"
                           "G0001003.200 - No change since last run.\r\n"
                           "G0SUB - No change since last run.\r\n");
}

TEST_F(Baghaul, NodatReadsButNeverWritesTheStateFile) {
  machine.write("C/MAILOUT/B0000001.ZIP", "x");
  touch("C/MAILOUT/B0000001.ZIP", "1994-06-15 14:30:22");
  RunResult r = run({"nodat"});
  EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.DAT"));
  EXPECT_EQ(r.out, kStart + "BAGHAUL.DAT file updating disabled.\r\n\r\n" +
                       "Lone b-bags not yet implemented!\r\n");
  // Size 1 and the time set above, exactly the line a normal run would have written for this bag.
  std::string state = "B0000001.ZIP 1 483357643\r\n";
  machine.write("C/GT/BAGHAUL.DAT", state);
  touch("C/GT/BAGHAUL.DAT", "2000-01-01 00:00:00");
  r = run({"nodat"});
  EXPECT_EQ(r.out, kStart + "BAGHAUL.DAT file updating disabled.\r\n\r\n" +
                       "B0000001.ZIP - No change since last run.\r\n");
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), state);
}

TEST_F(Baghaul, EmptyOutboundLeavesAnEmptyStateFile) {
  machine.write("C/GT/BAGHAUL.DAT", "G0001003.200 1 2\r\n");
  // The recorded bag is gone, so its line goes too: the file is written anew and left empty, not
  // deleted.
  EXPECT_EQ(run().out, kStart);
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), "");
  shell("rm -rf '" + machine.host("C/MAILOUT") + "'");
  EXPECT_EQ(run().out, kStart);  // no outbound folder at all
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), "");
}

// A line counts only when it equals the bag's signature character for character. The new file is
// made from the bags found, not from the old lines, so the duplicate, the bag that is gone and the
// odd spellings all disappear from it.
TEST_F(Baghaul, StateLinesMatchOnlyExactly) {
  machine.write("C/MAILOUT/B0000001.ZIP", "x");
  machine.write("C/MAILOUT/B0000002.ZIP", "x");
  machine.write("C/MAILOUT/B0000003.ZIP", "x");
  for (const char* b : {"B0000001.ZIP", "B0000002.ZIP", "B0000003.ZIP"})
    touch(std::string("C/MAILOUT/") + b, "1994-06-15 14:30:22");
  machine.write("C/GT/BAGHAUL.DAT",
                "B0000001.ZIP 1 483357643\r\n"   // matches
                "B0000001.ZIP 1 483357643\r\n"   // a duplicate does no harm
                "b0000002.zip 1 483357643\r\n"   // letter case differs
                "B0000003.ZIP 1 483357643 \r\n"  // trailing blank
                "G0009999.999 5 483357643\r\n"   // a bag that is gone
                "\x1a");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "B0000001.ZIP - No change since last run.\r\n"
                       "Lone b-bags not yet implemented!\r\n"
                       "Lone b-bags not yet implemented!\r\n");
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"),
            "B0000001.ZIP 1 483357643\r\nB0000002.ZIP 1 483357643\r\n"
            "B0000003.ZIP 1 483357643\r\n");
}

TEST_F(Baghaul, ABigBagCountsAsUnchangedOnTheNextRun) {
  // 10,000,000 bytes or more and a 1990s time make a signature of more than
  // 30 characters; the whole signature is kept, so the bag still matches.
  machine.write("C/MAILOUT/B0000001.ZIP", "");
  // Makes the file longer without writing twelve million bytes to it.
  ASSERT_EQ(truncate(machine.host("C/MAILOUT/B0000001.ZIP").c_str(), 12345678), 0);
  touch("C/MAILOUT/B0000001.ZIP", "1994-06-15 14:30:22");
  run();
  // The line has 12 + 1 + 8 + 1 + 9 = 31 characters; cut at 30 it would lose the last digit of the
  // time and never match again.
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), "B0000001.ZIP 12345678 483357643\r\n");
  EXPECT_EQ(run().out, kStart + "B0000001.ZIP - No change since last run.\r\n");
}

// The name ends at the first blank of the signature. Taking a fixed 12 characters would give "G0X
// 0 483357" here and lead to a file that does not exist.
TEST_F(Baghaul, ShortNamesDoNotCarryTheSizeIntoPaths) {
  machine.write("C/MAILOUT/G0X", "");
  touch("C/MAILOUT/G0X", "1994-06-15 14:30:22");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart + "G0X\r\nUnknown bag type.  Skipping.\r\n");
  EXPECT_EQ(machine.read("C/GT/BAGHAUL.DAT"), "G0X 0 483357643\r\n");
}

TEST_F(Baghaul, MoreBagsThanTheTableHolds) {
  // 4096 fit; the one past the end is left for the next run, which the
  // status says, and that run takes it first. The bags the first run did
  // keep their lines whether or not they find a place again.
  ASSERT_EQ(shell("cd '" + machine.host("C/MAILOUT") +
                  "' && i=0; while [ $i -le 4096 ]; do : > $(printf 'B0%06d.ZIP' $i); "
                  "i=$((i+1)); done")
                .status,
            0);
  const std::string kTableFull = "Too many bags in MAILOUT: the rest are left for a later run.\r\n";
  const std::string kLone = "Lone b-bags not yet implemented!\r\n";
  auto count_of = [](const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  RunResult r = run();
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(count_of(r.out, kTableFull), 1u);
  EXPECT_EQ(count_of(r.out, kLone), 4096u);
  std::string state = machine.read("C/GT/BAGHAUL.DAT");
  EXPECT_NE(state.find("B0004095.ZIP 0 "), std::string::npos);
  EXPECT_EQ(state.find("B0004096.ZIP"), std::string::npos);
  r = run();
  EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
  EXPECT_EQ(count_of(r.out, kTableFull), 0u);
  EXPECT_EQ(count_of(r.out, kLone), 1u);
  EXPECT_EQ(count_of(r.out, " - No change since last run.\r\n"), 4095u);
  state = machine.read("C/GT/BAGHAUL.DAT");
  EXPECT_EQ(count_of(state, "\r\n"), 4097u);
  EXPECT_NE(state.find("B0004096.ZIP 0 "), std::string::npos);
  // The next run finds every bag unchanged and keeps every line (a kept
  // line may come in another place).
  auto sorted_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(text.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.out, kLone), 0u);
  EXPECT_TRUE(sorted_lines(machine.read("C/GT/BAGHAUL.DAT")) == sorted_lines(state));
}

// Writing to /dev/full fails as on a full disk. The exec puts BAGHAUL in the place of the shell,
// so the status is its own; with the console gone, the status is all there is to check.
TEST_F(Baghaul, AFailedConsoleWriteEndsTheRun) {
  RunResult r =
      machine.run("/bin/sh", {"-c", "exec " + testing_support::bin_dir() + "/BAGHAUL > /dev/full"});
  EXPECT_EQ(r.status, 29);
}

TEST_F(Baghaul, CtrlBreakEndsTheRunSilentlyWith255) {
  // The interpreter here only leaves a sign that it runs and waits, so the
  // break, sent once the sign is there, arrives while BAGHAUL waits for it.
  const std::string sign = machine.host("started");
  // The mode makes the script executable, and the sleep keeps it running long enough for the break
  // to arrive.
  machine.write("slow.sh", "#!/bin/sh\n: > '" + sign + "'\nsleep 1\n", 0755);
  machine.env["COMSPEC"] = machine.host("slow.sh");
  // The start of a ZIP header is enough for the bag to be taken for a ZIP and the interpreter to
  // be called. The length is given because the text holds NUL bytes.
  machine.write("C/MAILOUT/G0001003.200", std::string("PK\x03\x04\x14\x00\x00\x00", 8));
  testing_support::RunOptions options;
  // If the sign never appeared, the shell loop would wait forever; the deadline bounds that.
  options.deadline_ms = 30000;
  RunResult r =
      machine.run("/bin/sh",
                  {"-c", std::string(testing_support::programs::kBaghaul) + " & until [ -e '" +
                             sign + "' ]; do sleep 0.01; done; kill -INT $!; wait $!"},
                  options);
  // This is BAGHAUL's own exit status: a process killed by the signal would make the shell report
  // 130.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, kStart + "G0001003.200\r\n");
}

}  // namespace
