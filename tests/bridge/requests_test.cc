// The host side's answers to request files, without an emulator: a probe
// stands in for the router and notes every start. Hostile requests are
// refused with one line and nothing is run; a good one starts the router
// with the options it chose and nothing else of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bag_world.h"
#include "bridge_world.h"

namespace bridge_test {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

const std::string kHead = "BAGHAUL REQUEST 1\r\n";

std::string request(const std::string& gtpath, const std::string& tail,
                    const std::string& drive = "C") {
  return kHead + "DRIVE " + drive + "\r\nGTPATH " + gtpath +
         "\r\nCOMSPEC Z:\\COMMAND.COM\r\nTAIL " + tail + "\r\n";
}

const std::string kRefusedHead = "STATUS 251\r\nbaghaul-bridge: request refused: ";

// A machine with C:\BAGHAUL and a probe in the router's place: it notes its
// arguments and GTPATH in ran.txt, prints one line and ends with status 7.
class Requests : public testing::Test {
 protected:
  void SetUp() override {
    m_.write("C/GT/SCHEDULE.BBS", reliability::kSchedule);
    m_.mkdir("C/BAGHAUL");
    m_.write(
        "probe",
        "#!/bin/sh\n{ printf 'args:'; for a in \"$@\"; do printf ' %s' \"$a\"; done; printf '\\n'; "
        "printf 'GTPATH=%s\\n' \"${GTPATH-<unset>}\"; } >> '" +
            m_.host("ran.txt") + "'\nprintf 'probe console\\r\\n'\nexit 7\n",
        0755);
  }

  // Leaves a request as BAGHAUL.COM does: the empty reply first, then the request.
  void drop(const std::string& name, const std::string& bytes, bool awaited = true) {
    if (awaited) m_.write("C/BAGHAUL/" + name + ".RPY", "");
    m_.write("C/BAGHAUL/" + name + ".REQ", bytes);
  }

  RunResult answer_once() {
    return m_.run(std::string(testing_support::programs::kBinDir) + "/baghaul-bridge",
                  {"--once", "--router", m_.host("probe"), m_.root()});
  }

  std::string reply(const std::string& name) { return m_.read("C/BAGHAUL/" + name + ".RPY"); }

  TestMachine m_{"C"};
};

struct Hostile {
  const char* what;
  std::string bytes;
};

std::vector<Hostile> hostile_requests() {
  std::string ten_thousand;
  for (int i = 0; i < 10000; ++i) ten_thousand += request("C:\\GT", "DEBUG");
  return {
      {"one line far longer than a request", request("C:\\" + std::string(5000, 'A'), "")},
      {"a GTPATH longer than 255", request("C:\\" + std::string(300, 'A'), "")},
      {"a tail longer than DOS's", request("C:\\GT", std::string(200, 'D'))},
      {"10,000 requests in one file", ten_thousand},
      {"a second request in the file", request("C:\\GT", "DEBUG") + request("C:\\GT", "")},
      {"an escape sequence in the tail", request("C:\\GT", "DEBUG\x1b[2J")},
      {"a NUL in GTPATH", request(std::string("C:\\GT\0X", 7), "")},
      {"a byte outside ASCII", request("C:\\G\xe9T", "")},
      {"lines ended by LF alone", "BAGHAUL REQUEST 1\nDRIVE C\nGTPATH C:\\GT\nCOMSPEC X\nTAIL\n"},
      {"a host path", request("/etc", "DEBUG")},
      {"a path that climbs out", request("C:\\..\\..\\etc", "")},
      {"a path of the current folder", request("C:\\GT\\.\\..", "")},
      {"a relative DOS path", request("GT", "")},
      {"a command line in GTPATH", request("C:\\GT & DEL *.*", "")},
      {"a program to run",
       kHead + "DRIVE C\r\nGTPATH C:\\GT\r\nCOMSPEC X\r\nTAIL \r\nPROGRAM C:\\EVIL.EXE\r\n"},
      {"a line missing", kHead + "DRIVE C\r\nGTPATH C:\\GT\r\nTAIL DEBUG\r\n"},
      {"no first line", "DRIVE C\r\nGTPATH C:\\GT\r\nCOMSPEC X\r\nTAIL \r\n"},
      {"an empty file", ""},
      {"a drive that is no letter", request("C:\\GT", "", "1")},
      {"another current drive than the machine's", request("C:\\GT", "", "D")},
  };
}

// HOSTILE0 to HOSTILE9, then HOSTIL10 and on: DOS names have eight characters.
std::string name_of(size_t i) {
  return i < 10 ? "HOSTILE" + std::to_string(i) : "HOSTIL" + std::to_string(i);
}

TEST_F(Requests, HostileRequestsAreRefusedAndNothingRuns) {
  const std::vector<Hostile> cases = hostile_requests();
  for (size_t i = 0; i < cases.size(); ++i) drop(name_of(i), cases[i].bytes);
  const auto before = reliability::snapshot(m_.host("C/GT"));
  const RunResult r = answer_once();
  EXPECT_EQ(r.status, 0) << r.err;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string name = name_of(i);
    const std::string got = reply(name);
    EXPECT_EQ(got.substr(0, kRefusedHead.size()), kRefusedHead) << got;
    EXPECT_NE(got.find("; nothing was run.\r\n"), std::string::npos) << got;
    EXPECT_FALSE(m_.exists("C/BAGHAUL/" + name + ".REQ"));
    EXPECT_FALSE(m_.exists("C/BAGHAUL/" + name + ".RUN"));
  }
  EXPECT_FALSE(m_.exists("ran.txt")) << m_.read("ran.txt");
  EXPECT_EQ(reliability::snapshot(m_.host("C/GT")), before);
  EXPECT_EQ(m_.list(""), (std::vector<std::string>{"C", "probe"}));
}

