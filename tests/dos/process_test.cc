// Starting programs and the interpreter, Ctrl-Break and the console's line ends.
#include "dos/interpreter.h"
#include "dos/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/console.h"
#include "dos/errors.h"
#include "dos/machine.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

// Shell scripts play the programs here, so each test can check arguments, working folder,
// environment and exit status from the files a script leaves under the machine folder.
class ProcessTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    machine.mkdir("C/GT");
    machine.mkdir("C/BIN");
    // Records its arguments, one a line, and its working folder in $DOSROOT/ARGS.
    write_script("C/BIN/show",
                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$DOSROOT/ARGS\"\n"
                 "pwd >> \"$DOSROOT/ARGS\"\nexit 7\n");
  }

  // Puts the interpreter line first and sets the execute bits, as the host starts a script by its
  // path only with both.
  void write_script(const std::string& rel, const std::string& body) {
    machine.write(rel, "#!/bin/sh\n" + body);
    machine.chmod(rel, 0755);
  }
};

TEST_F(ProcessTest, RunsAProgramInTheCurrentDosDirectory) {
  ASSERT_EQ(dos::change_dir("C:\\GT"), dos::kOk);
  // The blank inside the first argument and the empty second one must arrive as they are: the
  // script prints one line for each, so "a b", an empty line and "x" are expected.
  const char* args[] = {"a b", "", "x"};
  for (std::string program : {std::string("C:\\BIN\\SHOW"), machine.host("C/BIN/show")}) {
    SCOPED_TRACE(program);
    int status = -1;
    ASSERT_EQ(dos::run_program(program.c_str(), args, 3, &status), dos::kOk);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(machine.read("ARGS"), "a b\n\nx\n" + machine.host("C/GT") + "\n");
  }
}

// A relative DOSROOT or program path names the same folder for the programs
// started, whose working folder is the current DOS directory.
TEST_F(ProcessTest, RelativeDosrootAndProgramPathHoldForStartedPrograms) {
  // The answer goes to an absolute path fixed here, so it can be read back even if DOSROOT is
  // wrong. The test on $DOSROOT runs in C/GT: a DOSROOT left as "." would mean C/GT/C/GT there and
  // give "lost".
  write_script("C/BIN/where",
               "if [ -d \"$DOSROOT/C/GT\" ]; then echo machine; else echo lost; fi > " +
                   machine.host("WHERE") + "\n");
  char saved_cwd[4096];
  ASSERT_NE(::getcwd(saved_cwd, sizeof saved_cwd), nullptr);
  ASSERT_EQ(::chdir(machine.root().c_str()), 0);
  {
    ScopedEnv rel("DOSROOT", ".");
    ASSERT_TRUE(dos::machine_init());
    EXPECT_EQ(std::string(dos::machine_root()), machine.root());
    EXPECT_EQ(std::string(std::getenv("DOSROOT")), machine.root());  // for the programs started
    ASSERT_EQ(dos::change_dir("C:\\GT"), dos::kOk);
    // The last two are host paths relative to the test's own working folder; taken from C/GT,
    // where the program runs, they would name nothing.
    for (const char* program : {"C:\\BIN\\WHERE", "C/BIN/where", "./C/BIN/where"}) {
      // Removes the answer of the previous pass, which would otherwise pass for this one's.
      SCOPED_TRACE(program);
      ::unlink(machine.host("WHERE").c_str());
      int status = -1;
      EXPECT_EQ(dos::run_program(program, nullptr, 0, &status), dos::kOk);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(machine.read("WHERE"), "machine\n");
    }
  }
  ASSERT_EQ(::chdir(saved_cwd), 0);
}

