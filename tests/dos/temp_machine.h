// The fixture of the layer's tests: a throw-away machine (drive folders C
// and D) that DOSROOT names for the test's length, read by the layer.
#pragma once
#include <gtest/gtest.h>

#include "dos/machine.h"
#include "test_machine.h"

namespace dos_test {

using testing_support::ScopedEnv;

class TempMachine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dos::machine_init()); }

  testing_support::TestMachine machine{"CD"};
  ScopedEnv dosroot_{"DOSROOT", machine.root().c_str()};
};

}  // namespace dos_test
