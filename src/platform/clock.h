// The local clock (TZ respected).
#pragma once

#include <cstdint>

namespace twin {

struct LocalTime {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int weekday = 4;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// Now, local time.  TWINWARD_FAKE_TIME="YYYY-MM-DD HH:MM:SS.hh" fixes the
// clock for tests and demos.
LocalTime localNow();
// Now, local time, from the system's clock alone (for log lines, which
// tell when something really happened).
LocalTime systemLocalTime();

// Waits about ms milliseconds (a short pause before looking at a file again).
void pauseMilliseconds(int ms);

// Waits the given number of microseconds (a host write may be under way).
void pauseUs(long microseconds);

// Milliseconds of the monotonic clock.
int64_t monotonicMs();

// Day of the week (0 = Sunday) of a Gregorian date.
int weekdayOf(int year, int month, int day);

}  // namespace twin
