// The duplicate report to the sysop (S<n>.DUP) and its mailing list.
#pragma once

#include "checker/checker_run.h"
#include "checker/mail_writer.h"
#include "config/board_settings.h"
#include "scan/match_list.h"

namespace twin {

// The checker's own addresses, built as records: no handle or node text is
// ever parsed again, so a "#", "@" or "*" in it cannot redirect the mail.
MailAddress sysopAddress(const NetworkInfo& network);
MailAddress checkerSender(const NetworkInfo& network);
MailAddress accountAddress(std::string_view handle, int32_t userNumber, const NetworkInfo& network);

// A host field as a composed mail text carries it: a line feed or Ctrl-Z
// would end the line or the whole text when the mail writer reads the file
// back, and the header's TextLength would no longer fit; each becomes a
// space.
Text mailSafe(std::string_view field);

// Writes S<n>.DUP, posts it to the sysop and the mailing list, then sends
// the user notice unless sysopMailOnly.
void reportDuplicates(CheckerRun& run);

}  // namespace twin
