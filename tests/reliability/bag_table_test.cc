// More group bags in the outbound folder than the bag table has places:
// every bag is routed within as many runs as tables it takes to hold them
// (the changed bags take the places first), each message stamped once, and a
// run that leaves bags past the table ends with the status that says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "bag_world.h"
#include "handmade_archives.h"

namespace reliability {
namespace {

using testing_support::RunResult;
using testing_support::TestMachine;

constexpr int kTablePlaces = 4096;
constexpr int kBags = 4200;
constexpr int kWorkLeftStatus = 100;

std::string bag_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "G0%06d.200", i);
  return name;
}

// Every 50th bag holds an interior bag with a message; the others hold a
// note alone, so that the archivers' work stays small: what is tested is
// which bags a run reaches.
bool holds_mail(int i) {
  return i % 50 == 0;
}

// The bags a run's console shows it working on: their names on lines of
// their own (an unchanged bag's line goes on with " - No change ...").
std::set<std::string> reached_bags(const std::string& out) {
  std::set<std::string> bags;
  for (size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = out.substr(at, end - at);
    if (line.size() == 12 && line.compare(0, 2, "G0") == 0) bags.insert(line);
  }
  return bags;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BagTable, MoreGroupBagsThanPlacesAreAllRoutedWithinTwoRuns) {
  TestMachine m;
  set_up_node(m);
  // Small stored bags, written byte by byte.
  for (int i = 0; i < kBags; ++i) {
    const std::string interior = make_zip({{"M0000001.MSG", honest_message(bag_name(i))}}).bytes;
    m.write("C/MAILOUT/" + bag_name(i),
            holds_mail(i) ? make_zip({{"B0000001.ZIP", interior}}).bytes
                          : make_zip({{"NOTE.TXT", "no mail today\r\n"}}).bytes);
  }
  const std::string table_full = "Too many bags in MAILOUT: the rest are left for a later run.\r\n";

  RunResult first = run_router(m, {}, {});
  EXPECT_EQ(first.status, kWorkLeftStatus);
  EXPECT_EQ(count_of(first.out, table_full), 1u);
  const std::set<std::string> first_bags = reached_bags(first.out);
  EXPECT_EQ(first_bags.size(), static_cast<size_t>(kTablePlaces));

  RunResult second = run_router(m, {}, {});
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(count_of(second.out, table_full), 0u);
  const std::set<std::string> second_bags = reached_bags(second.out);
  EXPECT_EQ(second_bags.size(), static_cast<size_t>(kBags - kTablePlaces));
  std::set<std::string> all = first_bags;
  for (const std::string& bag : second_bags)
    EXPECT_TRUE(all.insert(bag).second) << bag << " routed twice";
  EXPECT_EQ(all.size(), static_cast<size_t>(kBags));

  // Nothing is left: the third run routes nothing.
  RunResult third = run_router(m, {}, {});
  EXPECT_EQ(third.status, 0);
  EXPECT_TRUE(reached_bags(third.out).empty());

  // Every message, read back: stamped once with its bag's address.
  for (int i = 0; i < kBags; ++i) {
    if (!holds_mail(i)) continue;
    const std::string bag = bag_name(i);
    std::string expected = honest_message(bag);
    const std::string address = "200/" + std::to_string(i % 1000);
    expected.insert(expected.find(".ORIGIN:"), "  Route: 300/7 */* 100/5th14 " + address + "\r\n");
    EXPECT_EQ(read_member(m.host("C/MAILOUT/" + bag), {"B0000001.ZIP", "M0000001.MSG"},
                          m.host("scratch")),
              expected)
        << bag;
  }
}

}  // namespace
}  // namespace reliability