TEST_F(ProcessTest, ProgramsThatCannotStart) {
  int status = 0;
  // A missing file, a folder, a missing host path and a drive that is not ready all give the same
  // code.
  for (const char* program : {"C:\\BIN\\MISSING", "C:\\BIN", "/nonexistent/program", "E:\\X"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(dos::run_program(program, nullptr, 0, &status), dos::kFileNotFound);
  }
}

TEST_F(ProcessTest, StatusOfAKilledProgramIs255PlusTheSignal) {
  // $$ is the shell's own process number, so the script itself dies of signal 9. The result, 264,
  // lies above every ordinary exit status (0 to 255).
  write_script("C/BIN/DIE", "kill -9 $$\n");
  int status = 0;
  ASSERT_EQ(dos::run_program("C:\\BIN\\DIE", nullptr, 0, &status), dos::kOk);
  EXPECT_EQ(status, 255 + 9);
}

TEST_F(ProcessTest, StateChangedByTheProgramHoldsAfterIt) {
  // After both levels of escaping the file holds the lines "drive D" and "dir C \GT".
  write_script("C/BIN/CD", "printf 'drive D\\ndir C \\\\GT\\n' > \"$DOSROOT/CURDIR.DAT\"\n");
  int status = 0;
  ASSERT_EQ(dos::run_program("C:\\BIN\\CD", nullptr, 0, &status), dos::kOk);
  EXPECT_EQ(dos::current_drive(), 'D');
  EXPECT_STREQ(dos::current_dir('C'), "\\GT");
}

TEST_F(ProcessTest, InterpreterGetsSlashCAndTheLineAsOneArgument) {
  for (std::string comspec : {std::string("C:\\BIN\\SHOW"), machine.host("C/BIN/show")}) {
    SCOPED_TRACE(comspec);
    // The script exits with 7, yet kOk is expected: the result tells only that the interpreter
    // started.
    ASSERT_EQ(dos::run_interpreter(comspec.c_str(), "COPY A.TXT  B.TXT"), dos::kOk);
    EXPECT_EQ(machine.read("ARGS"), "/c\nCOPY A.TXT  B.TXT\n" + machine.host("C") + "\n");
  }
  EXPECT_EQ(dos::run_interpreter("C:\\BIN\\NONE", "DIR"), dos::kFileNotFound);
}

TEST_F(ProcessTest, EmptyComspecStartsNothing) {
  EXPECT_EQ(dos::run_interpreter("", "DIR"), dos::kOk);
  EXPECT_EQ(dos::run_interpreter(nullptr, "DIR"), dos::kOk);
  EXPECT_FALSE(machine.exists("ARGS"));
}

TEST(GetEnv, CopiesCutsAndTellsUnset) {
  ScopedEnv set("DOSTEST_VALUE", "ABCDEFGH");
  ScopedEnv unset("DOSTEST_UNSET", nullptr);
  // Room for four characters and the terminator. The returned 8 is the full length, which lets a
  // caller notice the cut.
  char out[5];
  EXPECT_EQ(dos::get_env("DOSTEST_VALUE", out, sizeof out), 8);
  EXPECT_STREQ(out, "ABCD");
  EXPECT_EQ(dos::get_env("DOSTEST_UNSET", out, sizeof out), -1);
  EXPECT_STREQ(out, "");
}

TEST(BreakHandler, SigintEndsTheRunSilentlyWith255) {
  // Runs in a child process, so the handler does not stay installed for other tests. Status 0
  // would mean the signal did not end the run.
  EXPECT_EXIT(
      {
        dos::install_break_handler();
        ::raise(SIGINT);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(255), "^$");
}

// Runs `fn` with standard output going to a file, and gives what it wrote.
template <typename Fn>
std::string captured_stdout(Fn fn) {
  char path[] = "/tmp/dostest-out.XXXXXX";
  int fd = ::mkstemp(path);
  // Text still buffered belongs to the old output and must leave before descriptor 1 is switched.
  std::fflush(stdout);
  int saved = ::dup(1);
  ::dup2(fd, 1);
  // Nothing is flushed afterwards, so fn's output has to reach descriptor 1 before it returns.
  fn();
  ::dup2(saved, 1);
  ::close(saved);
  std::string out;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  ::unlink(path);
  return out;
}

TEST(Console, LinesEndWithCrLf) {
  std::string long_line(600, 'x');
  std::string out = captured_stdout([&] {
    EXPECT_EQ(dos::con_line("FIRST"), dos::kOk);
    EXPECT_EQ(dos::con_write("no end, "), dos::kOk);
    EXPECT_EQ(dos::con_line("then one"), dos::kOk);
    EXPECT_EQ(dos::con_line(""), dos::kOk);
    EXPECT_EQ(dos::con_line(long_line.c_str()), dos::kOk);
    // With a length given, the zero byte is ordinary data: 5 bytes and the line end make the 7
    // compared below.
    EXPECT_EQ(dos::con_line("AB\0CD", 5), dos::kOk);
  });
  EXPECT_EQ(
      out, "FIRST\r\nno end, then one\r\n\r\n" + long_line + "\r\n" + std::string("AB\0CD\r\n", 7));
}

TEST(Console, WriteToAClosedPipeIsAWriteFault) {
  // With the read end closed, a write raises SIGPIPE, which would kill the child before con_line
  // could return an error. Status 1 means no pipe, 4 a wrong result.
  EXPECT_EXIT(
      {
        int fds[2];
        if (::pipe(fds) != 0) ::_exit(1);
        ::close(fds[0]);
        ::dup2(fds[1], 1);
        dos::install_break_handler();  // also ignores SIGPIPE
        ::_exit(dos::con_line("lost") == dos::kWriteFault ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace dos_test
