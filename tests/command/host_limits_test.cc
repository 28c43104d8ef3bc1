// build/bin/command where the host is not as DOS would be: named pipes and
// other non-files among the files, and a process allowed only as many open
// handles as DOS gives one. Every run here is killed after 20 seconds, so a
// run that blocks fails its test instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/command/run_command.h"

namespace command_test {
namespace {

// command /c LINE with at most `handles` open files (0: as inherited) and
// the extra environment entries ("NAME=VALUE"), its errors with its output;
// a run that blocks is killed after 20 seconds and fails its test.
RunResult run_limited(const CommandMachine& m, const std::string& line, int handles = 0,
                      const std::vector<std::string>& extra_env = {}) {
  RunOptions options;
  for (const std::string& entry : extra_env) {
    const size_t eq = entry.find('=');
    options.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
  }
  options.max_open_files = handles;
  options.merge_err = true;
  options.deadline_ms = 20000;
  return run_command(m, {"/c", line}, "", options);
}

class SpecialFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m.write("C/PLAIN.TXT", "plain\r\n");
    m.write("C/KEEP.TXT", "kept\r\n");
    ASSERT_EQ(::mkfifo(m.host("C/PIPE.TXT").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", m.host("C/ZERO.TXT").c_str()), 0);
  }
  CommandMachine m;
};

TEST_F(SpecialFiles, TypeAndCopyRefuseThemAndLeaveTheTargetAlone) {
  const std::string denied = "Access denied\r\n", none = "        0 file(s) copied\r\n";
  struct Case {
    const char* line;
    std::string out;
    int status;
  } cases[] = {
      {"type c:\\pipe.txt", denied, 1},
      {"type c:\\zero.txt", denied, 1},
      {"copy c:\\pipe.txt c:\\keep.txt", denied + none, 1},
      {"copy c:\\zero.txt c:\\keep.txt", denied + none, 1},
      {"copy c:\\pipe.txt d:\\", denied + none, 1},
      // A wildcard copy passes them over, as a directory search does.
      {"copy c:\\*.txt d:\\", "C:\\KEEP.TXT\r\nC:\\PLAIN.TXT\r\n        2 file(s) copied\r\n", 0},
      // Joined: the pipe is refused, the plain file still copied.
      {"copy c:\\plain.txt+c:\\pipe.txt c:\\joined.txt",
       "C:\\PLAIN.TXT\r\nC:\\PIPE.TXT\r\n" + denied + "        1 file(s) copied\r\n", 1},
      {"echo into the pipe >c:\\pipe.txt", "File creation error\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult o = run_limited(m, c.line);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.status, c.status);
  }
  EXPECT_EQ(m.read("C/KEEP.TXT"), "kept\r\n");
  EXPECT_FALSE(m.exists("D/PIPE.TXT"));
  EXPECT_EQ(m.read("C/JOINED.TXT"), "plain\r\n\x1a");
  struct stat st;
  ASSERT_EQ(::lstat(m.host("C/PIPE.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// DOS gives a process 20 handles, 5 of them the standard ones.
TEST(FewHandles, RedirectionWorksWithDosSizedHandleRoom) {
  CommandMachine m;
  m.write("C/IN.TXT", "in\r\n");
  m.write("C/OUT.TXT", "old\r\n");
  struct Case {
    const char* line;
    const char* file;
    std::string content;
  } cases[] = {
      {"echo first >c:\\out.txt", "C/OUT.TXT", "first \r\n"},
      {"echo more >>c:\\out.txt", "C/OUT.TXT", "first \r\nmore \r\n"},
      {"echo new>d:\\new.txt", "D/NEW.TXT", "new\r\n"},
      {"type c:\\in.txt >c:\\typed.txt", "C/TYPED.TXT", "in\r\n"},
      {"copy c:\\in.txt c:\\copied.txt >c:\\log.txt", "C/LOG.TXT", "        1 file(s) copied\r\n"},
  };
  for (int handles : {9, 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.line) + " with " + std::to_string(handles) + " handles");
      RunResult o = run_limited(m, c.line, handles);
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(o.status, 0);
      EXPECT_EQ(m.read(c.file), c.content);
    }
    m.write("C/OUT.TXT", "old\r\n");
  }
}

// With room for the target but not for the copy of standard output that
// lets it be put back, the redirection cannot be made: the line does not
// run and the target is as it was.
TEST(FewHandles, RedirectionThatCannotBeMadeLeavesTheTargetAsItWas) {
  CommandMachine m;
  m.write("C/OUT.TXT", "old\r\n");
  for (const char* line : {"echo x >c:\\out.txt", "echo x >>c:\\out.txt", "echo x >c:\\new.txt"}) {
    SCOPED_TRACE(line);
    RunResult o = run_limited(m, line, 4);
    EXPECT_EQ(o.out, "File creation error\r\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(m.read("C/OUT.TXT"), "old\r\n");
    EXPECT_FALSE(m.exists("C/NEW.TXT"));
  }
}

#ifdef DOS_FAULT_INJECTION
// The test seam: the Nth file operation of the interpreter fails. Each
// failure is told, and a copy that fails leaves no target behind; past the
// last operation nothing fails and nothing is noted.
TEST(FaultSeam, NthFileOperationOfTheInterpreterFails) {
  CommandMachine m;
  m.write("C/A.TXT", "some text\r\n");
  const std::string note = m.root() + "/note";
  struct Case {
    int n;
    const char* error;
    std::string out;
    std::string noted;
  } cases[] = {
      {1, "2", "File not found\r\n        0 file(s) copied\r\n", "command 1 2 open_read\n"},
      {2, "5", "Access denied\r\n        0 file(s) copied\r\n", "command 2 5 create_file\n"},
      {3, "30", "Read fault\r\n        0 file(s) copied\r\n", "command 3 30 file_read\n"},
      {4, "39", "Insufficient disk space\r\n        0 file(s) copied\r\n",
       "command 4 39 file_write\n"},
      {99, "29", "        1 file(s) copied\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    ::unlink(note.c_str());
    ::unlink(m.host("C/B.TXT").c_str());
    RunResult o = run_limited(
        m, "copy c:\\a.txt c:\\b.txt", 0,
        {"DOSFAULT=command:" + std::to_string(c.n) + ":" + c.error, "DOSFAULT_NOTE=" + note});
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.status, c.noted.empty() ? 0 : 1);
    EXPECT_EQ(testing_support::read_file(note), c.noted);
    EXPECT_EQ(m.exists("C/B.TXT"), c.noted.empty());
  }
  // Another program's name, and a plan that is not one, change nothing.
  for (const char* plan : {"DOSFAULT=pkzip:1:5", "DOSFAULT=command:x:5", "DOSFAULT=command"}) {
    SCOPED_TRACE(plan);
    ::unlink(m.host("C/B.TXT").c_str());
    RunResult o = run_limited(m, "copy c:\\a.txt c:\\b.txt", 0, {plan, "DOSFAULT_NOTE=" + note});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(m.read("C/B.TXT"), "some text\r\n");
  }
}
#endif

}  // namespace
}  // namespace command_test
