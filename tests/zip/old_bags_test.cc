// Bags of the 1.x line (shrunk, imploded and stored members, all needing
// version 1.0) stay such bags when pkzip -a adds to them, and a router run
// in PKZ1 mode over one stamps every message and leaves a bag that 1.x
// nodes (and unzip, 7z and lsar) still read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "old_method_encoders.h"
#include "test_machine.h"
#include "tools/zip/byte_io.h"
#include "tools/zip/implode.h"
#include "tools/zip/zip_archive.h"
#include "zip_test_util.h"

namespace {

using testing_support::RunResult;
using testing_support::TestMachine;
using ziptest::Bytes;
using ziptest::OldMember;

// Method 6 with flags 6 means an 8 KiB window and three trees. The flags recorded in the member
// must be the ones given to implode(), because a decoder picks its window and its trees by them.
// m.data is filled first, since the encoder reads from it and appends its result to the member.
OldMember imploded(const std::string& name, const std::string& text) {
  OldMember m{name, 6, 6, test_data::bytes_of(text), {}};
  zipmethods::implode(m.data.data(), m.data.size(), 6, &m.compressed);
  return m;
}
// Method 1 has no variants, so the flags are 0. The plain data stays in the member beside the
// packed bytes.
OldMember shrunk(const std::string& name, const std::string& text) {
  OldMember m{name, 1, 0, test_data::bytes_of(text), {}};
  m.compressed = ziptest::shrink(m.data);
  return m;
}
// Method 0: what the member holds and what is written are the same bytes.
OldMember stored(const std::string& name, const std::string& bytes) {
  return {name, 0, 0, test_data::bytes_of(bytes), test_data::bytes_of(bytes)};
}

// Copies the archive's text to *bytes, so that a caller can look at raw header bytes at the
// offsets the returned archive gives. The source ends with this function; callers use the archive
// only for its list of members. A failed open is an EXPECT, since ASSERT cannot be used in a
// function that returns a value.
zipcore::Archive open_archive(const std::string& text, Bytes* bytes) {
  *bytes = test_data::bytes_of(text);
  zipcore::MemorySource source(*bytes);
  zipcore::Archive archive;
  const zipcore::Status st = zipcore::Archive::open(source, &archive);
  EXPECT_TRUE(st.ok()) << st.message;
  return archive;
}

// Checks a bag with the three outside tools and has each give back every
// member byte for byte.
void check_with_outside_tools(const TestMachine& m, const std::string& rel,
                              const std::vector<std::pair<std::string, std::string>>& members) {
  // `rel` must have a "/": C/WORK/BAG.ZIP gives the host folder of C/WORK and the name BAG.ZIP,
  // and the tools run inside that folder.
  const std::string dir = m.host(rel.substr(0, rel.rfind('/')));
  const std::string name = rel.substr(rel.rfind('/') + 1);
  ziptest::run_ok("unzip -tq " + name, dir);
  ziptest::run_ok("7z t -bd " + name + " > /dev/null", dir);
  ziptest::run_ok("lsar -t " + name + " > /dev/null", dir);
  // -D keeps unar from making a folder of its own around several members, so each one lies
  // directly in UNAR.OUT, where the loop below reads it.
  ziptest::run_ok("rm -rf UNAR.OUT && unar -q -D -o UNAR.OUT " + name, dir);
  for (const auto& [member, bytes] : members) {
    SCOPED_TRACE(member);
    EXPECT_TRUE(ziptest::run_ok("unzip -p " + name + " " + member, dir).out == bytes);
    EXPECT_TRUE(ziptest::run_ok("7z e -so " + name + " " + member + " 2>/dev/null", dir).out ==
                bytes);
    EXPECT_TRUE(m.read(rel.substr(0, rel.rfind('/')) + "/UNAR.OUT/" + member) == bytes);
  }
  // The next call may check another bag in the same folder.
  ziptest::run_ok("rm -rf UNAR.OUT", dir);
}

class OldBagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_.mkdir("C/WORK");
    m_.mkdir("C/NEW");
  }
  // Both paths are DOS paths, while the program itself is given by its host path.
  RunResult pkzip(const std::string& archive, const std::string& file) {
    return m_.run(testing_support::bin_dir() + "/pkzip", {"-a", archive, file});
  }
  TestMachine m_;
};

