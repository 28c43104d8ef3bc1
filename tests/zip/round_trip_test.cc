// The round trip the router makes with a message: pkunzip -o takes a member
// out by its name alone, pkzip -a puts the file back. What comes back must
// replace the very member that was taken out, wherever it is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_machine.h"
#include "tools/zip/zip_archive.h"
#include "zip_test_util.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;
using ziptest::Bytes;

struct Stored {
  std::string name;
  Bytes extent;  // local header to the next member, byte for byte
};

// The members of an archive in order, each with its bytes.
std::vector<Stored> members_of(const std::string& bytes_text) {
  const Bytes bytes = test_data::bytes_of(bytes_text);
  zipcore::MemorySource source(bytes);
  zipcore::Archive archive;
  const zipcore::Status st = zipcore::Archive::open(source, &archive);
  EXPECT_TRUE(st.ok()) << st.message;
  std::vector<Stored> out;
  const auto& ms = archive.members();
  for (size_t i = 0; i < ms.size(); ++i) {
    const uint64_t end = i + 1 < ms.size() ? ms[i + 1].local_offset : archive.directory_offset();
    out.push_back({ms[i].name, Bytes(bytes.begin() + ms[i].local_offset, bytes.begin() + end)});
  }
  return out;
}

TEST(RoundTripTest, TheMemberTakenOutIsTheMemberPutBack) {
  const struct {
    const char* label;
    std::vector<std::string> files;  // as zip stores them, in order
    size_t taken;                    // the index pkunzip -o takes for M.MSG
  } cases[] = {
      {"only in a folder", {"OTHER.MSG", "SUB/M.MSG"}, 1},
      {"in two folders: the first", {"A/M.MSG", "B/M.MSG", "OTHER.MSG"}, 0},
      {"the name itself before a folder copy", {"SUB/M.MSG", "M.MSG"}, 1},
      {"letter case does not count", {"sub/m.msg", "OTHER.MSG"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestMachine m;
    m.mkdir("C/WORK");
    m.mkdir("C/OUT");
    std::string list;
    for (size_t i = 0; i < c.files.size(); ++i) {
      m.write("C/WORK/" + c.files[i], "old copy " + std::to_string(i) + "\r\n");
      list += " " + c.files[i];
    }
    ziptest::run_ok("zip -q -X BAG.ZIP" + list, m.host("C/WORK"));
    const std::vector<Stored> before = members_of(m.read("C/WORK/BAG.ZIP"));

    RunResult r = m.run(testing_support::bin_dir() + "/pkunzip",
                        {"-o", "C:\\WORK\\BAG.ZIP", "M.MSG", "C:\\OUT"});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(m.read("C/OUT/M.MSG"), "old copy " + std::to_string(c.taken) + "\r\n");
    m.write("C/OUT/M.MSG", "stamped\r\n");
    r = m.run(testing_support::bin_dir() + "/pkzip", {"-a", "C:\\WORK\\BAG.ZIP", "C:\\OUT\\M.MSG"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Updating: "), std::string::npos) << r.out;

    const std::vector<Stored> after = members_of(m.read("C/WORK/BAG.ZIP"));
    ASSERT_EQ(after.size(), before.size()) << "a member was added beside the one taken out";
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].name, before[i].name) << i;
      if (i != c.taken) {
        EXPECT_TRUE(after[i].extent == before[i].extent) << before[i].name;
      }
    }
    ziptest::run_ok("unzip -tq BAG.ZIP", m.host("C/WORK"));
    EXPECT_EQ(
        ziptest::run_ok("unzip -p BAG.ZIP '" + before[c.taken].name + "'", m.host("C/WORK")).out,
        "stamped\r\n");
  }
}

}  // namespace
