// The host's date text, as the mail headers and the lister's report show it.
#pragma once

#include "kit/text.h"
#include "platform/clock.h"

namespace twin {

// "Sun Jan 9, 1994": day name, month name ("Sept" has four letters), the
// day without a leading zero, the year.
Text dateText(const LocalTime& date);

}  // namespace twin
