// BAGHAUL end to end with real bags: group bags made by Debian's zip and arc
// holding interior bags holding messages, routed through our command
// interpreter and archivers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_texts.h"
#include "test_machine.h"

namespace {

using testing_support::RunResult;
using testing_support::shell;
using testing_support::TestMachine;

// Builds a message as CR LF text: the FROM, TO and SUBJ lines, the route line, a blank line, the
// body, one more CR LF and the ".ORIGIN:" line. An empty route or origin leaves its line out
// altogether, which is how the tests make messages that carry no route yet or that name no origin.
std::string message(const std::string& from, const std::string& to, const std::string& route,
                    const std::string& origin, const std::string& body = "Hello there.\r\n") {
  std::string m = "FROM: " + from + "\r\n  TO: " + to + "\r\nSUBJ: Test\r\n";
  if (!route.empty()) m += "  Route: " + route + "\r\n";
  m += "\r\n" + body + "\r\n";
  if (!origin.empty()) m += ".ORIGIN: " + origin + "\r\n";
  return m;
}

class Bags : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.write("C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
    machine.mkdir("C/MAILOUT");
    machine.mkdir("stage");
    machine.env["GTPATH"] = "C:\\GT";
    // The router starts the archivers through this interpreter, which looks for them on PATH.
    machine.env["COMSPEC"] = testing_support::programs::kCommand;
    machine.env["DOSCLOCK"] = "1994-06-16 14:05:00";  // a Thursday: stamp th14
  }

