// BAGHAUL on a machine that is not set up right, and asked for its usage:
// what it says (standard output and error), its exit status, and that it
// leaves the machine as it found it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console_texts.h"
#include "test_machine.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

class Misconfigured : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.write("C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
    machine.mkdir("C/MAILOUT");
    // What a routing pass would change: a leftover work folder it would
    // clean up, a lone bag it would report and record in BAGHAUL.DAT.
    machine.write("C/MAILOUT/BAGHAUL.$$$/LEFT.OVR", "x");
    machine.write("C/MAILOUT/B0000001.ZIP", "x");
    machine.env["GTPATH"] = "C:\\GT";
  }
  RunResult run(const std::vector<std::string>& args = {}) {
    return machine.run(testing_support::bin_dir() + "/BAGHAUL", args);
  }
  // Every host entry of the machine with its contents, to compare before
  // and after a run.
  std::string snapshot() {
    return testing_support::shell("find . -exec ls -ld --time-style=+%s.%N {} + | sort; "
                                  "find . -type f -exec md5sum {} + | sort",
                                  machine.root())
        .out;
  }
  void expect_untouched(const std::string& before, const std::string& what) {
    EXPECT_EQ(snapshot(), before) << what;
    EXPECT_TRUE(machine.exists("C/MAILOUT/BAGHAUL.$$$/LEFT.OVR")) << what;
    EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.DAT")) << what;
  }
  TestMachine machine;
};

TEST_F(Misconfigured, ScheduleWithoutThisNodesAddressIsRefused) {
  struct Case {
    const char* schedule;
    const char* missing;
  } cases[] = {
      {"NODE=005\r\n", "NET="},
      {"NET=100\r\n", "NODE="},
      {"; laid out without --net/--node\r\nNET=\r\nNODE=\r\n", "NET= and NODE="},
      {"NET=100\r\nNODE=005\r\nNODE=\r\n", "NODE="},
      {"net=100\r\n NODE=005\r\n", "NET= and NODE="},
      {"", "NET= and NODE="},
  };
  for (const Case& c : cases) {
    machine.write("C/GT/SCHEDULE.BBS", c.schedule);
    std::string before = snapshot();
    RunResult r = run();
    EXPECT_EQ(r.out, kStart + "*** No " + c.missing +
                         " number in C:\\GT\\SCHEDULE.BBS: this node's address is unknown, "
                         "nothing is routed! ***\r\n")
        << c.schedule;
    EXPECT_EQ(r.status, 1) << c.schedule;
    expect_untouched(before, c.schedule);
  }
}

