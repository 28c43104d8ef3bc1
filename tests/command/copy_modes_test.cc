// copy joining files without a named target: the sum goes into the first
// source, and its closing Ctrl-Z follows the switches as it does when the
// same file is named as the target.
#include <gtest/gtest.h>

#include <string>

#include "test_machine.h"

namespace {

using testing_support::TestMachine;

const std::string kText = "one\r\n";
const std::string kA = kText + "\x1a";  // a text file with its closing Ctrl-Z
const std::string kB = "two\r\n";

struct JoinCase {
  const char* switches_and_sources;
  std::string joined;  // A.TXT afterwards
};

const JoinCase kJoinCases[] = {
    // Binary throughout: the bytes as they are, A's Ctrl-Z kept, none added.
    {"/b a.txt+b.txt", kA + kB},
    {"/B a.txt + b.txt", kA + kB},
    {"a.txt/b+b.txt", kA + kB},
    // Text: B follows A's text, and one Ctrl-Z closes the sum.
    {"a.txt+b.txt", kText + kB + "\x1a"},
    {"/a a.txt+b.txt", kText + kB + "\x1a"},
    // The last switch holds for what follows it, the target included.
    {"/b a.txt+b.txt /a", kA + kB + "\x1a"},
    {"/a a.txt+b.txt /b", kText + kB},
};

TEST(CopyJoin, WithoutATargetEndsAsWithTheFirstSourceNamed) {
  for (const JoinCase& c : kJoinCases) {
    for (bool named : {false, true}) {
      std::string line = std::string("copy ") + c.switches_and_sources + (named ? " a.txt" : "");
      SCOPED_TRACE(line);
      TestMachine m;
      m.write("C/A.TXT", kA);
      m.write("C/B.TXT", kB);
      m.env["PATH"] = "/usr/bin:/bin";
      testing_support::RunResult r = m.run(testing_support::bin_dir() + "/command", {"/c", line});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(m.read("C/A.TXT"), c.joined);
      EXPECT_EQ(m.read("C/B.TXT"), kB);
    }
  }
}

TEST(CopyJoin, BinarySumFromAnotherDriveHasNoCtrlZ) {
  TestMachine m("CD");
  m.write("D/A.TXT", kA);
  m.write("D/B.TXT", kB);
  testing_support::RunResult r =
      m.run(testing_support::bin_dir() + "/command", {"/c", "copy /b d:a.txt+d:b.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(m.read("C/A.TXT"), kA + kB);
  r = m.run(testing_support::bin_dir() + "/command", {"/c", "copy d:a.txt+d:b.txt c:\\text.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(m.read("C/TEXT.TXT"), kText + kB + "\x1a");
}

}  // namespace
