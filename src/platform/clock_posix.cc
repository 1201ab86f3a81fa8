// The system's clock and sleeping, through POSIX calls.
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace twin {

// Reads the system's clock as local time.
LocalTime systemLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.weekday = local.tm_wday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

// Sleeps, going on after an interrupting signal until the time is over.
void pauseMilliseconds(int ms) { pauseUs(long(ms) * 1000); }

// Sleeps, resuming after signals until the time is up.
void pauseUs(long microseconds) {
  timespec left{time_t(microseconds / 1000000), (microseconds % 1000000) * 1000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Reads CLOCK_MONOTONIC.
int64_t monotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace twin
