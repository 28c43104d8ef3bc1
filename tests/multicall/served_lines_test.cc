// Lines handed to our interpreter run in one server process started once
// (dos/interpreter_server.h), each as a fresh "command /c LINE" would: with
// the caller's handles and machine state of that moment, nothing kept from
// an earlier line, and nothing of the caller's kept between lines. The
// tests drive the layer in this process, as BAGHAUL does, with the built
// interpreter as COMSPEC.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos/errors.h"
#include "dos/interpreter.h"
#include "dos/interpreter_server.h"
#include "dos/machine.h"
#include "dos/process.h"
#include "dos/run_lock.h"
#include "dos/this_program.h"
#include "tests/support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CapturedOutput;
using testing_support::ScopedEnv;
using testing_support::TestMachine;

// A file of /proc whole, or "" when its process has gone meanwhile (the
// read then fails, which the stream library reports by throwing).
std::string proc_file(const fs::path& path) {
  try {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  } catch (const std::exception&) {
    return "";
  }
}

// The process ids of this process's children whose arguments hold `word`.
std::vector<pid_t> children_with(const std::string& word) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat_text = proc_file(entry.path() / "stat");
    // The parent's id is the second field after the parenthesised name.
    const size_t close = stat_text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat_text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    if (parent != ::getpid() || state == "Z") continue;
    const std::string args = proc_file(entry.path() / "cmdline");
    if (args.find(word) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// The one server of this process; fails the test when there is not one.
pid_t the_server() {
  const std::vector<pid_t> servers = children_with(dos::kServeSwitch);
  EXPECT_EQ(servers.size(), 1u);
  return servers.empty() ? -1 : servers[0];
}

// A process's open handles: number -> what it names.
std::map<int, std::string> handles_of(pid_t pid) {
  std::map<int, std::string> out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::error_code ignored;
    out[std::stoi(entry.path().filename())] = fs::read_symlink(entry.path(), ignored).string();
  }
  return out;
}

// The processors a process may run on, as the host lists them ("0-1").
std::string processors_of(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find('\t') + 1);
  }
  return "";
}

// A machine whose lines this process hands to the built interpreter, with
// host scripts on PATH for what only a started program can show.
class ServedLines : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.mkdir("C/A");
    m_.mkdir("bin");
    // Prints its parent's (the interpreter's) open handles, one per line.
    script("parentfd", "ls /proc/$PPID/fd\n");
    script("sayvalue", "echo \"value=$PROBE_VALUE\"\n");
    script("killppid", "kill -9 $PPID\n");
    script("ppid", "echo $PPID\n");
    // Lists the processors it may run on, then those of its parent.
    script("cpus", "grep Cpus_allowed_list /proc/$$/status /proc/$PPID/status | cut -f2\n");
    dos::forget_machine();
    ASSERT_TRUE(dos::machine_init());
  }

  void script(const std::string& name, const std::string& body) {
    m_.write("bin/" + name, "#!/bin/sh\n" + body, 0755);
  }

  // Runs the line and gives its exit status.
  int run(const std::string& line) {
    int status = -1;
    EXPECT_EQ(dos::run_interpreter(testing_support::programs::kCommand, line.c_str(), &status),
              dos::kOk)
        << line;
    return status;
  }

  // The line's console output, and its status in *status.
  std::string output_of(const std::string& line, int* status = nullptr) {
    CapturedOutput out;
    const int got = run(line);
    if (status != nullptr) *status = got;
    return out.take();
  }

  TestMachine m_;
  ScopedEnv root_{"DOSROOT", m_.root().c_str()};
  ScopedEnv path_{"PATH", (m_.host("bin") + ":/usr/bin:/bin").c_str()};
  ScopedEnv value_{"PROBE_VALUE", "one"};
  ScopedEnv no_fault_{"DOSFAULT", nullptr};
};

