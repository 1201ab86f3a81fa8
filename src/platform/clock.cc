// The local clock, with a fixed time for tests and demos.
#include "platform/clock.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace twin {

namespace {

// Takes exactly width decimal digits off the front of s.
bool takeDigits(std::string_view& s, size_t width, int& out) {
  if (s.size() < width) return false;
  int v = 0;
  for (size_t i = 0; i < width; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  s.remove_prefix(width);
  out = v;
  return true;
}

// Takes one expected separator byte off the front of s.
bool takeChar(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

// Parses "YYYY-MM-DD HH:MM:SS" with an optional ".hh"; nullopt if malformed.
std::optional<LocalTime> parseFakeTime(std::string_view s) {
  LocalTime t;
  if (!takeDigits(s, 4, t.year) || !takeChar(s, '-') || !takeDigits(s, 2, t.month) ||
      !takeChar(s, '-') || !takeDigits(s, 2, t.day) || !takeChar(s, ' ') ||
      !takeDigits(s, 2, t.hour) || !takeChar(s, ':') || !takeDigits(s, 2, t.minute) ||
      !takeChar(s, ':') || !takeDigits(s, 2, t.second))
    return std::nullopt;
  t.hundredths = 0;
  if (!s.empty() && (!takeChar(s, '.') || !takeDigits(s, 2, t.hundredths) || !s.empty()))
    return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
      t.second > 59)
    return std::nullopt;
  t.weekday = weekdayOf(t.year, t.month, t.day);
  return t;
}

}  // namespace

// Reads the local date and time, or the fixed TWINWARD_FAKE_TIME.
LocalTime localNow() {
  if (const char* fake = std::getenv("TWINWARD_FAKE_TIME")) {
    if (std::optional<LocalTime> t = parseFakeTime(fake)) return *t;
  }
  return systemLocalTime();
}

// Computes the weekday of a Gregorian date (Sakamoto's method).
int weekdayOf(int year, int month, int day) {
  static constexpr int kOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  int m = ((month - 1) % 12 + 12) % 12;  // keeps a bad month inside the table
  int w = (year + year / 4 - year / 100 + year / 400 + kOffsets[m] + day) % 7;
  return w < 0 ? w + 7 : w;
}

}  // namespace twin