  // Adds files of the staging folder to an archive there, with a reference tool.
  void zip(const std::string& archive, const std::vector<std::string>& files,
           const std::string& options = "") {
    // The command runs inside the staging folder, so members are named relative to it. The single
    // quotes carry names such as "M 1.MSG" and "M|2.MSG" through the shell; a name that itself
    // holds a single quote would break the command. Members go in as listed, and the tests rely on
    // that order in the router's output.
    std::string cmd = "zip -q -X " + options + " '" + archive + "'";
    for (auto& f : files) cmd += " '" + f + "'";
    RunResult r = shell(cmd, machine.host("stage"));
    // A failed ASSERT returns from this helper only: the test is marked failed, but its next line
    // still runs.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void arc(const std::string& archive, const std::vector<std::string>& files) {
    std::string cmd = "arc a '" + archive + "'";
    for (auto& f : files) cmd += " '" + f + "'";
    // What arc writes to standard output is dropped; its status and error text decide.
    RunResult r = shell(cmd + " >/dev/null", machine.host("stage"));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void stage(const std::string& name, const std::string& bytes) {
    machine.write("stage/" + name, bytes);
  }
  void to_outbound(const std::string& name) {
    ASSERT_EQ(shell("cp '" + machine.host("stage/" + name) + "' '" +
                    machine.host("C/MAILOUT/" + name) + "'")
                  .status,
              0);
  }
  // A member of a member of a group bag in the outbound folder, via unzip.
  std::string zipped_message(const std::string& group, const std::string& interior,
                             const std::string& member) {
    // The interior bag has to become a file before the second unzip can read it. The shell's
    // process number in its name keeps parallel tests apart, and rc saves the status of the unzip
    // commands, which the rm would otherwise replace. A member that is missing therefore fails the
    // check below and is not mistaken for an empty one.
    RunResult r = shell("unzip -p '" + machine.host("C/MAILOUT/" + group) + "' '" + interior +
                        "' > /tmp/interior.$$ && unzip -p /tmp/interior.$$ '" + member +
                        "'; rc=$?; rm -f /tmp/interior.$$; exit $rc");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // Runs within a test share one machine, so the state file and a work folder left by one run are
  // there for the next.
  RunResult run(const std::vector<std::string>& args = {}) {
    return machine.run(testing_support::programs::kBaghaul, args);
  }

  TestMachine machine;
};

TEST_F(Bags, OneGroupBagOneInteriorBagOneMessage) {
  std::string original = message("Bert", "Ada", "", "300/007 Back Porch");
  stage("M0000001.MSG", original);
  zip("B0000001.ZIP", {"M0000001.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");

  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001003.200\r\n"
                       "  B0000001.ZIP\r\n"
                       "    M0000001.MSG - Bert -> Ada\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Built without an origin, the message ends after its body, so the new route line can be added
  // just before the ".ORIGIN:" line, where the router has to put it.
  std::string expected = message("Bert", "Ada", "", "", "Hello there.\r\n") +
                         "  Route: 300/7 */* 100/5th14 200/3\r\n.ORIGIN: 300/007 Back Porch\r\n";
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "M0000001.MSG"), expected);
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$"));
  // Tests the checksums of the whole group bag, not only of the member read above.
  EXPECT_EQ(shell("unzip -tq '" + machine.host("C/MAILOUT/G0001003.200") + "'").status, 0);

  // The state file holds the bag as the router left it.
  RunResult again = run();
  // Had the state file kept the size and time from before the rewrite, this run would take the bag
  // as changed and stamp the message a second time.
  EXPECT_EQ(again.out, kStart + "G0001003.200 - No change since last run.\r\n");
}

// With "debug" on, the trace text falls between the message name and " - Bert -> Ada", so what is
// one line in a plain run is spread over four here. A ZIP bag gets no "Filetype" line, unlike the
// ARC bags further down.
TEST_F(Bags, DebugLinesAroundOneMessage) {
  stage("M0000001.MSG", message("Bert", "Ada", "", "300/007 Back Porch"));
  zip("B0000001.ZIP", {"M0000001.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");
  RunResult r = run({"debug"});
  EXPECT_EQ(r.out, kStart +
                       "Debugging output enabled.\r\n\r\n"
                       "G0001003.200\r\n"
                       "  B0000001.ZIP\r\n"
                       "    M0000001.MSG [DEBUG: origln <> netnode]\r\n"
                       " DEBUG: [p = 0]\r\n"
                       " DEBUG: [Route type 2]\r\n"
                       " - Bert -> Ada\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n"
                       " DEBUG: [RMDIR]\r\n"
                       " DEBUG: [RMDIR done]\r\n");
}

// Each message is left alone for a different reason: it comes from this very node (100/005), it is
// encrypted, or it has no origin. With nothing to put back, the group bag must not be repacked.
TEST_F(Bags, MessagesThatAreNotRewrittenLeaveTheBagAsItWas) {
  stage("M0000001.MSG", message("Ada", "All", "100/5m9 200/3", "100/005 Home"));  // type 5
  // The origin is another node, so this message would be routed if the ".EC" line did not mark it
  // as encrypted.
  stage("M0000002.MSG", "FROM: X\r\n.EC\r\nsecret\r\n.ORIGIN: 300/007 Far\r\n");
  stage("M0000003.MSG", message("Cora", "All", "300/7m9", ""));  // no ".ORIGIN:" line
  zip("B0000001.ZIP", {"M0000001.MSG", "M0000002.MSG", "M0000003.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");
  std::string before = machine.read("C/MAILOUT/G0001003.200");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001003.200\r\n  B0000001.ZIP\r\n"
                       "    M0000001.MSG - No processing done.\r\n"
                       "    M0000002.MSG - Encrypted, skipped.\r\n"
                       "    M0000003.MSG - No processing done.\r\n");
  // Compares the raw archive, so that a bag repacked with the same messages could be noticed too.
  EXPECT_EQ(machine.read("C/MAILOUT/G0001003.200"), before);
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$"));
}

// Of the message below, both old route lines go and 999/9 is written in front of each ".ORIGIN:"
// line. The text after the Ctrl-Z is dropped and the last line gains its CR LF. The literal is
// split after "\x1a" because the "a" and "f" of "after" would otherwise be read as more hex
// digits.
TEST_F(Bags, RewriteKeepsEveryOtherLineByteForByte) {
  // Longer than 255 characters, so a line cut at the length of a classic DOS string would show.
  std::string long_line(300, 'L');
  // A CR without an LF does not end a line, and the empty line at the end of the body has to
  // survive as well.
  std::string body = long_line + "\r\nA lone\rCR stays.\r\n\r\n";
  // Two ".ORIGIN:" lines, an old route line in the body, no CR LF after the
  // last line, and a Ctrl-Z with text after it.
  std::string original = "FROM: Bert\r\n  TO: Ada\r\n  Route: 400/1m9\r\n" + body +
                         ".ORIGIN: 400/001 First\r\nmiddle\r\n  Route: 999/9\r\n"
                         ".ORIGIN: 300/007 Second"
                         "\x1a"
                         "after the end\r\n";
  stage("M0000001.MSG", original);
  zip("B0000001.ZIP", {"M0000001.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");
  RunResult r = run();
  // The last "  Route:" line gives the route, the last ".ORIGIN:" line the
  // origin; no route type matches, so the route is written back as it was.
  EXPECT_NE(r.out.find("    M0000001.MSG - Bert -> Ada\r\n    Route: 999/9\r\n"), std::string::npos)
      << r.out;
  std::string route = "  Route: 999/9\r\n";
  // The expected text repeats the body unchanged and has the route twice, once for each origin
  // line.
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "M0000001.MSG"),
            "FROM: Bert\r\n  TO: Ada\r\n" + body + route + ".ORIGIN: 400/001 First\r\nmiddle\r\n" +
                route + ".ORIGIN: 300/007 Second\r\n");
}

TEST_F(Bags, EmptyMessageComesBackAsOneRoutelessLine) {
  // An empty message has no ".ORIGIN:" line, so it stays as it is.
  stage("M0000001.MSG", "");
  zip("B0000001.ZIP", {"M0000001.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");
  RunResult r = run();
  EXPECT_NE(r.out.find("    M0000001.MSG - No processing done.\r\n"), std::string::npos);
  // The helper also checks the status of unzip, so "" here means a member of length zero that is
  // still in the bag.
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "M0000001.MSG"), "");
}