TEST_F(OldBagsTest, PkzipKeepsABagOfVersion10AtVersion10) {
  const std::string text = test_data::repeated_lines(6000, 3);
  const std::string noise = test_data::noise_text(2000, 4);
  const std::string other = test_data::repeated_lines(3000, 8);
  const struct {
    const char* label;
    const char* file;
    std::string bytes;
    // Text is imploded; noise and an empty file are stored. None of them may bring in method 8,
    // which would raise the version needed to 2.0.
    uint16_t method;  // what the new member is
    const char* says;
  } cases[] = {
      {"text replacing the first member", "M0000001.MSG", text, 6, "Imploding ("},
      {"noise added at the end", "RAND.BIN", noise, 0, "Storing (0%)"},
      {"an empty file", "EMPTY.MSG", "", 0, "Storing (0%)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case starts from the same three members, one of each method, whatever the case before
    // it did to the bag.
    m_.write("C/WORK/BAG.ZIP",
             test_data::text_of(ziptest::make_old_zip({shrunk("M0000001.MSG", "old text\r\n"),
                                                       imploded("M0000002.MSG", other),
                                                       stored("NOTE.TXT", "n\r\n")})));
    m_.write(std::string("C/NEW/") + c.file, c.bytes);
    RunResult r = pkzip("C:\\WORK\\BAG.ZIP", std::string("C:\\NEW\\") + c.file);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    Bytes bytes;
    const zipcore::Archive archive = open_archive(m_.read("C/WORK/BAG.ZIP"), &bytes);
    // Byte 4 of the file is the version needed in the first local header, right after the 4-byte
    // signature; 10 stands for 1.0.
    EXPECT_EQ(bytes[4], 10) << "the head test sees a bag of the 1.x line";
    for (const zipcore::Member& m : archive.members()) {
      EXPECT_EQ(m.version_needed, 10) << m.name;
      // The version is recorded twice, in the directory and in the member's local header, and both
      // must stay at 10.
      EXPECT_EQ(bytes[m.local_offset + 4], 10) << m.name;
    }
    const zipcore::Member* added = archive.find(c.file);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->method, c.method);
    // The old M0000001.MSG is not listed, because the first case replaces it; there c.file brings
    // the name back with its new bytes. In the other cases the tools' own tests of the whole bag
    // still cover it.
    std::vector<std::pair<std::string, std::string>> want = {
        {"M0000002.MSG", other}, {"NOTE.TXT", "n\r\n"}, {c.file, c.bytes}};
    check_with_outside_tools(m_, "C/WORK/BAG.ZIP", want);
  }
}

// The choice goes by what the archive already needs: a new one and one at 2.0 get method 8, while
// one whose only member is stored at 1.0 counts as an old bag and gets method 6.
TEST_F(OldBagsTest, OtherArchivesGetDeflateAsBefore) {
  const std::string text = test_data::repeated_lines(6000, 3);
  m_.write("C/NEW/M0000001.MSG", text);
  m_.write("C/WORK/X.MSG", test_data::repeated_lines(3000, 1));
  ziptest::run_ok("zip -q -X DEFL.ZIP X.MSG", m_.host("C/WORK"));
  m_.write("C/WORK/MIXED.ZIP",
           test_data::text_of(ziptest::make_old_zip({stored("A.MSG", "a\r\n")})));
  // One member that needs 2.0 makes it a 2.0 archive.
  {
    Bytes b = test_data::bytes_of(m_.read("C/WORK/DEFL.ZIP"));
    // Makes sure that zip deflated X.MSG; had it stored the member, the second case would not
    // start from a 2.0 archive.
    ASSERT_EQ(b[4], 20);
  }
  const struct {
    const char* label;
    const char* archive;
    uint16_t method;
  } cases[] = {
      {"a new archive", "C:\\WORK\\NEW.ZIP", 8},
      {"an archive that needs 2.0", "C:\\WORK\\DEFL.ZIP", 8},
      {"an archive of stored members alone", "C:\\WORK\\MIXED.ZIP", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = pkzip(c.archive, "C:\\NEW\\M0000001.MSG");
    ASSERT_EQ(r.status, 0) << r.out;
    // From DOS path to path under the root: C:\WORK\NEW.ZIP loses its first 3 characters, then its
    // one remaining backslash becomes "/", giving C/WORK/NEW.ZIP. Only one backslash is replaced,
    // so the archives must lie one folder deep.
    std::string rel = std::string(c.archive).substr(3);
    rel = "C/" + rel.replace(rel.find('\\'), 1, "/");
    Bytes bytes;
    const zipcore::Archive archive = open_archive(m_.read(rel), &bytes);
    const zipcore::Member* added = archive.find("M0000001.MSG");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->method, c.method);
    EXPECT_EQ(added->version_needed, c.method == 8 ? 20 : 10);
    ziptest::run_ok("unzip -tq " + rel.substr(rel.rfind('/') + 1), m_.host("C/WORK"));
  }
}

