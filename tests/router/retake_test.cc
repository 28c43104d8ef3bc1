// A bag the run could not finish is taken again by the next run, and the
// messages it had stamped already go through the route decision a second
// time, at another hour. For every route type, and for addresses short and
// long, the second decision must leave the route as the first one left it:
// a message is never stamped twice.
#include <gtest/gtest.h>

#include <string>

#include "router/router.h"
#include "test_machine.h"

namespace {

using testing_support::Restore;

TEST(Retake, AMessageStampedOnceIsLeftAsItIsByTheNextDecision) {
  Restore<Text> keep_netnode{netnode};
  Restore<bool> keep_debug{debug_mode};
  debug_mode = false;
  struct Row {
    const char* netnode;
    const char* bag_address;
    const char* origin;
    const char* route;  // as the host wrote it
  } rows[] = {
      {"100/005", "200/3", "100/005", ""},                  // type 6
      {"100/005", "200/3", "300/007", ""},                  // type 2
      {"100/005", "200/3", "300/007", "300/7m9 400/1"},     // type 1
      {"100/005", "200/3", "300/007", "300/7m9 100/5"},     // type 4.1
      {"100/005", "200/3", "300/007", "300/7m9 100/5m10"},  // type 3
      {"100/005", "200/3", "300/007", "400/1m9"},           // type 3 with p = 0
      {"100/005", "200/3", "", "300/7m9"},                  // no origin: type 1
      {"1/1", "2/2", "300/007", ""},                        // short addresses
      {"1/1", "11/1", "300/007", "300/7m9 1/1"},
      {"1/1", "2/2", "001/001", ""},
      {"1000/2000", "3000/4000", "300/007", "300/7m9 1000/2000m10"},
      {"100/005", "200/3", "300/007", "100/50m9 300/7"},  // own address inside another
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.netnode) + " " + row.origin + " [" + row.route + "]");
    netnode = make_text(row.netnode);
    RouteInput first{make_text(row.route), make_text(row.origin), make_text(row.bag_address),
                     make_text("th14")};
    Text once;
    // Every row is a message this node stamps: a row the first decision
    // left alone would check nothing.
    ASSERT_TRUE(decide_route(first, &once));
    // The next run, on the message as this one wrote it, on another day and hour.
    for (const char* later : {"f9", "sa23", "th14"}) {
      RouteInput again{once, make_text(row.origin), make_text(row.bag_address), make_text(later)};
      Text twice;
      decide_route(again, &twice);
      EXPECT_STREQ(twice.s, once.s) << "at " << later;
    }
  }
}

}  // namespace
