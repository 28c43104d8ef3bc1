// The test-support library's own promises: a run ends at its deadline with
// the program (and its group) killed and the result saying so, input is
// typed at prompts, and the scoped setters put back what they changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_machine.h"

namespace {

using testing_support::CapturedOutput;
using testing_support::Exchange;
using testing_support::Restore;
using testing_support::run_program;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::ScopedEnv;
using testing_support::TestMachine;

// Unless the options say otherwise, the script runs with an empty environment and the default
// deadline of 120 seconds.
RunResult sh(const std::string& script, RunOptions options = {}) {
  return run_program({"/bin/sh", "-c", script}, options);
}

TEST(Run, TheDeadlineKillsTheProgramAndSaysSo) {
  RunOptions o;
  o.deadline_ms = 300;
  // exec puts the sleep in the shell's place under the same pid, so the kill hits the sleep itself
  // and no child is left holding the outputs.
  RunResult r = sh("echo started; exec sleep 30", o);
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, 128 + SIGKILL);
  EXPECT_EQ(r.out, "started\n");
  // The message says "0.3000 s", of which only the start is compared.
  EXPECT_NE(r.problem.find("killed: no end within 0.3"), std::string::npos) << r.problem;
}

TEST(Run, TheDeadlineKillsTheWholeGroup) {
  // The background sleep holds the output open and outlives its shell;
  // only a kill of the group ends it.
  TestMachine m("");
  RunOptions o;
  o.deadline_ms = 300;
  o.own_group = true;
  // $! is the pid of the background sleep, kept in a file so that the test can look for that
  // process after the run.
  RunResult r = sh("sleep 30 & echo $! > '" + m.host("pid") + "'; wait", o);
  EXPECT_TRUE(r.timed_out);
  const std::string pid = m.read("pid");
  ASSERT_FALSE(pid.empty());
  // Signal 0 sends nothing and only asks whether the pid exists. A killed process that nobody has
  // reaped would still count, so this also shows that the run reaped the group.
  EXPECT_NE(::kill(std::atoi(pid.c_str()), 0), 0) << "the background sleep still runs";
}