TEST_F(Bags, TwoInteriorBagsInOrderAndOtherMembersPassedOver) {
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  stage("M0000002.MSG", message("C", "D", "300/7m9 400/1", "300/007 X"));
  stage("m0000003.msg", message("E", "F", "", "300/007 X"));  // lower case: passed over
  stage("README.TXT", "not a message\r\n");
  zip("B0000001.ZIP", {"M0000001.MSG", "m0000003.msg", "README.TXT"});
  zip("B0000002.ZIP", {"M0000002.MSG"});
  zip("G0001003.200", {"B0000001.ZIP", "G0009999.ZIP", "B0000002.ZIP"}, "");
  to_outbound("G0001003.200");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001003.200\r\n"
                       "  B0000001.ZIP\r\n"
                       "    M0000001.MSG - A -> B\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n"
                       "  B0000002.ZIP\r\n"
                       "    M0000002.MSG - C -> D\r\n"
                       "    Route: 300/7m9 400/1 */* 100/5th14 200/3\r\n");
  // The interior bag was repacked for M0000001.MSG, and the member passed over must come through
  // that without a stamp.
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "m0000003.msg"),
            message("E", "F", "", "300/007 X"));
}

// The members are taken in archive order, so the bag before NOPROC is routed and the one behind it
// is not. The output ends with a beep and no text.
TEST_F(Bags, NoprocAfterSomeInteriorBagsStopsTheGroupBag) {
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  zip("B0000001.ZIP", {"M0000001.MSG"});
  stage("NOPROC", "");
  // Both interior bags hold the same message, so only their place before or after NOPROC can make
  // a difference.
  ASSERT_EQ(shell("cp B0000001.ZIP B0000002.ZIP", machine.host("stage")).status, 0);
  zip("G0001003.200", {"B0000001.ZIP", "NOPROC", "B0000002.ZIP"});
  to_outbound("G0001003.200");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001003.200\r\n  B0000001.ZIP\r\n"
                       "    M0000001.MSG - A -> B\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n"
                       "\x07");
  // The work folder stays, empty; the next run removes it without a word.
  EXPECT_TRUE(machine.list("C/MAILOUT/BAGHAUL.$$$").empty());
  // Without a route line, this message shows that the bag behind NOPROC was never opened for
  // routing.
  EXPECT_EQ(zipped_message("G0001003.200", "B0000002.ZIP", "M0000001.MSG"),
            message("A", "B", "", "300/007 X"));
}

