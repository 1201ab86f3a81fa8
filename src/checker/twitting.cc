#include "checker/twitting.h"

#include "checker/builtin_messages.h"
#include "checker/sysop_report.h"
#include "checker/user_notice.h"
#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "platform/text_file.h"

namespace twin {

namespace {

// A reason is armed when its threshold is above 0 and the count reaches it.
bool armed(int32_t threshold, int32_t count) { return threshold > 0 && count >= threshold; }

// Writes the DUPEALLT notice into <n>.DUP and posts it to the twitted account.
void mailTwitNotice(CheckerRun& run, const DupeMatch& e) {
  std::string text;
  copyMessageFile(run.sys, run.paths, text, "DUPEALLT.MSG", kAllTwitText);
  appendTag(run.sys, run.paths, text);
  std::string notice = hostCreatePath(run.sys.fs, workDir(run.paths), intToText(run.userNumber) + ".DUP");
  writeNewFile(run.sys.fs, notice, text);
  postMail(run.sys, mailContext(run), accountAddress(handleValue(run.working), e.userNumber, run.network),
           checkerSender(run.network), "Duplicate User Account", text);
}

}  // namespace

// Tells whether any reason is armed.
bool twitTriggered(const CheckerConfig& c, const ReasonCounters& n) {
  return armed(c.twitHandles, n.sameHandle) || armed(c.twitNames, n.sameName) ||
         armed(c.twitPhone, n.samePhone) || armed(c.twitPasswords, n.samePassword);
}

// Tells whether the entry matched for an armed reason.
bool twitBound(const CheckerConfig& c, const ReasonCounters& n, const DupeMatch& e) {
  return (e.SameHandle && armed(c.twitHandles, n.sameHandle)) ||
         (e.SameName && armed(c.twitNames, n.sameName)) || (e.SamePhone && armed(c.twitPhone, n.samePhone)) ||
         (e.SamePassword && armed(c.twitPasswords, n.samePassword));
}

void applyTwitActions(const TwitActions& actions, UserRecord& rec) {
  using Field = TwitAction::Field;
  for (const TwitAction& a : actions) {
    switch (a.field) {
      case Field::SecurityLevel:
        setInt16(rec.bytes, userField::SecurityLevel, int16_t(a.number));
        break;
      case Field::Credits:
        setInt32(rec.bytes, userField::Credits, a.number);
        break;
      case Field::Extra:
        setField(rec.bytes, userField::Extra(a.extra), a.text);
        break;
      case Field::FlagOn:
        setField(rec.bytes, userField::Flag(a.letter), std::string_view(&a.letter, 1));
        break;
      case Field::FlagOff:
        setField(rec.bytes, userField::Flag(a.letter), " ");
        break;
    }
  }
}

// Applies the SET... values to the checked account and, with twitAll, to
// every twit-bound duplicate below the exempt level.
void twitAccounts(CheckerRun& run) {
  const CheckerConfig& c = run.config;
  if (!twitTriggered(c, run.counters)) return;
  writeCodedAt(run.sys.con, 15, 41, bullet("Twitting User(s)"));

  // The level is compared before the new values change it.
  if (securityLevel(run.loaded) < c.twitExemptLevel) {
    applyTwitActions(c.twitActions, run.loaded);
    writeUser(run.sys, run.paths, run.userNumber, run.loaded);
  }
  if (!c.twitAll) return;

  for (const DupeMatch& e : run.matches) {
    readUser(run.sys, run.paths, e.userNumber, run.working);
    if (!twitBound(c, run.counters, e)) continue;
    if (securityLevel(run.working) >= c.twitExemptLevel) continue;
    applyTwitActions(c.twitActions, run.working);
    mailTwitNotice(run, e);
    writeUser(run.sys, run.paths, e.userNumber, run.working);
  }
}

}  // namespace twin
