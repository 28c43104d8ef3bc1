/*
 * Checks how a message's route is rewritten when it passes this node, along with the two helpers
 * that shape addresses and time stamps. The fixture fixes this node's address and turns debug
 * output on; decide() then feeds one origin and route to decide_route and reads the branch taken
 * out of the captured debug lines. The route tests therefore depend on the wording of those lines
 * as well as on the resulting route.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "router/router.h"
#include "test_machine.h"

namespace {

using testing_support::CapturedOutput;
using testing_support::Restore;
using testing_support::ScopedEnv;

// The router's globals are as they were after each test.
class RouteDecision : public ::testing::Test {
 protected:
  void SetUp() override {
    netnode = make_text("100/005");
    debug_mode = true;  // the debug lines tell which route type was taken
  }

  // Members are built before SetUp runs, so both hold the values from before the test's own
  // settings.
  Restore<Text> keep_netnode{netnode};
  Restore<bool> keep_debug{debug_mode};

  // Runs the decision and returns the route type named by its debug lines.
  std::string decide(const char* origin, const char* route, std::string* new_route, bool* changed) {
    // The bag address and stamp are the same for every call, which is why the expected routes that
    // gain an ending close with "th14 200/3".
    RouteInput in{make_text(route), make_text(origin), make_text("200/3"), make_text("th14")};
    Text out;
    CapturedOutput capture;
    *changed = decide_route(in, &out);
    std::string debug = capture.take();
    *new_route = out.s;
    std::string types;
    // "Route type " is 11 characters long, so "[Route type 4.1]" yields "4.1". Several matches are
    // joined with commas, so a decision that reported two types would not pass as either one.
    for (size_t at = debug.find("Route type "); at != std::string::npos;
         at = debug.find("Route type ", at + 1)) {
      size_t end = debug.find(']', at);
      if (!types.empty()) types += ",";
      types += debug.substr(at + 11, end - at - 11);
    }
    return types.empty() ? "none" : types;
  }
};

// The flag is not a comparison of texts: the "none" row expects true although its route comes back
// unchanged, while type 5 expects false.
TEST_F(RouteDecision, EveryRowOfTheRouteTable) {
  struct Row {
    const char* origin;
    const char* route;
    const char* type;
    const char* new_route;
    bool changed;
  } rows[] = {
      {"100/005", "", "6", "100/5th14 200/3", true},
      {"100/005", "100/5th14 200/3", "5", "100/5th14 200/3", false},
      {"300/007", "", "2", "300/7 */* 100/5th14 200/3", true},
      {"300/007", "300/7m9 400/1", "1", "300/7m9 400/1 */* 100/5th14 200/3", true},
      {"300/007", "300/7m9 100/5", "4.1", "300/7m9 100/5th14 200/3", true},
      {"300/007", "300/7m9 100/5m10", "3", "300/7m9 100/5m10th14 200/3", true},
      {"300/007", "400/1m9", "3", "400/1m9th14 200/3", true},
      {"300/007", "300/7m9 100/5th14 200/3", "none", "300/7m9 100/5th14 200/3", true},
      {"", "", "2", " */* 100/5th14 200/3", true},
      // No origin, but a route: the empty origin occurs in any route.
      {"", "400/1m9 500/2", "1", "400/1m9 500/2 */* 100/5th14 200/3", true},
      // The origin compares as read: 100/5 is not 100/005, so this node's
      // own message in short form goes through the "other origin" branch.
      {"100/5", "", "2", "100/5 */* 100/5th14 200/3", true},
  };
  for (const Row& r : rows) {
    std::string new_route;
    bool changed = false;
    std::string type = decide(r.origin, r.route, &new_route, &changed);
    EXPECT_EQ(type, r.type) << r.origin << " | " << r.route;
    EXPECT_EQ(new_route, r.new_route) << r.origin << " | " << r.route;
    EXPECT_EQ(changed, r.changed) << r.origin << " | " << r.route;
  }
}

// Calls decide_route directly because decide() keeps only the type and would lose the other lines,
// their order and their exact brackets.
TEST_F(RouteDecision, DebugLinesComeInTheirOrder) {
  struct Case {
    const char* origin;
    const char* route;
    const char* debug;
  } cases[] = {
      {"300/007", "",
       " [DEBUG: origln <> netnode]\r\n DEBUG: [p = 0]\r\n DEBUG: [Route type 2]\r\n"},
      {"300/007", "300/7m9 100/5", " [DEBUG: origln <> netnode]\r\n DEBUG: [Route type 4.1]\r\n"},
      {"100/005", "", " DEBUG: [origln = netnode]\r\n DEBUG: [Route type 6]\r\n"},
      {"100/005", "100/5m1 200/3", " DEBUG: [origln = netnode]\r\n DEBUG: [Route type 5]\r\n"},
  };
  for (const Case& c : cases) {
    RouteInput in{make_text(c.route), make_text(c.origin), make_text("200/3"), make_text("th14")};
    Text out;
    CapturedOutput capture;
    decide_route(in, &out);
    EXPECT_EQ(capture.take(), c.debug) << c.origin << " | " << c.route;
  }
}

// The route passed in is 250 characters. Even the shortest ending in the table above, "th14
// 200/3", adds 10 and would make 260, so the result has to be cut.
TEST_F(RouteDecision, RouteIsCutAt255Characters) {
  std::string long_route(250, 'x');
  std::string new_route;
  bool changed;
  decide("300/007", ("300/7 " + long_route).substr(0, 250).c_str(), &new_route, &changed);
  EXPECT_EQ(new_route.size(), 255u);
}

// Leading zeros go from each part, but zeros inside a number stay. A part left empty after the
// last slash becomes "0", as in "100/000", whereas an empty first part stays empty: "0/0" gives
// "/0".
TEST(StripZeros, TableOfAddresses) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"100/005", "100/5"},
               {"0100/0023", "100/23"},
               {"020/300", "20/300"},
               {"100/000", "100/0"},
               {"100/", "100/0"},
               {"0/0", "/0"},
               {"000/5", "/5"},
               {"1/00/2", "1//2"},
               {"00", ""},
               {"", ""},
               {"200/3", "200/3"},
               {"10/101", "10/101"}};
  for (const Case& c : cases) EXPECT_STREQ(strip_zeros(make_text(c.in)).s, c.out) << c.in;
}

// The hour has no leading zero and minutes are dropped, not rounded: 09:30 gives "m9" and 23:59:59
// still "sa23". Tuesday, Thursday, Saturday and Sunday take two letters, as one would be
// ambiguous.
TEST(DayHourStamp, WeekdayAndHour) {
  struct Case {
    const char* clock;
    const char* stamp;
  } cases[] = {{"2026-12-21 09:30:00", "m9"},   {"2026-12-24 14:05:00", "th14"},
               {"2026-12-27 00:10:00", "su0"},  {"2026-12-26 23:59:59", "sa23"},
               {"2026-12-22 12:00:00", "tu12"}, {"2026-12-23 01:00:00", "w1"},
               {"2026-12-25 18:00:00", "f18"}};
  for (const Case& c : cases) {
    ScopedEnv clock("DOSCLOCK", c.clock);
    EXPECT_STREQ(day_hour_stamp().s, c.stamp) << c.clock;
  }
}

}  // namespace
