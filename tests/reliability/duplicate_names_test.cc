// Members of one bag whose names differ only in letter case name the same
// DOS file: the archiver would take the first for the second, whose own
// messages would then never be stamped, and a put-back under the second
// name would replace the first. The second of such names is reported as a
// duplicate and passed over, for interior bags and for messages, in every
// listing mode; the first is routed as ever. Two host files in the outbound
// folder whose names differ only in case are one DOS name too: the router
// can reach one of them only, and it says so at every run, with the status
// of a run that leaves work undone.
#include <gtest/gtest.h>

#include <string>

#include "bag_world.h"
#include "handmade_archives.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

const std::string kDuplicate = " - Duplicate name, passed over.\r\n";

TEST(DuplicateNames, TheSecondOfTwoNamesThatDifferInCaseIsPassedOver) {
  for (bool pkz1 : {false, true}) {
    SCOPED_TRACE(pkz1 ? "PKZ1 listing" : "-@ list");
    TestMachine m;
    set_up_node(m);
    const std::string first = make_zip({{"M0000001.MSG", honest_message("Ann")},
                                        {"m0000001.MSG", honest_message("Lower")},
                                        {"M0000001.msg", honest_message("Ext")},
                                        {"M0000002.MSG", honest_message("Bob")}})
                                  .bytes;
    const std::string second = make_zip({{"M0000003.MSG", honest_message("Cy")}}).bytes;
    m.write("C/MAILOUT/G0001003.200",
            make_zip({{"B0000001.ZIP", first}, {"B0000001.zip", second}, {"B0000002.ZIP", second}})
                .bytes);
    RunResult r =
        run_router(m, {}, pkz1 ? std::vector<std::string>{"pkz1"} : std::vector<std::string>{});
    EXPECT_EQ(r.status, 0);
    const std::string list = std::string(pkz1 ? "PKUNZIP 1.x in use\r\n\r\n" : "") +
                             "G0001003.200\r\n  B0000001.ZIP\r\n" + routed_lines("M0000001.MSG", "Ann") +
                             "    M0000001.msg" + kDuplicate + routed_lines("M0000002.MSG", "Bob") +
                             "  B0000001.zip" + kDuplicate + "  B0000002.ZIP\r\n" +
                             routed_lines("M0000003.MSG", "Cy");
    EXPECT_NE(r.out.find(list), std::string::npos) << r.out;
    // The members passed over are in the bag as they came.
    const std::string bag = m.host("C/MAILOUT/G0001003.200");
    EXPECT_EQ(read_member(bag, {"B0000001.ZIP", "M0000001.MSG"}, m.host("scratch")),
              stamped_message("Ann"));
    EXPECT_EQ(read_member(bag, {"B0000001.ZIP", "M0000001.msg"}, m.host("scratch")), honest_message("Ext"));
    EXPECT_EQ(read_member(bag, {"B0000001.zip", "M0000003.MSG"}, m.host("scratch")), honest_message("Cy"));
    EXPECT_EQ(read_member(bag, {"B0000002.ZIP", "M0000003.MSG"}, m.host("scratch")), stamped_message("Cy"));
  }
}

TEST(DuplicateNames, TwoHostFilesOfOneDosNameInTheOutboundFolderAreTold) {
  TestMachine m;
  set_up_node(m);
  auto group = [](const std::string& from) {
    return make_zip({{"B0000001.ZIP", make_zip({{"M0000001.MSG", honest_message(from)}}).bytes}})
        .bytes;
  };
  m.write("C/MAILOUT/G0001003.200", group("Upper"));
  m.write("C/MAILOUT/g0001003.200", group("Lower"));
  m.write("C/MAILOUT/G0001004.200", group("Other"));
  const std::string told =
      "G0001003.200 - Two host files have this DOS name: only one of them is routed.\r\n";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    RunResult r = run_router(m, {}, {});
    EXPECT_EQ(r.status, 100);
    EXPECT_EQ(r.out.find(told), r.out.rfind(told));
    EXPECT_NE(r.out.find(told), std::string::npos) << r.out;
  }
  // One of the two is routed, the other is as it came; the bag beside them
  // is routed as ever.
  const std::string upper = read_member(m.host("C/MAILOUT/G0001003.200"),
                                        {"B0000001.ZIP", "M0000001.MSG"}, m.host("scratch"));
  const std::string lower = read_member(m.host("C/MAILOUT/g0001003.200"),
                                        {"B0000001.ZIP", "M0000001.MSG"}, m.host("scratch"));
  EXPECT_TRUE((upper == stamped_message("Upper") && lower == honest_message("Lower")) ||
              (upper == honest_message("Upper") && lower == stamped_message("Lower")))
      << upper << lower;
  std::string other = honest_message("Other");
  other.insert(other.find(".ORIGIN:"), "  Route: 300/7 */* 100/5th14 200/4\r\n");
  EXPECT_EQ(read_member(m.host("C/MAILOUT/G0001004.200"), {"B0000001.ZIP", "M0000001.MSG"},
                        m.host("scratch")),
            other);
}

}  // namespace
}  // namespace reliability
