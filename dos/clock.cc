#include "dos/clock.h"

#include <cstdio>
#include <ctime>

#include "dos/process.h"

namespace dos {

// Reads DOSCLOCK when it is set and well formed.
static bool pinned_now(DateTime* out) {
  char text[64];
  if (get_env("DOSCLOCK", text, sizeof text) <= 0) return false;
  DateTime t{};
  if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                  &t.second) != 6)
    return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
    return false;
  // The text carries no weekday, so it is worked out here, after the range checks.
  t.weekday = weekday_of(t.year, t.month, t.day);
  *out = t;
  return true;
}

DateTime now() {
  DateTime t{};
  if (pinned_now(&t)) return t;
  time_t raw = time(nullptr);
  struct tm lt;
  localtime_r(&raw, &lt);
  // struct tm counts years from 1900 and months from 0.
  t = DateTime{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
               lt.tm_min,         lt.tm_sec,     lt.tm_wday};
  return t;
}

void pause_ms(int ms) {
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  // A signal cuts the wait short; the caller polls again, which is harmless.
  static_cast<void>(::nanosleep(&wait, nullptr));
}

}  // namespace dos
