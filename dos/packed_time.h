// DOS packed file date and time.
//
// The 32-bit value holds the date in its high half (bits 31-25 year - 1980,
// 24-21 month, 20-16 day) and the time in its low half (bits 15-11 hour,
// 10-5 minute, 4-0 seconds / 2). Read as a signed number it is negative for
// years from 2044 on, when bit 31 is set.
#pragma once
#include <cstdint>
#include <ctime>

namespace dos {

struct DateTime {
  int year;     // e.g. 1994
  int month;    // 1-12
  int day;      // 1-31
  int hour;     // 0-23
  int minute;   // 0-59
  int second;   // 0-59
  int weekday;  // 0 = Sunday
};

// Packs the fields; seconds are rounded down to an even number. Years before
// 1980 give 1980-01-01 00:00:00, years after 2107 give 2107-12-31 23:59:58.
int32_t pack_date_time(const DateTime& t);
// Splits a packed value (weekday is computed from the date).
[[nodiscard]] DateTime unpack_date_time(int32_t packed);
// The packed value of a host time stamp, taken in local time.
int32_t pack_host_time(time_t t);
// The host time stamp (local time) of a packed value.
[[nodiscard]] time_t host_time_of(int32_t packed);
// The day of the week, 0 = Sunday, of a date in the Gregorian calendar.
[[nodiscard]] int weekday_of(int year, int month, int day);

}  // namespace dos