// ---------------------------------------------------------------------------
// A router run in PKZ1 mode.

std::string message(const std::string& from, const std::string& to, int n) {
  // The number goes into the subject and the length of the body (1000, 1300 and 1600 are asked
  // for), so no two messages are alike. The origin 300/007 appears as 300/7 in the route lines.
  return "FROM: " + from + "\r\n  TO: " + to + "\r\nSUBJ: Test " + std::to_string(n) + "\r\n\r\n" +
         test_data::repeated_lines(700 + 300 * n, n) + "\r\n.ORIGIN: 300/007 Back Porch\r\n";
}

TEST(OldBagRouting, APkz1RunStampsEveryMessageAndKeepsTheBagAt10) {
  TestMachine machine;
  // This net and node are the 100/5 of the expected stamps.
  machine.write("C/GT/SCHEDULE.BBS", "NET=100\r\nNODE=005\r\n");
  machine.mkdir("C/MAILOUT");
  machine.env["GTPATH"] = "C:\\GT";
  machine.env["COMSPEC"] = testing_support::programs::kCommand;
  machine.env["DOSCLOCK"] = "1994-06-16 14:05:00";  // a Thursday: stamp th14
  // An interior bag of imploded and shrunk messages in a group bag that
  // holds it imploded: all of version 1.0, as the 1.x line writes them.
  const std::vector<std::string> names = {"M0000001.MSG", "M0000002.MSG", "M0000003.MSG"};
  std::vector<OldMember> messages;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string text = message("Bert", "Ada", static_cast<int>(i + 1));
    // Only the second message goes in shrunk; it must come out imploded like the others.
    messages.push_back(i == 1 ? shrunk(names[i], text) : imploded(names[i], text));
  }
  const std::string interior = test_data::text_of(ziptest::make_old_zip(messages));
  machine.write("C/MAILOUT/G0001003.200",
                test_data::text_of(ziptest::make_old_zip({imploded("B0000001.ZIP", interior)})));

  RunResult r = machine.run(testing_support::programs::kBaghaul, {"PKZ1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("PKUNZIP 1.x in use"), std::string::npos) << r.out;
  for (const std::string& name : names) {
    // The clock set above makes the th14 at the end predictable.
    EXPECT_NE(r.out.find("    " + name + " - Bert -> Ada\r\n    Route: 300/7 */* 100/5th14"),
              std::string::npos)
        << name << " was not stamped:\n"
        << r.out;
  }

  // The group bag and the interior bag: still version 10 throughout, and
  // read by all three outside tools.
  Bytes group;
  const zipcore::Archive outer = open_archive(machine.read("C/MAILOUT/G0001003.200"), &group);
  EXPECT_EQ(group[4], 10);
  ASSERT_EQ(outer.members().size(), 1u);
  EXPECT_EQ(outer.members()[0].version_needed, 10);
  machine.mkdir("C/CHECK");
  // unzip, not our library, takes the interior bag out, and its bytes are what the other tools are
  // then compared with.
  ziptest::run_ok("unzip -p ../MAILOUT/G0001003.200 B0000001.ZIP > B0000001.ZIP",
                  machine.host("C/CHECK"));
  check_with_outside_tools(machine, "C/MAILOUT/G0001003.200",
                           {{"B0000001.ZIP", machine.read("C/CHECK/B0000001.ZIP")}});
  Bytes inner;
  const zipcore::Archive bag = open_archive(machine.read("C/CHECK/B0000001.ZIP"), &inner);
  EXPECT_EQ(inner[4], 10);
  std::vector<std::pair<std::string, std::string>> stamped;
  for (const zipcore::Member& m : bag.members()) {
    EXPECT_EQ(m.version_needed, 10) << m.name;
    // This holds for M0000002.MSG too, which went in with method 1: the run packs it anew.
    EXPECT_EQ(m.method, 6) << m.name << " should be imploded";
  }
  for (const std::string& name : names) {
    const std::string text =
        ziptest::run_ok("unzip -p B0000001.ZIP " + name, machine.host("C/CHECK")).out;
    // Inside the message the route line is checked to its end, with 200/3 after the stamp; the
    // check of the printed output stops at th14.
    EXPECT_NE(text.find("  Route: 300/7 */* 100/5th14 200/3\r\n"), std::string::npos) << text;
    stamped.push_back({name, text});
  }
  // The expected texts are unzip's own output, so this shows that 7z and unar read the same bytes;
  // that the stamp is in them was checked above.
  check_with_outside_tools(machine, "C/CHECK/B0000001.ZIP", stamped);
}

}  // namespace