TEST(Run, AGroupRunWaitsForItsLastProcess) {
  TestMachine m("");
  RunOptions o;
  o.own_group = true;
  o.out_path = "/dev/null";  // nothing holds a pipe: only the group tells
  o.err_path = "/dev/null";
  // The shell exits with 3 at once, while the part in the background writes its file 0.3 seconds
  // later. The file can be there below only if the run waited for the group, and the status must
  // still be the shell's own.
  RunResult r = sh("(sleep 0.3; echo done > '" + m.host("late") + "') & exit 3", o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(m.read("late"), "done\n");
}

TEST(Run, SilenceShorterThanTheDeadlineIsWaitedOut) {
  RunOptions o;
  o.deadline_ms = 20000;
  RunResult r = sh("sleep 1; echo late; echo error >&2; exit 4", o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.out, "late\n");
  EXPECT_EQ(r.err, "error\n");
  EXPECT_EQ(r.status, 4);
}

TEST(Run, BigInputAndOutputAtOnceDoNotDeadlock) {
  RunOptions o;
  // 3 MiB is far more than a pipe holds, so cat would block on its output, and the test on its
  // input, if the two were not served in turn.
  o.input = std::string(3 << 20, 'x');
  RunResult r = run_program({"/bin/cat"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), o.input.size());
  EXPECT_EQ(r.out, o.input);
}

TEST(Run, InputFromAFileTellsHowMuchWasRead) {
  RunOptions o;
  o.input = "abcdefgh";
  o.input_from_file = true;
  // With bs=1 dd reads a single byte at a time, so the file position stops at exactly 3 of the 8
  // bytes; a program with a read buffer would have taken them all.
  RunResult r = run_program({"/bin/dd", "bs=1", "count=3", "status=none"}, o);
  EXPECT_EQ(r.out, "abc");
  EXPECT_EQ(r.keys_read, 3u);
}

TEST(Run, KeysAreTypedAtTheirPromptsInOrder) {
  std::string acts;
  RunOptions o;
  o.exchanges = {Exchange{"First? ", [&] { acts += "1"; }, "a\n"},
                 Exchange{"Second? ", [&] { acts += "2"; }, "b\n"}};
  // The second prompt is printed only after the first read has its line, so the keys cannot all be
  // sent at the start.
  RunResult r = sh("printf 'First? '; read x; printf 'Second? '; read y; echo \"$x$y\"; cat", o);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(acts, "12");
  // Each key is two bytes, the letter and its newline, and bytes are what is counted.
  EXPECT_EQ(r.keys_typed, 4u);
  EXPECT_EQ(r.out, "First? Second? ab\n");  // cat sees the input end after the last key
}

TEST(Run, APromptThatNeverComesIsAProblem) {
  RunOptions o;
  // The act may be left empty. The echo ends the output without the prompt, so the run reports the
  // problem then and does not sit out its deadline.
  o.exchanges = {Exchange{"Never? ", nullptr, "a"}};
  RunResult r = sh("echo something else", o);
  EXPECT_EQ(r.keys_typed, 0u);
  EXPECT_NE(r.problem.find("the prompt never came: Never? "), std::string::npos) << r.problem;
}

TEST(Run, EnvironmentIsExactUnlessInherited) {
  RunOptions o;
  o.env = {{"ONLY", "this"}};
  // env is started directly, as a shell in between could add variables of its own.
  EXPECT_EQ(run_program({"/usr/bin/env"}, o).out, "ONLY=this\n");
  ScopedEnv here("SUPPORT_TEST_HERE", "1");
  o.inherit_env = true;
  // o.env still holds ONLY at this point, so the run also shows that unset wins over env.
  o.unset = {"ONLY"};
  RunResult r = run_program({"/usr/bin/env"}, o);
  EXPECT_NE(r.out.find("SUPPORT_TEST_HERE=1\n"), std::string::npos);
  EXPECT_EQ(r.out.find("ONLY="), std::string::npos);
}

TEST(Run, TheHandleLimitHoldsAndNoHandleOfTheTestLeaks) {
  TestMachine m("");
  // The plain open would let this handle pass into the program if the run did not close it there.
  const int leaked = ::open(m.root().c_str(), O_RDONLY);  // not close-on-exec
  ASSERT_GE(leaked, 3);
  RunOptions o;
  o.max_open_files = 9;
  // tr turns each newline of the sorted list into a blank, hence the blank at the end of the
  // expected text.
  RunResult r = sh("ulimit -n; ls /proc/self/fd | sort -n | tr '\\n' ' '", o);
  ::close(leaked);
  EXPECT_EQ(r.status, 0) << r.err;
  // ls sees its standard handles and the one it reads the folder with.
  EXPECT_EQ(r.out, "9\n0 1 2 3 ");
}

TEST(Run, AProgramThatCannotStartSaysSo) {
  RunResult r = run_program({"/nonexistent/program"});
  // -1 is the value the result begins with; no exit status ever replaces it here.
  EXPECT_EQ(r.status, -1);
  EXPECT_NE(r.problem.find("cannot start /nonexistent/program"), std::string::npos);
}

TEST(Scoped, EnvironmentAndGlobalsComeBack) {
  ::setenv("SUPPORT_TEST_VAR", "before", 1);
  ::unsetenv("SUPPORT_TEST_UNSET");
  static int global = 7;
  {
    ScopedEnv set("SUPPORT_TEST_VAR", "during");
    ScopedEnv unset("SUPPORT_TEST_VAR2", nullptr);
    ScopedEnv made("SUPPORT_TEST_UNSET", "made");
    Restore<int> keep(global);
    global = 9;
    EXPECT_STREQ(std::getenv("SUPPORT_TEST_VAR"), "during");
    EXPECT_STREQ(std::getenv("SUPPORT_TEST_UNSET"), "made");
  }
  EXPECT_STREQ(std::getenv("SUPPORT_TEST_VAR"), "before");
  // A variable that did not exist before has to be gone again, not left behind as an empty one.
  EXPECT_EQ(std::getenv("SUPPORT_TEST_UNSET"), nullptr);
  EXPECT_EQ(global, 7);
  ::unsetenv("SUPPORT_TEST_VAR");
}

TEST(Scoped, CapturedOutputTakesStdioAndPlainWrites) {
  {
    CapturedOutput out;
    // The text may still be in the buffer of stdio when take is called and must be in the result
    // all the same.
    std::printf("through stdio\n");
    EXPECT_EQ(out.take(), "through stdio\n");
    EXPECT_EQ(out.take(), "");  // once given back, nothing more is caught
  }
  CapturedOutput err(2);
  // write goes past the stdio buffers straight to the handle, so the capture has to work on the
  // handle itself.
  ASSERT_EQ(::write(2, "plain write\n", 12), 12);
  EXPECT_EQ(err.take(), "plain write\n");
}

TEST(Machine, HostHelpersAndARunOnTheMachine) {
  TestMachine m("AC");
  EXPECT_EQ(m.list(""), (std::vector<std::string>{"A", "C"}));
  m.write("C/SUB/F.TXT", "bytes");
  m.set_mtime("C/SUB/F.TXT", 1000000000);
  EXPECT_EQ(testing_support::mtime_of(m.host("C/SUB/F.TXT")), 1000000000);
  // The folder is listed with a "/" at its end and sorts before the file inside it.
  EXPECT_EQ(m.tree("C"), (std::vector<std::string>{"SUB/", "SUB/F.TXT"}));
  // A missing file reads as a marker with its name, which cannot be mistaken for an empty file.
  EXPECT_EQ(m.read("C/NONE"), "<missing C/NONE>");
  m.chmod("C/SUB", 0500);  // read-only: the machine is still removed at the end
  m.replace_files("A", {{"DISK1", "one"}});
  // The second call must take DISK1 away, not just add DISK2 beside it.
  m.replace_files("A", {{"DISK2", "two"}});
  EXPECT_EQ(m.list("A"), std::vector<std::string>{"DISK2"});
  RunResult r = m.run("/bin/sh", {"-c", "echo \"$DOSROOT $TZ\"; cat"}, "typed");
  // echo ends its line, while cat passes the input on as it came, so nothing follows "typed".
  EXPECT_EQ(r.out, m.root() + " UTC\ntyped");
}

}  // namespace