// The refusal comes right after the name of the group bag, with no interior bag listed, so the
// members of the group bag itself decide it. The bag before it is routed as usual, which shows
// that the option does not stop old bags.
TEST_F(Bags, Pkz1ListsOldBagsAndRefusesNewOnes) {
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  zip("B0000001.ZIP", {"M0000001.MSG"}, "-0");  // stored: needs version 1.0
  zip("G0001003.200", {"B0000001.ZIP"}, "-0");
  zip("B0000002.ZIP", {"M0000001.MSG"}, "-9");  // deflated: needs 2.0
  zip("G0001004.200", {"B0000002.ZIP"}, "-9");
  to_outbound("G0001003.200");
  to_outbound("G0001004.200");
  // Taken before the run, to show that a refused bag is not changed by a single byte.
  std::string refused_before = machine.read("C/MAILOUT/G0001004.200");
  RunResult r = run({"pkz1"});
  EXPECT_EQ(r.out, kStart +
                       "PKUNZIP 1.x in use\r\n\r\n"
                       "G0001003.200\r\n  B0000001.ZIP\r\n"
                       "    M0000001.MSG - A -> B\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n"
                       "G0001004.200\r\n"
                       "Cannot process - need newer PKUNZIP! \r\n"
                       "\x07");
  EXPECT_EQ(machine.read("C/MAILOUT/G0001004.200"), refused_before);
  EXPECT_TRUE(machine.list("C/MAILOUT/BAGHAUL.$$$").empty());
}

// None of the four kinds of bad bag ends the run or changes its status from 0. The last group bag
// mixes a bad interior bag with a good one: the good one is routed, to 200/4 because the bag is
// G0001004.200.
TEST_F(Bags, BadBagsAreSkippedAndTheRestIsRouted) {
  machine.write("C/MAILOUT/G0001001.200", "");                                  // zero length
  machine.write("C/MAILOUT/G0001002.200", "garbage, not an archive");           // unknown kind
  // The length is given because the text ends in a NUL byte, which a plain C string would lose.
  machine.write("C/MAILOUT/G0001003.200", std::string("\x60\xea\x10\x00", 4));  // ARJ
  stage("B0000001.ZIP", "this interior bag is no archive");
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  zip("B0000002.ZIP", {"M0000001.MSG"});
  zip("G0001004.200", {"B0000001.ZIP", "B0000002.ZIP"});
  to_outbound("G0001004.200");
  std::string arj = machine.read("C/MAILOUT/G0001003.200");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001001.200\r\nUnknown bag type.  Skipping.\r\n"
                       "G0001002.200\r\nUnknown bag type.  Skipping.\r\n"
                       "G0001003.200\r\n  !!! BAG IS ARJ FORMAT !!! \r\n"
                       "G0001004.200\r\n"
                       "  B0000001.ZIP\r\nUnknown bag type.  Skipping.\r\n"
                       "  B0000002.ZIP\r\n"
                       "    M0000001.MSG - A -> B\r\n"
                       "    Route: 300/7 */* 100/5th14 200/4\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(machine.read("C/MAILOUT/G0001003.200"), arj);
  EXPECT_EQ(machine.read("C/MAILOUT/G0001001.200"), "");
  // The group bag was repacked for B0000002.ZIP; the interior bag that could not be read must
  // still be in it, unchanged.
  RunResult kept = shell("unzip -p '" + machine.host("C/MAILOUT/G0001004.200") + "' B0000001.ZIP");
  EXPECT_EQ(kept.out, "this interior bag is no archive");
  EXPECT_TRUE(machine.list("C/MAILOUT/BAGHAUL.$$$").empty());
}

TEST_F(Bags, ABagTheArchiverCouldNotListIsTakenAgainByTheNextRun) {
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  zip("B0000001.ZIP", {"M0000001.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");
  // The archivers are not on PATH: the interpreter finds no PKUNZIP, which
  // is a fault of this machine: the run ends there, the state file untouched.
  std::string path = machine.env["PATH"];
  // Only the system folders stay on PATH, so the interpreter itself starts but finds no archiver.
  machine.env["PATH"] = "/usr/bin:/bin";
  RunResult r = run();
  EXPECT_EQ(
      r.out,
      kStart + "G0001003.200\r\nCannot start PKUNZIP: not found on PATH, or not runnable.\r\n");
  EXPECT_EQ(r.status, 2);
  // Had the bag been recorded now, the next run would report "No change since last run." and its
  // message would never be routed.
  EXPECT_FALSE(machine.exists("C/GT/BAGHAUL.DAT"));
  machine.env["PATH"] = path;
  r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001003.200\r\n  B0000001.ZIP\r\n"
                       "    M0000001.MSG - A -> B\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n");
}

