// When an archiver fails on a bag, or the host changes a group bag while the
// router works on it, the bag must not be recorded as done: it stays out of
// the state file (or keeps the signature the router last saw), the console
// says it is left for the next run, the run ends with the status that says
// work was left (so a scheduler hears of it), and the next run, with the fault gone,
// stamps every message exactly once. An interpreter or an archiver that
// cannot be started at all ends the run with one line and status 2, the
// state file untouched.
//
// Faults come from stand-ins found on PATH before the real archivers:
// small shell scripts that fail, or that play the host rewriting the bag
// before handing over to the real archiver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bag_world.h"
#include "handmade_archives.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

const std::string kStart =
    "\x1b[2J\r\nBAGHAUL version 1.20  Copyright (C) 1993, 1994 Wexcombe Data\r\n\r\n";
const std::string kLeft = " - An archiver failed on this bag: it is left for the next run.\r\n";
// The status of a run that left a bag for the next run.
constexpr int kWorkLeftStatus = 100;
const std::string kChanged =
    " - Changed by the host while being routed: left for the next run.\r\n";


// A group bag G0001003.200 with two interior bags of two messages each.
std::string group_bag(const std::string& extra_from = "") {
  std::vector<Member> first = {{"M0000001.MSG", honest_message("Ann")}, {"M0000002.MSG", honest_message("Bob")}};
  if (!extra_from.empty()) first.push_back({"M0000009.MSG", honest_message(extra_from)});
  std::vector<Member> second = {{"M0000003.MSG", honest_message("Cy")}, {"M0000004.MSG", honest_message("Dee")}};
  return make_zip(
             {{"B0000001.ZIP", make_zip(first).bytes}, {"B0000002.ZIP", make_zip(second).bytes}})
      .bytes;
}

struct Machine {
  TestMachine m;
  Machine() {
    m.write("C/GT/SCHEDULE.BBS", kSchedule);
    m.mkdir("C/MAILOUT");
    m.mkdir("scratch");
    m.mkdir("stand-ins");
    m.write("C/MAILOUT/G0001003.200", group_bag());
    m.env["GTPATH"] = "C:\\GT";
    m.env["COMSPEC"] = testing_support::programs::kCommand;
    m.env["DOSCLOCK"] = kClock;
  }
  // A stand-in for an archiver, found on PATH before the real ones; the
  // real one is at $REAL.
  void stand_in(const std::string& name, const std::string& script) {
    m.write("stand-ins/" + name,
            "#!/bin/sh\nREAL=" + testing_support::bin_dir() + "/" + name + "\n" + script);
    ::chmod(m.host("stand-ins/" + name).c_str(), 0755);
  }
  RunResult run(bool with_stand_ins) {
    std::map<std::string, std::string> env;
    if (with_stand_ins) env["PATH"] = m.host("stand-ins") + ":" + m.env["PATH"];
    return run_router(m, env, {});
  }
  std::string entry(const std::string& interior, const std::string& member) {
    return read_member(m.host("C/MAILOUT/G0001003.200"), {interior, member}, m.host("scratch"));
  }
  // Every message of the bag stamped exactly once.
  void expect_all_stamped_once() {
    EXPECT_EQ(entry("B0000001.ZIP", "M0000001.MSG"), stamped_message("Ann"));
    EXPECT_EQ(entry("B0000001.ZIP", "M0000002.MSG"), stamped_message("Bob"));
    EXPECT_EQ(entry("B0000002.ZIP", "M0000003.MSG"), stamped_message("Cy"));
    EXPECT_EQ(entry("B0000002.ZIP", "M0000004.MSG"), stamped_message("Dee"));
  }
  // The next run, without the fault, takes the bag again and finishes it;
  // the one after finds it unchanged.
  void expect_next_run_finishes() {
    RunResult next = run(false);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(next.out.find("No change since last run"), std::string::npos) << next.out;
    expect_all_stamped_once();
    RunResult after = run(false);
    EXPECT_EQ(after.out, kStart + "G0001003.200 - No change since last run.\r\n");
  }
};