TEST_F(ServedLines, OnlyAProgramThatCarriesTheServingNoteIsServed) {
  m_.write("bin/TEXT.TXT", "not a program\r\n");
  const struct {
    std::string path;
    bool serves;
  } cases[] = {
      {testing_support::programs::kCommand, true},
      {testing_support::programs::kCommandProbe, false},  // a program of ours without it
      {"/bin/sh", false},
      {m_.host("bin/TEXT.TXT"), false},
      {m_.host("bin/missing"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos::program_has_note(c.path.c_str(), dos::kServeNoteName, dos::kServeNoteType,
                                    dos::kServeProtocol),
              c.serves)
        << c.path;
  }
  // Another way of speaking is not ours to use.
  EXPECT_FALSE(dos::program_has_note(testing_support::programs::kCommand, dos::kServeNoteName,
                                     dos::kServeNoteType, "serve-lines-1"));
}

TEST_F(ServedLines, OneServerRunsTheLinesAndHoldsNothingOfTheCallersBetweenThem) {
  ASSERT_EQ(run("rem"), 0);
  const pid_t server = the_server();
  ASSERT_GT(server, 0);
  // Between lines: the standard handles on the null device, and the
  // server's own four above every number a caller's handle may take: its
  // socket, the null device, and the change notices and mount table that
  // its folder watches read.
  std::map<int, std::string> between = handles_of(server);
  ASSERT_EQ(between.size(), 7u);
  for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(between[fd], "/dev/null") << fd;
  std::multiset<std::string> own;
  for (const auto& [fd, name] : between) {
    if (fd < 3) continue;
    EXPECT_GE(fd, 256) << name;
    own.insert(name.rfind("socket:", 0) == 0 ? "socket" : name);
  }
  EXPECT_EQ(own, (std::multiset<std::string>{"/dev/null", "anon_inode:inotify",
                                             "/proc/" + std::to_string(server) + "/mountinfo",
                                             "socket"}));

  // The run lock is a handle the caller keeps for its programs: a line has
  // it at the caller's number, and the server gives it back afterwards.
  ASSERT_EQ(dos::take_run_lock("C:\\RUN.LCK"), dos::kOk);
  int lock_fd = -1;
  for (const auto& [fd, name] : handles_of(::getpid()))
    if (name == m_.host("C/RUN.LCK")) lock_fd = fd;
  ASSERT_GE(lock_fd, 3);
  int status = -1;
  const std::string during = output_of("parentfd", &status);
  EXPECT_EQ(status, 0);
  std::set<int> numbers;
  std::istringstream lines(during);
  for (std::string n; lines >> n;) numbers.insert(std::stoi(n));
  EXPECT_TRUE(numbers.count(lock_fd)) << during;
  EXPECT_EQ(the_server(), server) << "the same server runs every line";
  EXPECT_EQ(handles_of(server).size(), 7u);
  EXPECT_FALSE(handles_of(server).count(lock_fd));
}

TEST_F(ServedLines, EachLineTakesTheCallersStandardHandlesOfThatMoment) {
  std::string first, second;
  {
    CapturedOutput out;
    ASSERT_EQ(run("echo first"), 0);
    first = out.take();
  }
  {
    CapturedOutput out;
    ASSERT_EQ(run("echo second"), 0);
    second = out.take();
  }
  EXPECT_EQ(first, "first\r\n");
  EXPECT_EQ(second, "second\r\n");
}

TEST_F(ServedLines, EachLineReadsTheMachineAfresh) {
  // The current directory the caller sets between lines holds for the next.
  EXPECT_EQ(output_of("cd"), "C:\\\r\n");
  ASSERT_EQ(dos::change_dir("C:\\A"), dos::kOk);
  EXPECT_EQ(output_of("cd"), "C:\\A\r\n");
  // A line's own change reaches the caller, as a program's does.
  ASSERT_EQ(run("cd \\"), 0);
  EXPECT_STREQ(dos::current_dir('C'), "\\");

  // A folder found by one line is looked for again by the next: the caller
  // has put another folder in its place, which a fresh look finds first.
  m_.write("C/x/OLD.TXT", "old folder\r\n");
  EXPECT_EQ(output_of("type C:\\X\\OLD.TXT"), "old folder\r\n");
  fs::rename(m_.host("C/x"), m_.host("C/gone"));
  m_.write("C/X/NEW.TXT", "new folder\r\n");
  EXPECT_EQ(output_of("type C:\\X\\NEW.TXT"), "new folder\r\n");
}

TEST_F(ServedLines, WhatALineReadAheadOfStandardInputIsNotTheNextLines) {
  m_.write("C/D1/F.TXT", "x");
  m_.write("C/D2/F.TXT", "x");
  // Both answers are in the pipe before the first question; the first line
  // reads ahead past its own. A line of its own process would lose the
  // rest, so the second question meets the end of the input: no.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string answers = "y\r\ny\r\n";
  ASSERT_EQ(::write(ends[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  ::close(ends[1]);
  const int saved_input = ::dup(0);
  ::dup2(ends[0], 0);
  ::close(ends[0]);
  output_of("del C:\\D1\\*.*");
  output_of("del C:\\D2\\*.*");
  ::dup2(saved_input, 0);
  ::close(saved_input);
  EXPECT_FALSE(m_.exists("C/D1/F.TXT"));
  EXPECT_TRUE(m_.exists("C/D2/F.TXT"));
}

TEST_F(ServedLines, AChangedEnvironmentStartsTheServerAgain) {
  EXPECT_EQ(output_of("sayvalue"), "value=one\n");
  const pid_t first = the_server();
  {
    ScopedEnv changed("PROBE_VALUE", "two");
    EXPECT_EQ(output_of("sayvalue"), "value=two\n");
    EXPECT_NE(the_server(), first);
  }
}

TEST_F(ServedLines, TheOffSwitchMakesEveryLineAFreshStart) {
  // A program a line starts last is started by a server, or, in a fresh
  // start of the interpreter, takes that interpreter's place as this
  // process's child.
  const struct {
    const char* value;
    bool served;
  } cases[] = {
      {"off", false}, {"OFF", false}, {"no", false}, {"0", false},
      {"on", true},   {"", true},     {"offline", true},
  };
  const std::string self = std::to_string(::getpid()) + "\n";
  for (const auto& c : cases) {
    ScopedEnv setting(dos::kServeSetting, c.value);
    EXPECT_EQ(dos::serving_turned_off(), !c.served) << c.value;
    const std::string parent = output_of("ppid");
    if (c.served) {
      EXPECT_EQ(parent, std::to_string(the_server()) + "\n") << c.value;
    } else {
      EXPECT_EQ(parent, self) << c.value;
    }
    // Either way the line does its work.
    EXPECT_EQ(output_of("echo done"), "done\r\n") << c.value;
  }
}

TEST_F(ServedLines, ALineThatEndsTheServerEndsAsItsOwnProcessWould) {
  ASSERT_EQ(run("rem"), 0);
  const pid_t first = the_server();
  EXPECT_EQ(run("killppid"), 255 + SIGKILL);
  EXPECT_TRUE(children_with(dos::kServeSwitch).empty()) << "the dead server is waited for";
  // The next line has a new server.
  EXPECT_EQ(output_of("echo again"), "again\r\n");
  EXPECT_NE(the_server(), first);
}

TEST_F(ServedLines, NeitherTheCallerNorWhatALineStartsStaysHeldToOneProcessor) {
  cpu_set_t own;
  ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
  if (CPU_COUNT(&own) < 2) GTEST_SKIP() << "one processor: nothing to hold to";
  // The caller runs on two processors, a set of its own.
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &own)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  const std::string callers = processors_of("self");
  for (int line = 0; line < 3; ++line) {
    // While the line runs, the server is held to one processor, the one
    // the caller was on; the program the line starts has the caller's set.
    std::istringstream lists(output_of("cpus"));
    std::string program, server;
    ASSERT_TRUE(std::getline(lists, program) && std::getline(lists, server));
    EXPECT_EQ(program, callers);
    EXPECT_EQ(server.find_first_not_of("0123456789"), std::string::npos)
        << "the server during the line: " << server;
    // And the caller has its own set back once the line has run.
    EXPECT_EQ(processors_of("self"), callers);
  }
  ::sched_setaffinity(0, sizeof own, &own);
}

#ifdef DOS_FAULT_INJECTION
TEST_F(ServedLines, EachLineCountsItsFileOperationsAfresh) {
  const std::string note = m_.host("faults.txt");
  ScopedEnv fault("DOSFAULT", "command:1:5");
  ScopedEnv noted("DOSFAULT_NOTE", note.c_str());
  m_.write("C/A.TXT", "text\r\n");
  // The first file operation of each line fails, as it would in a process
  // of the line's own.
  int status = 0;
  output_of("type C:\\A.TXT", &status);
  EXPECT_NE(status, 0);
  output_of("type C:\\A.TXT", &status);
  EXPECT_NE(status, 0);
  std::ifstream in(note);
  std::string a, b, c;
  EXPECT_TRUE(std::getline(in, a) && std::getline(in, b)) << "one failure for each line";
  EXPECT_FALSE(std::getline(in, c));
  EXPECT_EQ(a, b);
}
#endif

}  // namespace
