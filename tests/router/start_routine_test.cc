// The start routine hands the interpreter a command tail of at most 126
// characters whole, and never a cut one: a longer tail is not run at all
// and counts as a failed command. The interpreter's exit status comes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "dos/machine.h"
#include "router/router.h"
#include "test_machine.h"

namespace {

using testing_support::Restore;
using testing_support::ScopedEnv;
using testing_support::TestMachine;

TEST(StartRoutine, RunsATailThatFitsWholeAndNoLongerOne) {
  TestMachine machine;
  ScopedEnv dosroot{"DOSROOT", machine.root().c_str()};
  ASSERT_TRUE(dos::machine_init());
  Restore<Text> keep_comspec{comspec};
  Restore<bool> keep_failed{command_failed};
  // An interpreter that keeps its command line and ends with the status
  // the line asks for ("exit=N" as its last word).
  const std::string log = machine.host("log");
  machine.write("interpreter", "#!/bin/sh\nprintf '%s' \"$2\" > " + log +
                                   "\ncase \"$2\" in *exit=*) exit \"${2##*exit=}\";; esac\n");
  ASSERT_EQ(::chmod(machine.host("interpreter").c_str(), 0755), 0);
  comspec = make_text(machine.host("interpreter").c_str());
  ASSERT_LE(comspec.len, kProgramPathMax);
  struct Case {
    size_t length;  // of the whole tail, "/c " included
    const char* end;
    bool runs;
    bool succeeds;
  } cases[] = {
      {126, " exit=0", true, true},
      {126, " exit=1", true, false},
      {127, " exit=0", false, false},
      {255, " exit=0", false, false},  // as long as a text goes: cut already once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string tail = "/c pkunzip";
    tail += std::string(c.length - tail.size() - std::string(c.end).size(), 'x') + c.end;
    machine.write("log", "nothing ran");
    command_failed = false;
    EXPECT_EQ(run_command(make_text(tail.c_str())), c.succeeds);
    EXPECT_EQ(command_failed, !c.succeeds);
    EXPECT_EQ(machine.read("log"), c.runs ? tail.substr(3) : "nothing ran");
  }
}

}  // namespace