// Failures of the put-back and of the extractions: the bag is told to be
// left, is not recorded, and the next run finishes it with one stamp each.
TEST(PutBack, ABagAnArchiverFailedOnIsLeftForTheNextRun) {
  struct Case {
    const char* label;
    const char* archiver;
    const char* script;
    std::string output;  // after the start lines
  } cases[] = {
      {"every addition fails", "pkzip", "exit 1\n",
       "G0001003.200\r\n  B0000001.ZIP\r\n" + routed_lines("M0000001.MSG", "Ann") + "G0001003.200" +
           kLeft},
      {"the group bag's addition fails", "pkzip",
       "case \"$2\" in *'$$$'*) exec \"$REAL\" \"$@\";; esac\nexit 1\n",
       "G0001003.200\r\n  B0000001.ZIP\r\n" + routed_lines("M0000001.MSG", "Ann") + "G0001003.200" +
           kLeft},
      {"the extractions of messages fail", "pkunzip",
       "case \"$2\" in *'$$$'*) exit 1;; esac\nexec \"$REAL\" \"$@\"\n",
       "G0001003.200\r\n  B0000001.ZIP\r\n    M0000001.MSG - No processing done.\r\n"
       "    M0000002.MSG - No processing done.\r\n  B0000002.ZIP\r\n"
       "    M0000003.MSG - No processing done.\r\n    M0000004.MSG - No processing done.\r\n"
       "G0001003.200" +
           kLeft},
      {"the extraction of an interior bag fails", "pkunzip",
       "[ \"$1\" = -o ] && [ \"$3\" = B0000001.ZIP ] && exit 1\nexec \"$REAL\" \"$@\"\n",
       "G0001003.200\r\n  B0000001.ZIP\r\nUnknown bag type.  Skipping.\r\n  B0000002.ZIP\r\n" +
           routed_lines("M0000003.MSG", "Cy") + routed_lines("M0000004.MSG", "Dee") + "G0001003.200" + kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Machine w;
    w.stand_in(c.archiver, c.script);
    RunResult r = w.run(true);
    EXPECT_EQ(r.status, kWorkLeftStatus);
    EXPECT_EQ(r.out, kStart + c.output);
    EXPECT_EQ(w.m.read("C/GT/BAGHAUL.DAT"), "");
    w.expect_next_run_finishes();
  }
}

// The host puts a new message into the group bag while the router holds its
// copy of the interior bag: the router does not put its copy back over the
// host's, says so, and leaves the bag; the next run stamps every message,
// the new one too.
TEST(PutBack, AGroupBagTheHostChangedIsNotOverwritten) {
  Machine w;
  w.m.write("scratch/newer", group_bag("Eve"));
  // The host's rewrite comes while the first message goes back into its
  // interior bag in the work folder.
  w.stand_in("pkzip", "case \"$2\" in *'$$$'*) [ -e " + w.m.host("scratch/done") + " ] || { cp " +
                          w.m.host("scratch/newer") + " " + w.m.host("C/MAILOUT/G0001003.200") +
                          "; touch -d '1994-06-16 15:00' " + w.m.host("C/MAILOUT/G0001003.200") +
                          "; : > " + w.m.host("scratch/done") +
                          "; };; esac\nexec \"$REAL\" \"$@\"\n");
  RunResult r = w.run(true);
  EXPECT_EQ(r.status, kWorkLeftStatus);
  EXPECT_EQ(r.out, kStart + "G0001003.200\r\n  B0000001.ZIP\r\n" + routed_lines("M0000001.MSG", "Ann") +
                       "G0001003.200" + kChanged);
  EXPECT_EQ(w.m.read("C/MAILOUT/G0001003.200"), w.m.read("scratch/newer"));
  EXPECT_EQ(w.m.read("C/GT/BAGHAUL.DAT"), "");
  w.expect_next_run_finishes();
  EXPECT_EQ(w.entry("B0000001.ZIP", "M0000009.MSG"), stamped_message("Eve"));
}

// The interior bag in the work folder goes away while a message of it is
// being stamped (a work folder emptied under the run): the archiver would
// make a new interior bag of that one message, and it must not go into the
// group bag in the place of the whole one. The bag is left as it was, for
// the next run.
TEST(PutBack, AnInteriorBagGoneFromTheWorkFolderIsNotPutBack) {
  Machine w;
  const std::string bag = w.m.read("C/MAILOUT/G0001003.200");
  w.stand_in("pkunzip", "\"$REAL\" \"$@\"; status=$?\ncase \"$2\" in *'$$$'*) [ -e " +
                            w.m.host("scratch/done") + " ] || { rm '" +
                            w.m.host("C/MAILOUT/BAGHAUL.$$$/B0000001.ZIP") + "'; : > " +
                            w.m.host("scratch/done") + "; };; esac\nexit $status\n");
  RunResult r = w.run(true);
  EXPECT_EQ(r.status, kWorkLeftStatus);
  EXPECT_EQ(r.out, kStart + "G0001003.200\r\n  B0000001.ZIP\r\n" +
                       routed_lines("M0000001.MSG", "Ann") +
                       "G0001003.200 - Its interior bag went from the work folder while being "
                       "routed: left for the next run.\r\n");
  EXPECT_EQ(w.m.read("C/MAILOUT/G0001003.200"), bag);
  EXPECT_EQ(w.m.read("C/GT/BAGHAUL.DAT"), "");
  w.expect_next_run_finishes();
}

// An interior bag the archiver can never rewrite (two of its directory
// entries share one local header): its line names the cause at every run,
// its messages stay as they came, the group bag's other interior bags are
// routed, and the run ends with the status of work left.
TEST(PutBack, AnInteriorBagTheArchiverCannotRewriteIsToldAndTheRestRouted) {
  Machine w;
  HandmadeZip damaged =
      make_zip({{"M0000001.MSG", honest_message("Ann")}, {"M0000002.MSG", honest_message("Bob")}});
  put32(&damaged.bytes, damaged.central_at[1] + kCentralLocalOffset,
        static_cast<uint32_t>(damaged.local_at[0]));
  const std::string second = make_zip({{"M0000003.MSG", honest_message("Cy")}}).bytes;
  w.m.write("C/MAILOUT/G0001003.200",
            make_zip({{"B0000001.ZIP", damaged.bytes}, {"B0000002.ZIP", second}}).bytes);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    RunResult r = w.run(false);
    EXPECT_EQ(r.status, kWorkLeftStatus);
    EXPECT_EQ(r.out, kStart + "G0001003.200\r\n  B0000001.ZIP\r\n" +
                         routed_lines("M0000001.MSG", "Ann") +
                         "  B0000001.ZIP - The archiver cannot rewrite this bag (damaged, or it "
                         "needs ZIP64 records).\r\n  B0000002.ZIP\r\n" +
                         routed_lines("M0000003.MSG", "Cy") + "G0001003.200" + kLeft);
    EXPECT_EQ(w.entry("B0000001.ZIP", "M0000001.MSG"), honest_message("Ann"));
    EXPECT_EQ(w.entry("B0000002.ZIP", "M0000003.MSG"), stamped_message("Cy"));
    EXPECT_EQ(w.m.read("C/GT/BAGHAUL.DAT"), "");
  }
}

