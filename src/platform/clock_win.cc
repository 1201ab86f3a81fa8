// The system's clock and sleeping, through Windows calls (the system's
// time zone).
#include <windows.h>

#include "platform/clock.h"

namespace twin {

// Reads the system's clock as local time.
LocalTime systemLocalTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.weekday = st.wDayOfWeek;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond > 59 ? 59 : st.wSecond;
  t.hundredths = st.wMilliseconds / 10;
  return t;
}

// Sleeps about ms milliseconds.
void pauseMilliseconds(int ms) { pauseUs(long(ms) * 1000); }

// Sleeps at least the given time, rounded up to whole milliseconds.
void pauseUs(long microseconds) {
  if (microseconds <= 0) return;
  Sleep(DWORD((microseconds + 999) / 1000));
}


// Reads the milliseconds since the system started.
int64_t monotonicMs() { return int64_t(GetTickCount64()); }

}  // namespace twin
