// The verbose listing: the properties a reader picks member lines by.
#include "tools/arc/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both conditions are needed. The heading row and its rule are 75 characters wide, as long as an
// ordinary member line, but hold no '%'. The totals line holds a '%' but stays within 72
// characters.
bool passes_for_member_line(const std::string& line) {
  return line.find('%') != std::string::npos && line.size() > 72;
}

arc::Member member_named(const std::string& name, uint32_t length, uint32_t stored,
                         uint8_t method = arc::kCrunched) {
  arc::Member member;
  member.name = name;
  member.length = length;
  member.stored_size = stored;
  member.method = method;
  // DOS packed fields: 0x586F is year 44 after 1980, month 3, day 15, and 0x645C is 12 hours, 34
  // minutes and 28 two-second units, shown as 15 Mar 24 and 12:34:56.
  member.date = 0x586F;
  member.time = 0x645C;
  member.crc = 0x5532;
  return member;
}

TEST(Listing, MemberLinesCarryTheNameInColumnsOneToTwelve) {
  struct Case {
    std::string name;
    uint32_t length;
    uint32_t stored;
    std::string shown;
  };
  // A short name is padded to 12 columns and a 12-character one fills them exactly. The ten-digit
  // sizes overflow their 8-column fields, which must not move the name. CR and LF each become '?',
  // since printed raw they would split the line in two.
  const std::vector<Case> cases = {
      {"HELLO.TXT", 10, 10, "HELLO.TXT   "},
      {"A", 0, 0, "A           "},
      {"M0000001.MSG", 4000000000u, 5, "M0000001.MSG"},
      {"LONGER.NAMEX", 1, 4000000000u, "LONGER.NAMEX"},
      {"BAD\r\nNAME", 5, 5, "BAD??NAME   "},
  };
  for (const Case& c : cases) {
    const std::string line = arc::member_line(member_named(c.name, c.length, c.stored));
    EXPECT_EQ(line.substr(0, 12), c.shown) << line;
    EXPECT_TRUE(passes_for_member_line(line)) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(Listing, MemberLineShowsItsFields) {
  EXPECT_EQ(arc::member_line(member_named("hello.txt", 10, 10, arc::kStored)),
            "hello.txt           10  Stored      0%        10  15 Mar 24  12:34:56  5532");
  // The percentage is the space saved: 48904 of 108894 bytes is about 45% kept, so 55%.
  EXPECT_EQ(arc::member_line(member_named("NUMS.TXT", 108894, 48904)),
            "NUMS.TXT        108894  Crunched   55%     48904  15 Mar 24  12:34:56  5532");
}

TEST(Listing, OnlyMemberLinesPassForMemberLines) {
  arc::Directory directory;
  directory.items = {member_named("ONE.TXT", 100, 50), member_named("TWO.TXT", 0, 0),
                     member_named("", 3, 3, 20)};  // an information item: not listed
  const std::vector<std::string> lines = arc::listing_lines("C:\\MAILOUT\\G0001003.200", directory);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Searching: C:\\MAILOUT\\G0001003.200");
  std::vector<std::string> members;
  // Starts after the "Searching:" line checked above; the headings, rule and totals all go through
  // the filter and must drop out.
  for (size_t i = 1; i < lines.size(); ++i)
    if (passes_for_member_line(lines[i])) members.push_back(lines[i].substr(0, 12));
  EXPECT_EQ(members, (std::vector<std::string>{"ONE.TXT     ", "TWO.TXT     "}));
  // The information item's 3 bytes are left out of the count and of both sums.
  EXPECT_EQ(lines.back(), "*total     2       100             50%        50");
}

// The listing as one text (what pkxarc -v writes, made a header at a time
// as the directory is walked): the heading lines, a line for each member
// and none for an information item, the totals, each ended by CR LF.
TEST(Listing, TheListingTextHoldsEveryLineEndedByCrLf) {
  const std::string rule =
      "============  ========  ========  ====  ========  =========  ========  ====";
  const std::string head =
      "Searching: C:\\MAILOUT\\G0001003.200\r\n\r\n"
      "Name            Length  Method      SF  Size now  Date       Time       CRC\r\n" +
      rule + "\r\n";
  const arc::Member one = member_named("ONE.TXT", 100, 50);
  const arc::Member two = member_named("TWO.TXT", 0, 0);
  const arc::Member info = member_named("", 3, 3, 20);
  struct Case {
    const char* what;
    std::vector<arc::Member> items;
    std::string text;
  };
  const Case cases[] = {
      {"no members", {}, head + rule + "\r\n*total     0         0              0%         0\r\n"},
      {"two members and an information item",
       {one, info, two},
       head + arc::member_line(one) + "\r\n" + arc::member_line(two) + "\r\n" + rule +
           "\r\n*total     2       100             50%        50\r\n"},
  };
  // Members far into the text, a huge one and one that grew, keep their lines.
  const arc::Member big = member_named("BIG.BIN", 4000000000u, 4000000000u);
  const arc::Member grown = member_named("GROWN.BIN", 10, 15);
  const arc::Member a = member_named("A", 0, 0, arc::kStored);
  std::string many = head;
  std::vector<arc::Member> many_items;
  // 50 rounds of five items give 250, of which the 200 that are not information items are listed.
  for (int round = 0; round < 50; ++round) {
    for (const arc::Member* m : {&one, &info, &a, &big, &grown}) {
      many_items.push_back(*m);
      // The expected text is built with member_line itself, so this test checks which lines appear
      // and in what order; MemberLineShowsItsFields pins their format.
      if (m != &info) many += arc::member_line(*m) + "\r\n";
    }
  }
  // One round adds 100 + 0 + 4000000000 + 10 to the lengths and 50 + 0 + 4000000000 + 15 to the
  // stored sizes. The sums pass 32 bits, hence the ull constants.
  many += rule + "\r\n" +
          arc::totals_line(200, 50 * (100 + 4000000010ull), 50 * (65 + 4000000000ull)) + "\r\n";
  for (const Case& c : {cases[0], cases[1], Case{"many members", many_items, many}}) {
    SCOPED_TRACE(c.what);
    arc::Directory directory;
    directory.items = c.items;
    EXPECT_EQ(arc::listing_text("C:\\MAILOUT\\G0001003.200", directory), c.text);
  }
}

TEST(Listing, TotalsLineNeverPassesForAMemberLine) {
  // The largest values test the width limit: 18446744073709551615 is the greatest 64-bit number,
  // 20 digits long.
  const std::vector<uint64_t> counts = {0, 5, 99999999999ull};
  const std::vector<uint64_t> lengths = {0, 123, 18446744073709551615ull};
  for (uint64_t count : counts) {
    for (uint64_t length : lengths) {
      const std::string line = arc::totals_line(count, length, length / 3);
      // With a '%' in the line, its length alone keeps it from being taken for a member.
      EXPECT_LE(line.size(), 72u) << line;
      EXPECT_NE(line.find('%'), std::string::npos) << line;
    }
  }
}

}  // namespace
