/*
 * Converts between calendar fields, the packed DOS value and host time stamps. Host conversions go
 * through DateTime in both directions, so the bit layout is handled only in pack_date_time and
 * unpack_date_time. Packing clamps the year but trusts the other fields to be in range.
 */
#include "dos/packed_time.h"

namespace dos {

int weekday_of(int year, int month, int day) {
  // Sakamoto's method.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day comes last. 1980-01-01 gives
  // 1979 + 494 - 19 + 4 + 0 + 1 = 2459, and 2459 % 7 = 2, a Tuesday.
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

int32_t pack_date_time(const DateTime& t) {
  if (t.year < 1980) return static_cast<int32_t>((0u << 25) | (1u << 21) | (1u << 16));
  if (t.year > 2107) {
    uint32_t v = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return static_cast<int32_t>(v);
  }
  // The fields are not masked: a month above 15 would spill into the year bits.
  uint32_t date = (static_cast<uint32_t>(t.year - 1980) << 9) |
                  (static_cast<uint32_t>(t.month) << 5) | static_cast<uint32_t>(t.day);
  uint32_t time = (static_cast<uint32_t>(t.hour) << 11) | (static_cast<uint32_t>(t.minute) << 5) |
                  static_cast<uint32_t>(t.second / 2);
  return static_cast<int32_t>((date << 16) | time);
}

DateTime unpack_date_time(int32_t packed) {
  uint32_t v = static_cast<uint32_t>(packed);
  DateTime t{};
  t.year = static_cast<int>((v >> 25) & 0x7F) + 1980;
  t.month = static_cast<int>((v >> 21) & 0x0F);
  t.day = static_cast<int>((v >> 16) & 0x1F);
  t.hour = static_cast<int>((v >> 11) & 0x1F);
  t.minute = static_cast<int>((v >> 5) & 0x3F);
  t.second = static_cast<int>(v & 0x1F) * 2;
  // Four bits can hold month 0 or 13 to 15, which would index outside the offsets table.
  t.weekday = (t.month >= 1 && t.month <= 12) ? weekday_of(t.year, t.month, t.day) : 0;
  return t;
}

int32_t pack_host_time(time_t t) {
  struct tm lt;
  if (localtime_r(&t, &lt) == nullptr) return pack_date_time(DateTime{1980, 1, 1, 0, 0, 0, 2});
  DateTime d{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
             lt.tm_min,         lt.tm_sec,     lt.tm_wday};
  return pack_date_time(d);
}

time_t host_time_of(int32_t packed) {
  DateTime d = unpack_date_time(packed);
  struct tm lt {};
  lt.tm_year = d.year - 1900;
  lt.tm_mon = d.month - 1;
  lt.tm_mday = d.day;
  lt.tm_hour = d.hour;
  lt.tm_min = d.minute;
  lt.tm_sec = d.second;
  // -1 has mktime work out itself whether daylight saving time applies.
  lt.tm_isdst = -1;
  return mktime(&lt);
}

}  // namespace dos
