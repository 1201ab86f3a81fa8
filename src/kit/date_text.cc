/*
 * Formats a date from fixed English name tables, wrapping weekday and month numbers so that
 * neither can index outside its table.
 */
#include "kit/date_text.h"

namespace twin {

Text dateText(const LocalTime& date) {
  static constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
  int wd = ((date.weekday % 7) + 7) % 7;
  // Month 0 gives -1, then 11 (Dec); month 13 gives 0 (Jan).
  int m = (((date.month - 1) % 12) + 12) % 12;
  return Text(kDays[wd]) + " " + kMonths[m] + " " + intToText(date.day) + ", " + intToText(date.year);
}

}  // namespace twin
