// The interpreter server can be turned off (DOSSERVE=off): every command
// line is then a fresh start of the interpreter. Served or not, a run must
// come to the same end: the same console bytes, the same bags, the same
// state file and current folders. Two identical machines are routed, one in
// each mode, and compared whole (byte for byte when both runs fell within
// one tick of the two-second DOS clock, else with the times taken out).
#include <gtest/gtest.h>

#include <ctime>

#include <map>
#include <string>

#include "bag_world.h"
#include "handmade_archives.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

// Every file of a folder tree with its bytes (folders as "<dir>").
std::map<std::string, std::string> files_of(const TestMachine& m, const std::string& rel) {
  std::map<std::string, std::string> out;
  for (const std::string& entry : m.tree(rel))
    out[entry] = entry.back() == '/' ? "<dir>" : m.read(rel + "/" + entry);
  return out;
}

// The same with the clock taken out: a rewritten message and its bags carry
// the host time of the rewrite, in two-second steps, which two runs need not
// share, and with the times the packed size of an interior bag may move by a
// byte. Each bag is what the reference tools read from it; each signature of
// the state file its name.
std::map<std::string, std::string> timeless_files_of(const TestMachine& m) {
  std::map<std::string, std::string> out = files_of(m, "C");
  for (auto& [name, bytes] : out) {
    if (name.rfind("MAILOUT/", 0) == 0 && bytes != "<dir>") {
      const BagContents bag = read_bag(m.host("C/" + name), m.host("scratch"));
      std::string seen = bag.valid ? "bag" : "unreadable";
      for (const auto& [member, data] : bag.entries) seen += "\n" + member + ": " + data;
      bytes = seen;
    } else if (name == "GT/BAGHAUL.DAT") {
      std::string kept;
      for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end - at);
        kept += line.substr(0, line.find(' ')) + "\n";
        at = end == std::string::npos ? bytes.size() : end + 2;
      }
      bytes = kept;
    }
  }
  return out;
}

// The runs of a comparison happen within one two-second step of the clock.
struct Window {
  time_t start = ::time(nullptr);
  bool still_open() const { return ::time(nullptr) / 2 == start / 2; }
};

// A machine with bags of every kind a run meets: ZIP and ARC group bags whose
// messages are stamped and rewritten, one whose messages are already stamped
// (nothing rewritten), a lone interior bag, and a bag no archiver can read.
void lay_out(TestMachine& m) {
  set_up_node(m);
  const std::string first = make_zip({{"M0000001.MSG", honest_message("Ann")},
                                      {"M0000002.MSG", honest_message("Bob")}})
                                .bytes;
  const std::string second = make_zip({{"M0000003.MSG", honest_message("Cy")}}).bytes;
  m.write("C/MAILOUT/G0001003.200",
          make_zip({{"B0000001.ZIP", first}, {"B0000002.ZIP", second}}).bytes);
  m.write("C/MAILOUT/G0002003.200",
          make_zip({{"B0000004.ZIP", make_zip({{"M0000005.MSG", stamped_message("Eve")}}).bytes}})
              .bytes);
  m.write("C/MAILOUT/G0003003.200",
          make_zip({{"B0000005.ARC", make_arc({{"M0000006.MSG", honest_message("Fay")},
                                               {"M0000007.MSG", honest_message("Gus")}})}})
              .bytes);
  m.write("C/MAILOUT/B0000006.ZIP", make_zip({{"M0000008.MSG", honest_message("Hal")}}).bytes);
  m.write("C/MAILOUT/G0004003.200", "PK\x03\x04 this is no archive at all");
}

TEST(ServingModes, ARunServedAndARunOfFreshStartsEndAlike) {
  TestMachine served, fresh;
  lay_out(served);
  lay_out(fresh);
  // Both machines start with the current folder away from the root, so
  // that the lines' folder changes have something to keep or lose.
  served.write("CURDIR.DAT", "drive C\ndir C \\GT\n");
  fresh.write("CURDIR.DAT", "drive C\ndir C \\GT\n");

  const Window window;
  const RunResult a = run_router(served, {}, {});
  const RunResult b = run_router(fresh, {{"DOSSERVE", "off"}}, {});
  const bool same_clock = window.still_open();
  ASSERT_EQ(a.status, 0) << a.out;
  EXPECT_EQ(b.status, a.status);
  // The run did route: messages were stamped and a bag was refused, so the
  // comparison below is of bags that were rewritten and of one left alone.
  EXPECT_NE(a.out.find("Route: "), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("G0004003.200"), std::string::npos) << a.out;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(timeless_files_of(fresh), timeless_files_of(served));
  if (same_clock) {
    EXPECT_EQ(files_of(fresh, "C"), files_of(served, "C"));
  }
  EXPECT_EQ(fresh.state(), served.state());

  // The second run of each finds every bag as the first left it.
  const RunResult again_a = run_router(served, {}, {});
  const RunResult again_b = run_router(fresh, {{"DOSSERVE", "off"}}, {});
  EXPECT_EQ(again_b.out, again_a.out);
  EXPECT_NE(again_a.out.find("No change since last run"), std::string::npos) << again_a.out;
  EXPECT_EQ(timeless_files_of(fresh), timeless_files_of(served));
}

}  // namespace
}  // namespace reliability
