// start_afresh runs every reset registered beside the state it drops, so
// that a process running one program after another gives each what a
// process that has just started has.
#include "dos/fresh_start.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/errors.h"
#include "dos/machine.h"
#include "test_machine.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TestMachine;

std::string g_trail;
int g_counter = 0;
const dos::FreshStart g_reset_trail([] { g_trail += "trail "; });
const dos::FreshStart g_reset_counter([] {
  g_counter = 0;
  g_trail += "counter ";
});

TEST(FreshStart, RunsEveryRegisteredResetAndTheLayersOwn) {
  TestMachine machine("CD");
  machine.mkdir("D/WORK");
  ScopedEnv root("DOSROOT", machine.root().c_str());
  ASSERT_TRUE(dos::machine_init());
  ASSERT_EQ(dos::set_current_drive('D'), dos::kOk);
  ASSERT_EQ(dos::change_dir("D:\\WORK"), dos::kOk);
  g_counter = 7;
  g_trail.clear();

  dos::start_afresh();
  // Each of this file's resets ran once, in the order they were made.
  EXPECT_EQ(g_trail, "trail counter ");
  EXPECT_EQ(g_counter, 0);
  // The machine is unknown again, as to a process that has not read it yet...
  EXPECT_EQ(dos::current_drive(), 'C');
  EXPECT_STREQ(dos::current_dir('D'), "\\");
  // ...and reading it gives what the state file holds.
  ASSERT_TRUE(dos::machine_init());
  EXPECT_EQ(dos::current_drive(), 'D');
  EXPECT_STREQ(dos::current_dir('D'), "\\WORK");
}

}  // namespace