TEST_F(Misconfigured, HelpShowsTheUsageAndTouchesNothing) {
  for (const char* asked : {"--help", "-h", "/?", "-?"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{asked}, std::vector<std::string>{"debug", asked, "nodat"}}) {
      std::string before = snapshot();
      RunResult r = run(args);
      EXPECT_EQ(r.out.rfind("Usage: BAGHAUL [PKZ1] [DEBUG] [NODAT]\r\n", 0), 0u) << r.out;
      for (const char* named : {"GTPATH", "COMSPEC", "DOSROOT", "man BAGHAUL"})
        EXPECT_NE(r.out.find(named), std::string::npos) << asked << " does not name " << named;
      EXPECT_EQ(r.out.find("\x1b[2J"), std::string::npos) << asked << " clears the screen";
      EXPECT_EQ(r.err, "") << asked;
      EXPECT_EQ(r.status, 0) << asked;
      expect_untouched(before, asked);
    }
  }
  // Without a machine at all the usage is still there.
  machine.env.erase("DOSROOT");
  RunResult r = run({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: BAGHAUL", 0), 0u) << r.out << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Misconfigured, VersionShowsTheVersionLineAndTouchesNothing) {
  for (const char* asked : {"--version", "-V", "-v"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{asked}, std::vector<std::string>{"pkz1", asked}}) {
      std::string before = snapshot();
      RunResult r = run(args);
      EXPECT_EQ(r.out, "BAGHAUL version 1.20  Copyright (C) 1993, 1994 Wexcombe Data\r\n") << asked;
      EXPECT_EQ(r.err, "") << asked;
      EXPECT_EQ(r.status, 0) << asked;
      expect_untouched(before, asked);
    }
  }
  // Help asked for beside the version: the usage, as with zip.
  RunResult r = run({"--version", "--help"});
  EXPECT_EQ(r.out.rfind("Usage: BAGHAUL", 0), 0u) << r.out;
  machine.env.erase("DOSROOT");
  r = run({"--version"});
  EXPECT_EQ(r.out.rfind("BAGHAUL version 1.20", 0), 0u) << r.out << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST_F(Misconfigured, ParametersThatOnlyLookLikeHelpRouteAsBefore) {
  for (const char* parameter : {"--helpx", "-H", "/?/", "help", "-h-", "x/?", "--versions", "-vV",
                                "version", "/v", "-?-"}) {
    RunResult r = run({parameter});
    EXPECT_EQ(r.out, kStart + "Previous run must have failed!  Cleaning up temp dir!\r\n" +
                         "Lone b-bags not yet implemented!\r\n")
        << parameter;
    EXPECT_EQ(r.status, 0) << parameter;
    EXPECT_TRUE(machine.exists("C/GT/BAGHAUL.DAT")) << parameter;
    // The next run finds the machine as this one did.
    ASSERT_EQ(testing_support::shell("rm C/GT/BAGHAUL.DAT", machine.root()).status, 0);
    machine.write("C/MAILOUT/BAGHAUL.$$$/LEFT.OVR", "x");
  }
}

TEST_F(Misconfigured, HostSideFaultsAreExplainedOnStandardError) {
  struct Case {
    const char* what;
    std::string gtpath;
    std::string report;  // on standard output, as before
    int status;
    std::vector<std::string> hint;  // parts of the one line on standard error
  } cases[] = {
      {"a drive without a folder", "Q:\\GT",
       "Runtime error 152 at read_schedule Q:\\GT\\SCHEDULE.BBS.\r\n", 152,
       {"BAGHAUL: drive Q: has no folder: make ", machine.root() + "/Q",
        " (or a symlink to where the drive's files are)"}},
      {"GTPATH given as a host path", machine.host("C/GT"),
       "Runtime error 003 at read_schedule " + machine.host("C/GT") + "\\SCHEDULE.BBS.\r\n", 3,
       {"BAGHAUL: GTPATH is the host path " + machine.host("C/GT"),
        ": set it to a DOS path, such as C:\\GT"}},
  };
  for (const Case& c : cases) {
    machine.env["GTPATH"] = c.gtpath;
    std::string before = snapshot();
    RunResult r = run();
    EXPECT_EQ(r.out, kStart + c.report) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    ASSERT_FALSE(r.err.empty()) << c.what;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.what << ": " << r.err;
    for (const std::string& part : c.hint)
      EXPECT_NE(r.err.find(part), std::string::npos) << c.what << ": " << r.err;
    expect_untouched(before, c.what);
  }
  // The current drive itself without a folder: its host path is named.
  machine.env["GTPATH"] = "C:\\GT";
  ASSERT_EQ(testing_support::shell("mv C C.away", machine.root()).status, 0);
  RunResult r = run();
  EXPECT_EQ(r.out, kStart + "Runtime error 152 at read_schedule C:\\GT\\SCHEDULE.BBS.\r\n");
  EXPECT_EQ(r.status, 152);
  EXPECT_NE(r.err.find("make " + machine.root() + "/C "), std::string::npos) << r.err;
}

TEST_F(Misconfigured, DosPathFaultsGetNoHint) {
  machine.env["GTPATH"] = "C:\\NOSUCH";
  RunResult r = run();
  EXPECT_EQ(r.out, kStart + "Runtime error 003 at read_schedule C:\\NOSUCH\\SCHEDULE.BBS.\r\n");
  EXPECT_EQ(r.err, "");
}

// The state file and the lock file are the router's own: a symbolic link in
// their place (to a file outside the machine, or to nothing), a folder or a
// named pipe is refused with one line and status 1 before anything is
// written, on the machine or where the link points.
TEST_F(Misconfigured, StateAndLockFilesThatAreNoOrdinaryFilesAreRefused) {
  TestMachine outside("");
  outside.write("precious", "the sysop's own file\n");
  struct Case {
    const char* what;
    const char* name;  // in C:\GT
    std::string link_to;  // "" for no link
    const char* other;    // without a link: "dir" or "fifo"
  } cases[] = {
      {"the state file a link to a file outside", "BAGHAUL.DAT", outside.host("precious"), ""},
      {"the state file a dangling link", "BAGHAUL.DAT", outside.host("made"), ""},
      {"the state file a folder", "BAGHAUL.DAT", "", "dir"},
      {"the lock file a link to a file outside", "BAGHAUL.LCK", outside.host("precious"), ""},
      {"the lock file a dangling link", "BAGHAUL.LCK", outside.host("made"), ""},
      {"the lock file a named pipe", "BAGHAUL.LCK", "", "fifo"},
  };
  for (const Case& c : cases) {
    const std::string at = machine.host(std::string("C/GT/") + c.name);
    if (!c.link_to.empty())
      ASSERT_EQ(::symlink(c.link_to.c_str(), at.c_str()), 0) << c.what;
    else if (std::string(c.other) == "dir")
      machine.mkdir(std::string("C/GT/") + c.name);
    else
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << c.what;
    const std::string before = snapshot();
    RunResult r = run();
    EXPECT_EQ(r.out, kStart + "*** C:\\GT\\" + c.name +
                         " is no ordinary file (a symbolic link, a folder or a device): nothing "
                         "is routed! ***\r\n")
        << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(snapshot(), before) << c.what;
    EXPECT_TRUE(machine.exists("C/MAILOUT/BAGHAUL.$$$/LEFT.OVR")) << c.what;
    EXPECT_EQ(outside.read("precious"), "the sysop's own file\n") << c.what;
    EXPECT_FALSE(outside.exists("made")) << c.what;
    ASSERT_EQ(testing_support::shell(std::string("rm -r C/GT/") + c.name, machine.root()).status, 0);
  }
}

}  // namespace