// A program that cannot be started is a fault of this machine: one line
// naming it, status 2, the bags and the state file as they were.
TEST(PutBack, AProgramThatCannotBeStartedEndsTheRun) {
  struct Case {
    const char* label;
    std::map<std::string, std::string> env;
    bool pkzip_only_missing;
    std::string line;
  } cases[] = {
      {"COMSPEC names no program",
       {{"COMSPEC", "/nonexistent/command"}},
       false,
       "G0001003.200\r\nCannot start the command interpreter COMSPEC=/nonexistent/command.\r\n"},
      {"COMSPEC longer than the start routine passes",
       {{"COMSPEC", "/" + std::string(80, 'x')}},
       false,
       "G0001003.200\r\nCannot start the command interpreter COMSPEC=/" + std::string(80, 'x') +
           ".\r\n"},
      {"no archiver on PATH",
       {{"PATH", "/usr/bin:/bin"}},
       false,
       "G0001003.200\r\nCannot start PKUNZIP: not found on PATH, or not runnable.\r\n"},
      {"pkzip alone missing",
       {},
       true,
       "G0001003.200\r\n  B0000001.ZIP\r\n" + routed_lines("M0000001.MSG", "Ann") +
           "Cannot start pkzip: not found on PATH, or not runnable.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Machine w;
    w.m.write("C/GT/BAGHAUL.DAT", "G0009999.200 1 2\r\n");
    std::map<std::string, std::string> env = c.env;
    if (c.pkzip_only_missing) {
      // A PATH with the unpacking archiver alone.
      ::symlink((testing_support::bin_dir() + "/pkunzip").c_str(),
                w.m.host("stand-ins/pkunzip").c_str());
      env["PATH"] = w.m.host("stand-ins") + ":/usr/bin:/bin";
    }
    const std::string bag = w.m.read("C/MAILOUT/G0001003.200");
    RunResult r = run_router(w.m, env, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, kStart + c.line);
    EXPECT_EQ(w.m.read("C/GT/BAGHAUL.DAT"), "G0009999.200 1 2\r\n");
    EXPECT_EQ(w.m.read("C/MAILOUT/G0001003.200"), bag);
    w.m.write("C/GT/BAGHAUL.DAT", "");
    w.expect_next_run_finishes();
  }
}

}  // namespace
}  // namespace reliability
