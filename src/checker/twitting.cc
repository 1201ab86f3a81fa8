#include "checker/twitting.h"

#include "checker/sysop_report.h"
#include "checker/user_notice.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "platform/text_file.h"

namespace twin {

namespace {

// The built-in text of DUPEALLT.MSG, for the duplicates twitted with the
// checked account.
const std::vector<std::string_view> kAllTwitText = {
    " A new user recently logged on, supplying some of the same personal information",
    "as your own.  As duplicate accounts are NOT permitted, your access to the system",
    "as well as his/her access, has been temporarily reduced.  Please Email the",
    "SysOp to clarify the reasons for the duplication.  Your access will most likely",
    "be returned to you very shortly.  Thank you for your co-operation.",
};

// Writes the DUPEALLT notice into <n>.DUP and posts it to the twitted account.
void mailTwitNotice(CheckerRun& run, const DupeMatch& e) {
  std::string text;
  copyMessageFile(run.sys, run.paths, text, "DUPEALLT.MSG", kAllTwitText);
  appendTag(run.sys, run.paths, text);
  std::string notice = hostCreatePath(workDir(run.paths), intToText(run.userNumber) + ".DUP");
  writeNewFile(run.sys.fs, notice, text);
  postMail(run.sys, mailContext(run), accountAddress(handleValue(run.working), e.userNumber, run.network),
           checkerSender(run.network), "Duplicate User Account", notice);
}

}  // namespace

// Applies the SET... values to the checked account and, with twitAll, to
// every twit-bound duplicate below the exempt level.
void twitAccounts(CheckerRun& run) {
  const CheckerConfig& c = run.config;
  if (!twitTriggered(c, run.counters)) return;
  writeCodedAt(run.sys.con, 15, 41, "\x03" "2 \xf9 \x03UTwitting User(s)");

  // The level is compared before the new values change it.
  if (securityLevel(run.loaded) < c.twitExemptLevel) {
    applyTwitValues(run.sys.con, run.configLines, run.loaded);
    writeUser(run.sys, run.paths, run.userNumber, run.loaded);
  }
  if (!c.twitAll) return;

  for (const DupeMatch& e : filledEntries(run.matches)) {
    readUser(run.sys, run.paths, e.userNumber, run.working);
    if (!twitBound(c, run.counters, e)) continue;
    if (securityLevel(run.working) >= c.twitExemptLevel) continue;
    applyTwitValues(run.sys.con, run.configLines, run.working);
    mailTwitNotice(run, e);
    writeUser(run.sys, run.paths, e.userNumber, run.working);
  }
}

}  // namespace twin