// A blank would split a name into two arguments and a "|" would start a pipe, so such members are
// named on the console and left where they are. The safe members beside them are still routed, at
// both levels.
TEST_F(Bags, UnsafeMemberNamesNeverReachACommandLine) {
  stage("M 1.MSG", message("A", "B", "", "300/007 X"));
  stage("M|2.MSG", message("A", "B", "", "300/007 X"));
  stage("M0000003.MSG", message("C", "D", "", "300/007 X"));
  zip("B0000001.ZIP", {"M 1.MSG", "M|2.MSG", "M0000003.MSG"});
  // The contents do not matter, since the bag is passed over by its name before it is opened.
  stage("B 1.ZIP", "x");
  zip("G0001003.200", {"B 1.ZIP", "B0000001.ZIP"});
  to_outbound("G0001003.200");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0001003.200\r\n"
                       "  B 1.ZIP - Unsafe name, passed over.\r\n"
                       "  B0000001.ZIP\r\n"
                       "    M 1.MSG - Unsafe name, passed over.\r\n"
                       "    M|2.MSG - Unsafe name, passed over.\r\n"
                       "    M0000003.MSG - C -> D\r\n"
                       "    Route: 300/7 */* 100/5th14 200/3\r\n");
  // Passed over means kept: the message is still in the repacked bag, without a stamp.
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "M|2.MSG"),
            message("A", "B", "", "300/007 X"));
}

TEST_F(Bags, AMessageInAFolderCostsNoMessageOfItsName) {
  // An interior bag with SUB/M0000001.MSG before M0000001.MSG lists that
  // name twice. The message put back replaces the plain member, so the one
  // taken out must be the plain member too, or the folder's message would
  // be stamped in its place and the plain one lost.
  std::string in_folder = message("Alice", "All", "", "300/007 Back Porch", "Folder.\r\n");
  // Sender and body differ from the message in the folder, so a mix-up of the two cannot pass
  // unnoticed.
  std::string plain = message("Bob", "All", "", "300/007 Back Porch", "Plain.\r\n");
  stage("SUB/M0000001.MSG", in_folder);
  stage("M0000001.MSG", plain);
  // The folder's message goes first, so that taking the first match for the name would pick the
  // wrong one.
  zip("B0000001.ZIP", {"SUB/M0000001.MSG", "M0000001.MSG"});
  zip("G0001003.200", {"B0000001.ZIP"});
  to_outbound("G0001003.200");

  RunResult r = run();
  EXPECT_EQ(r.status, 0) << r.out;
  std::string stamped = plain;
  // The stamp belongs just before the origin line; everything else of the plain message has to
  // stay as it was.
  stamped.insert(stamped.find(".ORIGIN:"), "  Route: 300/7 */* 100/5th14 200/3\r\n");
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "M0000001.MSG"), stamped);
  EXPECT_EQ(zipped_message("G0001003.200", "B0000001.ZIP", "SUB/M0000001.MSG"), in_folder);
}

