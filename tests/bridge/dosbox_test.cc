// BAGHAUL.COM called from a batch file in DOSBox, as a bulletin-board host's
// mail event calls the router, with baghaul-bridge on the host: the bags
// come out as a native run leaves them, the redirected console bytes and
// the errorlevel are the native run's, DIR in the emulator shows the
// rewritten bags, and a call finds the lock a native run holds. Without a
// host side the call gives up with its own line and status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bag_world.h"
#include "bridge_world.h"

namespace bridge_test {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

// The batch lines of one call: BAGHAUL DEBUG into C:\OUT<n>.TXT, the
// errorlevel into C:\EL<n>.TXT, the IF ERRORLEVEL 1 branch's outcome into
// C:\EVENT<n>.TXT, DIR C:\MAILOUT into C:\DIR<n>.TXT and DIR C:\GT into
// C:\GTDIR<n>.TXT.
std::vector<std::string> call(int n) {
  const std::string k = std::to_string(n);
  std::vector<std::string> lines{"BAGHAUL DEBUG > C:\\OUT" + k + ".TXT"};
  for (const std::string& line : errorlevel_into("C:\\EL" + k + ".TXT")) lines.push_back(line);
  lines.push_back("IF ERRORLEVEL 1 GOTO BAD" + k);
  lines.push_back("ECHO routed > C:\\EVENT" + k + ".TXT");
  lines.push_back("GOTO NEXT" + k);
  lines.push_back(":BAD" + k);
  lines.push_back("ECHO failed > C:\\EVENT" + k + ".TXT");
  lines.push_back(":NEXT" + k);
  lines.push_back("DIR C:\\MAILOUT > C:\\DIR" + k + ".TXT");
  lines.push_back("DIR C:\\GT > C:\\GTDIR" + k + ".TXT");
  return lines;
}

std::vector<std::string> calls(int count) {
  std::vector<std::string> lines{"@ECHO OFF"};
  for (int n = 1; n <= count; ++n)
    for (const std::string& line : call(n)) lines.push_back(line);
  return lines;
}

// The errorlevel a call left, -1 when the batch file wrote none.
int errorlevel(const TestMachine& m, int n) {
  const std::string text = m.read("C/EL" + std::to_string(n) + ".TXT");
  if (text.empty() || text[0] < '0' || text[0] > '9') return -1;
  return std::stoi(text);
}

std::string event(const TestMachine& m, int n) {
  std::string text = m.read("C/EVENT" + std::to_string(n) + ".TXT");
  return text.substr(0, text.find_first_of(" \r"));
}

// The size a DIR listing in the file `listing_file` showed for a file
// ("G0001003 200   1,234 ..."), -1 when it showed none.
long dir_size(const TestMachine& m, const std::string& listing_file, const std::string& name) {
  const std::string listing = m.read(listing_file);
  const size_t dot = name.find('.');
  std::string head = name.substr(0, dot);
  head.resize(9, ' ');
  head += name.substr(dot + 1);
  size_t at = listing.find("\n" + head);
  if (at == std::string::npos) return -1;
  std::string digits;
  for (size_t i = at + 1 + head.size(); i < listing.size() && listing[i] != '\r'; ++i) {
    if (listing[i] >= '0' && listing[i] <= '9') digits += listing[i];
    if (listing[i] == '-' || (!digits.empty() && listing[i] == ' ')) break;
  }
  return digits.empty() ? -1 : std::stol(digits);
}

// The bag names of a state file's lines, without their sizes and times.
std::string names_in_state(const std::string& state) {
  std::string out;
  size_t at = 0;
  while (at < state.size()) {
    size_t end = state.find("\r\n", at);
    if (end == std::string::npos) end = state.size();
    const std::string line = state.substr(at, end - at);
    out += line.substr(0, line.find(' ')) + "\n";
    at = end + 2;
  }
  return out;
}

class DosBoxBridge : public testing::Test {
 protected:
  void SetUp() override {
    if (!have_dosbox()) GTEST_SKIP() << "dosbox is not installed (make deps installs it)";
  }
};

TEST_F(DosBoxBridge, TwoCallsRouteAsNativeRuns) {
  TestMachine native("C");
  lay_out(native);
  const RunResult first = run_native(native, {"DEBUG"});
  const RunResult second = run_native(native, {"DEBUG"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;

  TestMachine m("C");
  lay_out(m);
  std::map<std::string, long> before;
  for (const std::string& bag : bag_names()) before[bag] = m.read("C/MAILOUT/" + bag).size();
  {
    Bridge bridge(m);
    ASSERT_EQ(run_dosbox(m, calls(2)), 0) << "dosbox did not finish";
  }
  EXPECT_EQ(m.read("C/OUT1.TXT"), first.out);
  EXPECT_EQ(m.read("C/OUT2.TXT"), second.out);
  EXPECT_EQ(errorlevel(m, 1), first.status);
  EXPECT_EQ(errorlevel(m, 2), second.status);
  EXPECT_EQ(event(m, 1), "routed");
  for (const std::string& bag : bag_names()) {
    SCOPED_TRACE(bag);
    // The members carry the time they were written, which two runs a
    // second apart need not share (nor, deflated, their sizes): the bags
    // are compared by what they hold.
    const std::string routed = m.read("C/MAILOUT/" + bag);
    const reliability::BagContents got =
        reliability::read_bag(m.host("C/MAILOUT/" + bag), m.host("scratch"));
    const reliability::BagContents want =
        reliability::read_bag(native.host("C/MAILOUT/" + bag), native.host("scratch"));
    EXPECT_TRUE(got.valid) << got.problem;
    EXPECT_EQ(got.entries, want.entries);
    ASSERT_NE(static_cast<long>(routed.size()), before[bag]) << "the bag was not rewritten";
    EXPECT_EQ(dir_size(m, "C/DIR1.TXT", bag), static_cast<long>(routed.size()));
  }
  // A file the router made is seen in the emulator, once its drive cache is cleared.
  EXPECT_EQ(dir_size(m, "C/GTDIR1.TXT", "BAGHAUL.DAT"),
            static_cast<long>(m.read("C/GT/BAGHAUL.DAT").size()));
  EXPECT_EQ(names_in_state(m.read("C/GT/BAGHAUL.DAT")),
            names_in_state(native.read("C/GT/BAGHAUL.DAT")));
  EXPECT_EQ(m.list("C/BAGHAUL"), std::vector<std::string>{"BRIDGE.LCK"});
}

// A native run stopped at its first archiver holds the run lock while the
// emulator calls: the call gets the refusal a native run gets then.
TEST_F(DosBoxBridge, CallWhileANativeRunHoldsTheLock) {
  TestMachine refused("C");
  lay_out(refused);
  RunResult expected;
  {
    refused.write("C/GT/BAGHAUL.LCK", "");
    const int fd = ::open(refused.host("C/GT/BAGHAUL.LCK").c_str(), O_RDWR);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    expected = run_native(refused, {"DEBUG"});
    ::close(fd);
  }
  ASSERT_EQ(expected.status, 33) << expected.out;

  TestMachine m("C");
  lay_out(m);
  // The native run's interpreter waits for the file "release" before it
  // goes on as the real one.
  m.write("held_interpreter",
          "#!/bin/sh\ntouch '" + m.host("started") + "'\nwhile [ ! -e '" + m.host("release") +
              "' ]; do sleep 0.05; done\nexec '" + testing_support::programs::kCommand +
              "' \"$@\"\n",
          0755);
  RunResult held;
  std::thread native([&] {
    testing_support::RunOptions options;
    options.own_group = true;
    options.env["COMSPEC"] = m.host("held_interpreter");
    held = m.run(testing_support::programs::kBaghaul, {}, options);
  });
  for (int i = 0; i < 600 && !m.exists("started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string bag = bag_names()[0];
  const std::string untouched = m.read("C/MAILOUT/" + bag);
  int dosbox_status = -1;
  {
    Bridge bridge(m);
    dosbox_status = run_dosbox(m, calls(1));
  }
  m.write("release", "");
  native.join();
  ASSERT_TRUE(m.exists("started")) << "the native run never reached its interpreter";
  ASSERT_EQ(dosbox_status, 0) << "dosbox did not finish";
  EXPECT_EQ(m.read("C/OUT1.TXT"), expected.out);
  EXPECT_EQ(errorlevel(m, 1), 33);
  EXPECT_EQ(event(m, 1), "failed");
  EXPECT_EQ(dir_size(m, "C/DIR1.TXT", bag), static_cast<long>(untouched.size()));
  EXPECT_EQ(held.status, 0) << held.out << held.err;
}

// Once the host side has taken the call, BAGHAUL.COM waits past its wait
// for a run that takes longer.
TEST_F(DosBoxBridge, ATakenCallWaitsForALongRun) {
  TestMachine m("C");
  lay_out(m);
  m.write("slow_router", "#!/bin/sh\nsleep 3\nprintf 'slow run\\r\\n'\nexit 5\n", 0755);
  {
    Bridge bridge(m, {"--router", m.host("slow_router")});
    ASSERT_EQ(run_dosbox(m, calls(1), {"SET BAGHAULWAIT=1"}), 0) << "dosbox did not finish";
  }
  EXPECT_EQ(m.read("C/OUT1.TXT"), "slow run\r\n");
  EXPECT_EQ(errorlevel(m, 1), 5);
  EXPECT_EQ(m.list("C/BAGHAUL"), std::vector<std::string>{"BRIDGE.LCK"});
}

TEST_F(DosBoxBridge, NoHostSideGivesUp) {
  TestMachine m("C");
  lay_out(m);
  const std::string bag = bag_names()[0];
  const std::string untouched = m.read("C/MAILOUT/" + bag);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run_dosbox(m, calls(1), {"SET BAGHAULWAIT=1"}), 0) << "dosbox did not finish";
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(m.read("C/OUT1.TXT"),
            "BAGHAUL: no answer from the host side (baghaul-bridge); nothing was routed.\r\n");
  EXPECT_EQ(errorlevel(m, 1), kNoHostStatus);
  EXPECT_EQ(event(m, 1), "failed");
  EXPECT_EQ(m.read("C/MAILOUT/" + bag), untouched);
  EXPECT_FALSE(m.exists("C/GT/BAGHAUL.DAT"));
  // Nothing is left for a host side that starts later to run.
  EXPECT_TRUE(m.list("C/BAGHAUL").empty());
  // The wait asked for (one second), not the default of thirty.
  EXPECT_LT(seconds, 25.0);
}

}  // namespace
}  // namespace bridge_test