struct Accepted {
  const char* what;
  std::string bytes;
  const char* ran;  // what the probe noted
};

TEST_F(Requests, ARequestChoosesOnlyTheRoutersOptions) {
  const Accepted cases[] = {
      {"no options", request("C:\\GT", ""), "args:\nGTPATH=C:\\GT\n"},
      {"options inside parameters, any case", request("C:\\GT", " pkz1debug /NoDat"),
       "args: PKZ1 DEBUG NODAT\nGTPATH=C:\\GT\n"},
      {"the rest of the tail reaches nothing",
       request("C:\\GT", "DEBUG & DEL *.* | FORMAT C: > C:\\X $(reboot)"),
       "args: DEBUG\nGTPATH=C:\\GT\n"},
      {"no GTPATH", request("", "DEBUG"), "args: DEBUG\nGTPATH=<unset>\n"},
      {"a GTPATH ending in a backslash, used as it is", request("C:\\GT\\", ""),
       "args:\nGTPATH=C:\\GT\\\n"},
      {"the lines in another order",
       kHead + "TAIL nodat\r\nCOMSPEC Z:\\COMMAND.COM\r\nGTPATH D:\\BBS\r\nDRIVE c\r\n",
       "args: NODAT\nGTPATH=D:\\BBS\n"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.what);
    m_.write("ran.txt", "");
    drop("GOOD", c.bytes);
    const RunResult r = answer_once();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(reply("GOOD"), "STATUS 007\r\nprobe console\r\n");
    EXPECT_EQ(m_.read("ran.txt"), c.ran);
    EXPECT_EQ(m_.list("C/BAGHAUL"), (std::vector<std::string>{"BRIDGE.LCK", "GOOD.RPY"}));
  }
}

// A request nobody waits for (no empty reply made before it) is dropped
// unread: no reply is left behind for it.
TEST_F(Requests, ARequestNobodyAwaitsIsDropped) {
  drop("ORPHAN", request("C:\\GT", "DEBUG"), false);
  const RunResult r = answer_once();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(m_.list("C/BAGHAUL"), std::vector<std::string>{"BRIDGE.LCK"});
  EXPECT_FALSE(m_.exists("ran.txt"));
}

// A request taken by a bridge that stopped before answering it gets an
// answer from the next bridge, so that its caller does not wait forever.
TEST_F(Requests, ATakenRequestLeftUnansweredIsAnsweredAtStart) {
  m_.write("C/BAGHAUL/LEFT.RPY", "");
  m_.write("C/BAGHAUL/LEFT.RUN", request("C:\\GT", "DEBUG"));
  const RunResult r = answer_once();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(reply("LEFT"),
            "STATUS 251\r\nbaghaul-bridge: the host side stopped during this run; nothing more "
            "is known of it.\r\n");
  EXPECT_FALSE(m_.exists("C/BAGHAUL/LEFT.RUN"));
  EXPECT_FALSE(m_.exists("ran.txt"));
}

TEST_F(Requests, OneBridgePerMachine) {
  Bridge first(m_, {"--router", m_.host("probe")});
  RunResult second;
  for (int i = 0; i < 100; ++i) {
    if (m_.exists("C/BAGHAUL/BRIDGE.LCK")) break;
    usleep(20000);
  }
  // The first bridge has its lock once it made the file; give it the moment between.
  usleep(100000);
  second = answer_once();
  EXPECT_EQ(second.status, 33);
  EXPECT_NE(second.err.find("another baghaul-bridge serves"), std::string::npos) << second.err;
}

TEST_F(Requests, UsageErrors) {
  const std::string bridge = std::string(testing_support::programs::kBinDir) + "/baghaul-bridge";
  EXPECT_EQ(m_.run(bridge, {}).status, 1);
  EXPECT_EQ(m_.run(bridge, {"--bogus", m_.root()}).status, 1);
  EXPECT_EQ(m_.run(bridge, {m_.root(), m_.root()}).status, 1);
  EXPECT_EQ(m_.run(bridge, {"--once", m_.host("missing")}).status, 1);
  const RunResult help = m_.run(bridge, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: baghaul-bridge"), std::string::npos);
}

}  // namespace
}  // namespace bridge_test