TEST_F(Bags, ArcBagsMadeByArc) {
  // Names without runs of one character keep arc from packing the group bag,
  // so it stores it (method 2); the interior bag is crunched (method 8).
  stage("M1234567.MSG", message("A", "B", "300/7m9 100/5", "300/007 X"));
  arc("B1234567.ARC", {"M1234567.MSG"});
  arc("G0002004.300", {"B1234567.ARC"});
  to_outbound("G0002004.300");
  RunResult r = run({"debug"});
  EXPECT_EQ(r.out, kStart +
                       "Debugging output enabled.\r\n\r\n"
                       "G0002004.300\r\n"
                       " DEBUG: [Filetype = ARC]\r\n"
                       "  B1234567.ARC\r\n"
                       " DEBUG: [Filetype = ARC]\r\n"
                       "    M1234567.MSG [DEBUG: origln <> netnode]\r\n"
                       " DEBUG: [Route type 4.1]\r\n"
                       " - A -> B\r\n"
                       "    Route: 300/7m9 100/5th14 300/4\r\n"
                       " DEBUG: [RMDIR]\r\n"
                       " DEBUG: [RMDIR done]\r\n");
  // Take the message back out with the reference tools.
  RunResult out = shell("mkdir x && cd x && arc xo '" + machine.host("C/MAILOUT/G0002004.300") +
                            "' >/dev/null && arc p B1234567.ARC M1234567.MSG",
                        machine.host("stage"));
  EXPECT_NE(out.out.find("  Route: 300/7m9 100/5th14 300/4\r\n.ORIGIN: 300/007 X\r\n"),
            std::string::npos)
      << out.out << out.err;
  // A second reader of ARC files, independent of arc, has to accept the rewritten bag as well.
  EXPECT_EQ(shell("nomarch -t '" + machine.host("C/MAILOUT/G0002004.300") + "'").status, 0);
  // The router's own rewrite keeps the bag recognisable: the next run sees it unchanged.
  EXPECT_EQ(run().out, kStart + "G0002004.300 - No change since last run.\r\n");
}

TEST_F(Bags, AnArcBagWhoseFirstMemberIsPackedIsOfUnknownKind) {
  // Runs of one digit in the names make arc pack the interior bag (method 3).
  // The message's time is fixed: its bytes in the interior bag's header
  // decide between packing and the other methods too.
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  machine.set_mtime("stage/M0000001.MSG", 771775200);  // 1994-06-16 14:00 UTC
  arc("B0000001.ARC", {"M0000001.MSG"});
  arc("G0002004.300", {"B0000001.ARC"});
  to_outbound("G0002004.300");
  // An ARC member starts with the byte 1A and then its method. The test only means something when
  // arc really chose method 3, so it stops here if it did not.
  ASSERT_EQ(machine.read("C/MAILOUT/G0002004.300").substr(0, 2), "\x1a\x03");
  std::string before = machine.read("C/MAILOUT/G0002004.300");
  EXPECT_EQ(run().out, kStart + "G0002004.300\r\nUnknown bag type.  Skipping.\r\n");
  EXPECT_EQ(machine.read("C/MAILOUT/G0002004.300"), before);
}

// The counterpart to the test above: names of the same kind, but packed by our own PKARC, have to
// give a bag the router knows as ARC.
TEST_F(Bags, ArcBagsPackedByPkarcStayRecognisable) {
  // Names with runs of one digit, which would make a packed first member.
  stage("M0000001.MSG", message("A", "B", "", "300/007 X"));
  // The order matters: the first pass packs the message into the interior bag, the second packs
  // that bag into the group bag. Spelling out the type of the first pair fixes the type of the
  // whole list.
  for (auto [archive, file] :
       {std::pair<const char*, const char*>{"C:\\STAGE\\B0000001.ARC", "C:\\STAGE\\M0000001.MSG"},
        {"C:\\MAILOUT\\G0002004.300", "C:\\STAGE\\B0000001.ARC"}}) {
    // Done on both passes, which does no harm: the second only copies the same message again.
    machine.mkdir("C/STAGE");
    shell("cp '" + machine.host("stage/M0000001.MSG") + "' '" + machine.host("C/STAGE/") + "'");
    RunResult packed = machine.run(testing_support::programs::kPkarc, {"-a", archive, file});
    ASSERT_EQ(packed.status, 0) << packed.out;
  }
  std::string head = machine.read("C/MAILOUT/G0002004.300").substr(0, 2);
  // Stored (2) and crunched (8) are the methods the router's ARC check is shown to accept; method
  // 3 would make the bag unknown.
  EXPECT_TRUE(head == "\x1a\x02" || head == "\x1a\x08");
  RunResult r = run();
  EXPECT_EQ(r.out, kStart +
                       "G0002004.300\r\n  B0000001.ARC\r\n"
                       "    M0000001.MSG - A -> B\r\n"
                       "    Route: 300/7 */* 100/5th14 300/4\r\n");
  EXPECT_EQ(run().out, kStart + "G0002004.300 - No change since last run.\r\n");
  EXPECT_EQ(shell("arc t '" + machine.host("C/MAILOUT/G0002004.300") + "'").status, 0);
}

}  // namespace
