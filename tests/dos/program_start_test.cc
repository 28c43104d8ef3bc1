// What a started program inherits from the program that starts it: the
// signal dispositions and mask a fresh exec gives, and a start that fails
// leaves no child behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dos/errors.h"
#include "dos/process.h"
#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

void on_signal(int) {}

// The bits of one "SigXxx:" line of a /proc status text.
unsigned long long signal_bits(const std::string& status, const std::string& key) {
  const size_t at = status.find(key + ":\t");
  if (at == std::string::npos) return ~0ULL;
  return std::strtoull(status.c_str() + at + key.size() + 2, nullptr, 16);
}

bool has(unsigned long long bits, int sig) {
  return (bits >> (sig - 1)) & 1ULL;
}

class ProgramStartTest : public TempMachine {
 protected:
  void SetUp() override {
    TempMachine::SetUp();
    machine.mkdir("C/BIN");
    // The shell execs cat, so the status read is that of a program started
    // afresh, with what the start gave it.
    machine.write("C/BIN/sigs", "#!/bin/sh\nexec cat /proc/self/status > \"$DOSROOT/SIGS\"\n");
    machine.chmod("C/BIN/sigs", 0755);
  }
};

// A handler set here is the default in the program; an ignored signal stays
// ignored and a blocked one blocked, as across an exec; the signals blocked
// only while the program is being started are not blocked in it.
TEST_F(ProgramStartTest, ProgramGetsTheDispositionsAnExecGives) {
  struct sigaction caught {}, old_usr1 {}, old_int {}, old_pipe {};
  caught.sa_handler = on_signal;
  sigemptyset(&caught.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &caught, &old_usr1), 0);
  ASSERT_EQ(::sigaction(SIGINT, &caught, &old_int), 0);
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignored, &old_pipe), 0);
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ASSERT_EQ(::sigprocmask(SIG_BLOCK, &block, &old_mask), 0);

  int status = -1;
  const int rc = dos::run_program("C:\\BIN\\SIGS", nullptr, 0, &status);

  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGPIPE, &old_pipe, nullptr);
  ASSERT_EQ(rc, dos::kOk);
  ASSERT_EQ(status, 0);
  const std::string s = machine.read("SIGS");
  const unsigned long long caught_bits = signal_bits(s, "SigCgt");
  const unsigned long long ignored_bits = signal_bits(s, "SigIgn");
  const unsigned long long blocked_bits = signal_bits(s, "SigBlk");
  ASSERT_NE(caught_bits, ~0ULL) << s;
  EXPECT_FALSE(has(caught_bits, SIGUSR1));
  EXPECT_FALSE(has(caught_bits, SIGINT));
  EXPECT_FALSE(has(ignored_bits, SIGUSR1));
  EXPECT_TRUE(has(ignored_bits, SIGPIPE));
  // Exactly the mask this program had: SIGUSR2, none of the others.
  unsigned long long expected_bits = 0;
  for (int sig = 1; sig < 64; ++sig) {
    if (sig == SIGUSR2 || (sigismember(&old_mask, sig) == 1)) expected_bits |= 1ULL << (sig - 1);
  }
  EXPECT_EQ(blocked_bits, expected_bits);
}

// Files that are there but cannot be run: the start fails, and the child
// made for it has been waited for.
TEST_F(ProgramStartTest, FailedStartLeavesNoChild) {
  machine.write("C/BIN/PLAIN", "#!/bin/sh\nexit 0\n");
  machine.chmod("C/BIN/PLAIN", 0644);
  machine.write("C/BIN/NOSHELL", "#!/nonexistent/shell\nexit 0\n");
  machine.chmod("C/BIN/NOSHELL", 0755);
  machine.write("C/BIN/JUNK", std::string("\x7f" "ELF\x02\x01\x01 not a program"));
  machine.chmod("C/BIN/JUNK", 0755);
  for (const char* program : {"C:\\BIN\\PLAIN", "C:\\BIN\\NOSHELL", "C:\\BIN\\JUNK"}) {
    SCOPED_TRACE(program);
    int status = -1;
    EXPECT_EQ(dos::run_program(program, nullptr, 0, &status), dos::kFileNotFound);
    int ignored = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &ignored, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  // A program that can run still does, after them.
  int status = -1;
  EXPECT_EQ(dos::run_program("C:\\BIN\\SIGS", nullptr, 0, &status), dos::kOk);
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace dos_test
