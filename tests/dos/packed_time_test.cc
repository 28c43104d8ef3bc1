// Packed DOS dates and times, and their link to host time stamps.
#include "dos/packed_time.h"

#include <gtest/gtest.h>

#include "tests/dos/temp_machine.h"

namespace dos_test {
namespace {

struct PackCase {
  dos::DateTime when;  // weekday not used for packing
  uint32_t packed;
};

const PackCase kPackCases[] = {
    // 1994-06-15 14:30:22: date (14 << 9 | 6 << 5 | 15) = 0x1CCF,
    // time (14 << 11 | 30 << 5 | 22 / 2) = 0x73CB.
    {{1994, 6, 15, 14, 30, 22, 0}, 0x1CCF73CBu},
    {{1994, 6, 15, 14, 30, 23, 0}, 0x1CCF73CBu},  // odd seconds rounded down
    {{1980, 1, 1, 0, 0, 0, 0}, 0x00210000u},
    {{1980, 1, 1, 0, 0, 1, 0}, 0x00210000u},
    {{2043, 12, 31, 23, 59, 59, 0}, 0x7F9FBF7Du},  // the last positive value
    {{2044, 1, 1, 0, 0, 0, 0}, 0x80210000u},       // 64 years on: bit 31 set
    {{2107, 12, 31, 23, 59, 58, 0}, 0xFF9FBF7Du},
    // Out of range years are clamped to the ends.
    {{1979, 12, 31, 23, 59, 59, 0}, 0x00210000u},
    {{1900, 6, 15, 12, 0, 0, 0}, 0x00210000u},
    {{2108, 1, 1, 0, 0, 0, 0}, 0xFF9FBF7Du},
};

TEST(PackedTime, TableOfPackedValues) {
  for (const PackCase& c : kPackCases) {
    SCOPED_TRACE(::testing::Message()
                 << c.when.year << "-" << c.when.month << "-" << c.when.day << " " << c.when.hour
                 << ":" << c.when.minute << ":" << c.when.second);
    EXPECT_EQ(static_cast<uint32_t>(dos::pack_date_time(c.when)), c.packed);
  }
}

TEST(PackedTime, From2044OnTheValueIsNegative) {
  EXPECT_EQ(dos::pack_date_time({2044, 1, 1, 0, 0, 0, 0}), -2145320960);
  EXPECT_LT(dos::pack_date_time({2050, 7, 1, 12, 0, 0, 0}), 0);
  EXPECT_GT(dos::pack_date_time({2043, 12, 31, 23, 59, 58, 0}), 0);
}

TEST(PackedTime, UnpackGivesTheFieldsAndTheWeekday) {
  const struct {
    uint32_t packed;
    dos::DateTime when;
  } cases[] = {
      {0x1CCF73CBu, {1994, 6, 15, 14, 30, 22, 3}},   // a Wednesday
      {0x00210000u, {1980, 1, 1, 0, 0, 0, 2}},       // a Tuesday
      {0x80210000u, {2044, 1, 1, 0, 0, 0, 5}},       // a Friday
      {0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58, 6}},  // a Saturday
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packed);
    dos::DateTime t = dos::unpack_date_time(static_cast<int32_t>(c.packed));
    EXPECT_EQ(t.year, c.when.year);
    EXPECT_EQ(t.month, c.when.month);
    EXPECT_EQ(t.day, c.when.day);
    EXPECT_EQ(t.hour, c.when.hour);
    EXPECT_EQ(t.minute, c.when.minute);
    EXPECT_EQ(t.second, c.when.second);
    EXPECT_EQ(t.weekday, c.when.weekday);
    EXPECT_EQ(static_cast<uint32_t>(dos::pack_date_time(t)), c.packed);
  }
}

TEST(PackedTime, WeekdayOf) {
  const struct {
    int year, month, day, weekday;
  } cases[] = {
      {1980, 1, 1, 2}, {1994, 6, 15, 3},  {2000, 2, 29, 2}, {2000, 3, 1, 3},
      {1900, 3, 1, 4}, {2024, 12, 31, 2}, {2044, 1, 1, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::weekday_of(c.year, c.month, c.day), c.weekday)
        << c.year << "-" << c.month << "-" << c.day;
}

TEST(PackedTime, HostTimesAreTakenInLocalTime) {
  // 771690622 is 1994-06-15 14:30:22 UTC; 2335219200 is 2044-01-01 00:00:00 UTC.
  const struct {
    const char* tz;
    long long host;
    uint32_t packed;
  } cases[] = {
      {"UTC0", 771690622, 0x1CCF73CBu},
      {"UTC0", 771690623, 0x1CCF73CBu},                        // odd second rounded down
      {"EST5", 771690622, 0x1CCF4BCBu},                        // 09:30:22
      {"CET-1CEST,M3.5.0,M10.5.0/3", 771690622, 0x1CCF83CBu},  // 16:30:22, summer time
      {"UTC0", 2335219200LL, 0x80210000u},
      {"UTC0", 0, 0x00210000u},  // 1970: before 1980, clamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tz << " " << c.host);
    ScopedEnv tz("TZ", c.tz);
    int32_t packed = dos::pack_host_time(static_cast<time_t>(c.host));
    EXPECT_EQ(static_cast<uint32_t>(packed), c.packed);
    if (c.host >= 315532800) {  // from 1980 on, the way back gives the even second
      EXPECT_EQ(static_cast<long long>(dos::host_time_of(packed)), c.host - c.host % 2);
    }
  }
}

}  // namespace
}  // namespace dos_test
