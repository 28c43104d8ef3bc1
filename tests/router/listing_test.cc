#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dos/machine.h"
#include "router/router.h"
#include "test_machine.h"

namespace {

using testing_support::CapturedOutput;
using testing_support::Restore;
using testing_support::ScopedEnv;
using testing_support::TestMachine;

// A machine with the work folder in place, used in this process. The
// environment and the router's globals are as they were after each test.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dos::machine_init());
    machine.mkdir("C/MAILOUT/BAGHAUL.$$$");
    drive_letter = make_text("C");
    comspec = make_text("");  // no command runs: the tests lay out what it would leave
    pkz1_mode = false;
    debug_mode = false;
  }

  // A line with `name` in the 12 characters from column `col`, "%" in it,
  // and blanks to make it `width` characters long.
  static std::string member_line(const std::string& name, size_t col, size_t width) {
    std::string line(width, ' ');
    line.replace(col - 1, name.size(), name);
    line[20] = '%';
    return line;
  }

  TestMachine machine;
  ScopedEnv dosroot{"DOSROOT", machine.root().c_str()};
  Restore<Text> keep_drive{drive_letter};
  Restore<Text> keep_comspec{comspec};
  Restore<bool> keep_pkz1{pkz1_mode};
  Restore<bool> keep_debug{debug_mode};
};

TEST_F(Listing, MemberLinesAreTakenOnlyAfterTheHeader) {
  std::string listing =
      member_line("EARLY.MSG", 63, 80) + "\r\n" +  // before the header: never a member
      "Searching ZIP: C:\\MAILOUT\\G0001003.200\r\n" + member_line("M0000001.MSG", 63, 80) +
      "\r\n" + member_line("M2.MSG", 63, 76) + "\r\n" +  // padding kept inside the 12 columns
      member_line("SHORT", 63, 72) + "\r\n" +            // exactly 72 characters: not a member
      std::string(80, '-') + "\r\n" +                    // long, but no "%"
      member_line("CUT", 63, 73) + "\r\n";               // the name ends with the line
  machine.write("C/MAILOUT/BAGHAUL.$$$/templist", listing);
  build_member_list(make_text("C:\\mailout\\baghaul.$$$\\templist"),
                    make_text("C:\\mailout\\baghaul.$$$\\list"), "Searching ZIP", 63);
  EXPECT_EQ(machine.read("C/MAILOUT/BAGHAUL.$$$/LIST"),
            "M0000001.MSG\r\nM2.MSG      \r\nCUT        \r\n");
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$/templist"));
}

TEST_F(Listing, ArcNamesComeFromColumnOne) {
  std::string listing = "Searching: G0001003.ARC\r\n" + member_line("B0000001.ARC", 1, 78) +
                        "\r\nTotal  1  1234  100%  ... \r\n";
  machine.write("C/MAILOUT/BAGHAUL.$$$/templist", listing);
  build_member_list(make_text("C:\\mailout\\baghaul.$$$\\templist"),
                    make_text("C:\\mailout\\baghaul.$$$\\list"), "Searching:", 1);
  EXPECT_EQ(machine.read("C/MAILOUT/BAGHAUL.$$$/LIST"), "B0000001.ARC\r\n");
}

TEST_F(Listing, AListingWithoutHeaderGivesAnEmptyList) {
  machine.write("C/MAILOUT/BAGHAUL.$$$/templist",
                member_line("M1.MSG", 63, 80) + "\r\n" + member_line("M2.MSG", 63, 80));
  build_member_list(make_text("C:\\mailout\\baghaul.$$$\\templist"),
                    make_text("C:\\mailout\\baghaul.$$$\\list"), "Searching ZIP", 63);
  EXPECT_EQ(machine.read("C/MAILOUT/BAGHAUL.$$$/LIST"), "");
  EXPECT_FALSE(machine.exists("C/MAILOUT/BAGHAUL.$$$/templist"));
}

TEST_F(Listing, HeadTableDecidesTheKind) {
  // Every ARC case reads the listing that the (absent) PKXARC would leave.
  struct Row {
    std::string head;
    const char* kind;
  } rows[] = {
      {std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10), "ZIP"},
      {std::string("PK\x03\x04\x0a\x00\x00\x00\x00\x00", 10), "ZIP"},
      {std::string("PK\x05\x06\x00\x00\x00\x00\x00\x00", 10), ""},  // empty ZIP
      {std::string("PK\x03\x04\x0b", 5), ""},
      {std::string("PK\x03\x04", 4), ""},  // byte 4 is beyond the end
      {std::string("\x1a\x08HELLO", 7), "ARC"},
      {std::string("\x1a\x02X", 3), "ARC"},
      {std::string("\x1a\x03X", 3), ""},
      {std::string("\x60\xea\x00", 3), "ARJ"},
      {std::string("\x14PK\x03\x04", 5), ""},
      {std::string(), ""},
  };
  for (const Row& r : rows) {
    machine.write("C/MAILOUT/BAGHAUL.$$$/templist", "Searching: X\r\n");
    machine.write("C/MAILOUT/G0001003.200", r.head);
    CapturedOutput capture;
    Text kind = identify_and_list(make_text("C:\\mailout\\G0001003.200"), make_text("list"));
    std::string out = capture.take();
    EXPECT_STREQ(kind.s, r.kind) << "head of " << r.head.size() << " bytes";
    EXPECT_EQ(out, std::string(r.kind) == "ARJ" ? "  !!! BAG IS ARJ FORMAT !!! \r\n" : "");
  }
}

TEST_F(Listing, Pkz1RefusesAZipThatNeedsVersion2) {
  pkz1_mode = true;
  machine.write("C/MAILOUT/G0001003.200", std::string("PK\x03\x04\x14\x00", 6));
  CapturedOutput capture;
  Text kind = identify_and_list(make_text("C:\\mailout\\G0001003.200"), make_text("list"));
  EXPECT_EQ(capture.take(), "Cannot process - need newer PKUNZIP! \r\n");
  EXPECT_STREQ(kind.s, "ZIP");
  EXPECT_EQ(machine.read("C/MAILOUT/BAGHAUL.$$$/LIST"), "NOPROC\r\n");
}

TEST_F(Listing, ArcDebugLineOnlyWithDebug) {
  machine.write("C/MAILOUT/G0001003.ARC", std::string("\x1a\x08", 2));
  for (bool debug : {false, true}) {
    debug_mode = debug;
    machine.write("C/MAILOUT/BAGHAUL.$$$/templist", "");
    CapturedOutput capture;
    identify_and_list(make_text("C:\\mailout\\G0001003.ARC"), make_text("list"));
    EXPECT_EQ(capture.take(), debug ? " DEBUG: [Filetype = ARC]\r\n" : "");
  }
}

}  // namespace
