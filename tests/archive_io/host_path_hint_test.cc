// The archivers given a host path where a DOS path belongs: the report on
// standard output stays as it is, and one line on standard error says that
// DOS paths are wanted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_machine.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

// The first test builds its failure label from args[0] and args[1], so a row used there needs at
// least two arguments.
struct Case {
  const char* program;
  std::vector<std::string> args;  // "@" stands for a host path of the machine
  int status;
};

class HostPathHint : public ::testing::Test {
 protected:
  // Runs before each test on a fresh fixture, so archives written to C/OUT by one test are not
  // seen by the other.
  void SetUp() override {
    machine.write("C/IN/M0000001.MSG", "Hello\r\n");
    machine.mkdir("C/OUT");
  }
  RunResult run(const Case& c, const std::string& host_path) {
    std::vector<std::string> args;
    // Only an argument that is exactly "@" is replaced: {"-v", "@"} becomes -v and the host path,
    // while DOS paths pass through unchanged.
    for (const std::string& a : c.args) args.push_back(a == "@" ? host_path : a);
    return machine.run(testing_support::bin_dir() + "/" + c.program, args);
  }
  TestMachine machine;
};

TEST_F(HostPathHint, HostPathsAreNamedOnStandardError) {
  const Case cases[] = {
      {"pkzip", {"-a", "@", "C:\\IN\\M0000001.MSG"}, 1},
      {"pkzip", {"-a", "C:\\OUT\\B.ZIP", "@"}, 1},
      {"pkunzip", {"-v", "@"}, 1},
      {"pkunzip", {"-o", "@", "M0000001.MSG", "C:\\OUT"}, 1},
      {"pkarc", {"-a", "@", "C:\\IN\\M0000001.MSG"}, 2},
      {"pkxarc", {"-v", "@"}, 2},
      {"pkxarc", {"-r", "@", "M0000001.MSG", "C:\\OUT"}, 2},
  };
  // SetUp wrote this file, so the path names something that exists on the host, and the failure
  // cannot be put down to a missing file.
  const std::string host_path = machine.host("C/IN/M0000001.MSG");
  for (const Case& c : cases) {
    RunResult r = run(c, host_path);
    const std::string what = std::string(c.program) + " " + c.args[0] + " " + c.args[1];
    EXPECT_EQ(r.status, c.status) << what << ": " << r.out;
    EXPECT_NE(r.out.find(host_path), std::string::npos) << what << ": " << r.out;
    // Comparing the whole text also fails the test if the hint is printed twice or anything else
    // reaches standard error.
    EXPECT_EQ(r.err, std::string(c.program) + ": " + host_path +
                         " is a host path: give DOS paths, such as C:\\MAILOUT\\G0001003.200\n")
        << what;
  }
}

TEST_F(HostPathHint, DosPathFaultsAndSuccessGetNone) {
  // Two failing runs and two successful ones: a nonzero status alone must not bring out the hint.
  const Case cases[] = {
      {"pkunzip", {"-v", "C:\\NOSUCH.ZIP"}, 1},
      {"pkxarc", {"-v", "C:\\NOSUCH\\B.ARC"}, 2},
      {"pkzip", {"-a", "C:\\OUT\\B.ZIP", "C:\\IN\\M0000001.MSG"}, 0},
      {"pkarc", {"-a", "C:\\OUT\\B.ARC", "C:\\IN\\M0000001.MSG"}, 0},
  };
  for (const Case& c : cases) {
    // No row here holds "@", so the empty host path is never put into a command line.
    RunResult r = run(c, "");
    EXPECT_EQ(r.status, c.status) << c.program << ": " << r.out;
    EXPECT_EQ(r.err, "") << c.program;
  }
}

}  // namespace
