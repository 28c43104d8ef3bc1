// The system clock and its DOSCLOCK pin.
#include "dos/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

// The weekday is not in the pinned text but worked out from the date, counting from Sunday as 0:
// 15 June 1994 was a Wednesday, hence 3.
TEST(Clock, DosclockPinsNow) {
  const struct {
    const char* value;
    dos::DateTime when;
  } cases[] = {
      {"1994-06-15 14:30:22", {1994, 6, 15, 14, 30, 22, 3}},
      {"2044-01-01 00:00:00", {2044, 1, 1, 0, 0, 0, 5}},
      {"1999-12-31 23:59:59", {1999, 12, 31, 23, 59, 59, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv pin("DOSCLOCK", c.value);
    dos::DateTime t = dos::now();
    EXPECT_EQ(t.year, c.when.year);
    EXPECT_EQ(t.month, c.when.month);
    EXPECT_EQ(t.day, c.when.day);
    EXPECT_EQ(t.hour, c.when.hour);
    EXPECT_EQ(t.minute, c.when.minute);
    EXPECT_EQ(t.second, c.when.second);  // not rounded: this is the clock, not a file time
    EXPECT_EQ(t.weekday, c.when.weekday);
  }
}

// The host's local time as a packed value.
int32_t packed_host_now() {
  return dos::pack_host_time(time(nullptr));
}

TEST(Clock, WithoutAUsablePinNowIsTheHostsLocalTime) {
  // UTC has no daylight saving, so local time cannot jump back an hour between the readings below.
  ScopedEnv tz("TZ", "UTC0");
  // Each dated value breaks one rule: month 13, day 0, hour 24, minute 60, second 60, or no time
  // at all.
  for (const char* value : {static_cast<const char*>(nullptr), "", "tomorrow",
                            "1994-13-01 00:00:00", "1994-06-00 12:00:00", "1994-06-15 24:00:00",
                            "1994-06-15 12:60:00", "1994-06-15 12:00:60", "1994-06-15"}) {
    SCOPED_TRACE(value == nullptr ? "(unset)" : value);
    ScopedEnv pin("DOSCLOCK", value);
    // The clock moves during the test, so now() is checked against a reading on each side instead
    // of one exact value; equal readings are normal.
    int32_t before = packed_host_now();
    dos::DateTime t = dos::now();
    int32_t after = packed_host_now();
    int32_t got = dos::pack_date_time(t);
    EXPECT_GE(got, before);
    EXPECT_LE(got, after);
    EXPECT_EQ(t.weekday, dos::weekday_of(t.year, t.month, t.day));
  }
}

}  // namespace
}  // namespace dos_test
