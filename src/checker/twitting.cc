#include "checker/twitting.h"

#include <algorithm>

#include "checker/sysop_report.h"
#include "checker/user_notice.h"
#include "config/builtin_messages.h"
#include "frame/host_stop.h"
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
  std::string notice = noticeCreatePath(run.sys.fs, run.paths, run.userNumber);
  writeFreshFile(run.sys.fs, notice, text);
  postMail(run.sys, mailContext(run), accountAddress(handleValue(run.working), e.userNumber, run.network),
           checkerSender(run.network), "Duplicate User Account", text);
}

}  // namespace

// Tells whether any reason is armed.
bool twitTriggered(const BoardSettings& c, const ReasonCounters& n) {
  return armed(c.twitHandles, n.sameHandle) || armed(c.twitNames, n.sameName) ||
         armed(c.twitPhone, n.samePhone) || armed(c.twitPasswords, n.samePassword);
}

// Tells whether the entry matched for an armed reason.
bool twitBound(const BoardSettings& c, const ReasonCounters& n, const DupeMatch& e) {
  return ((e.reasons & kSameHandle) && armed(c.twitHandles, n.sameHandle)) ||
         ((e.reasons & kSameName) && armed(c.twitNames, n.sameName)) ||
         ((e.reasons & kSamePhone) && armed(c.twitPhone, n.samePhone)) ||
         ((e.reasons & kSamePassword) && armed(c.twitPasswords, n.samePassword));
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

// The fields the actions write, each once: a twit writes these and nothing
// else, so every other byte stays as the host wrote it.  The security level
// comes first, so that a twit a failure cuts short has taken the access
// away before it marks the account; the others follow in record order.
std::vector<FieldSpec> twitFields(const TwitActions& actions) {
  using Field = TwitAction::Field;
  std::vector<FieldSpec> fields;
  for (const TwitAction& a : actions) {
    FieldSpec f = a.field == Field::SecurityLevel ? userField::SecurityLevel
                  : a.field == Field::Credits     ? userField::Credits
                  : a.field == Field::Extra       ? userField::Extra(a.extra)
                                                  : userField::Flag(a.letter);
    bool known = std::any_of(fields.begin(), fields.end(), [&](const FieldSpec& g) { return g.offset == f.offset; });
    if (!known) fields.push_back(f);
  }
  auto rank = [](const FieldSpec& f) { return f.offset == userField::SecurityLevel.offset ? size_t(0) : f.offset + 1; };
  std::sort(fields.begin(), fields.end(), [&](const FieldSpec& x, const FieldSpec& y) { return rank(x) < rank(y); });
  return fields;
}

namespace {

// Twits account n as the host last wrote it: read just before, the SET...
// fields written at once, unless the account is at or above the exempt
// level by then.
void twitAccount(CheckerRun& run, int32_t n) {
  const BoardSettings& c = run.config;
  orHostStop(run.sys.con, [&] { return readUser(run.sys.fs, run.paths, n, run.working); });
  if (securityLevel(run.working) >= c.twitExemptLevel) return;
  applyTwitActions(c.twitActions, run.working);
  orHostStop(run.sys.con,
             [&] { return writeUserFields(run.sys.fs, run.paths, n, run.working, twitFields(c.twitActions)); });
}

}  // namespace

// Applies the SET... values to the checked account and, with twitAll, to
// every twit-bound duplicate below the exempt level.
void twitAccounts(CheckerRun& run) {
  const BoardSettings& c = run.config;
  if (!twitTriggered(c, run.counters)) return;
  writeCodedAt(run.sys.con, 15, 41, bullet("Twitting User(s)"));

  // The level is compared before the new values change it.
  if (securityLevel(run.loaded) < c.twitExemptLevel) twitAccount(run, run.userNumber);
  if (!c.twitAll) return;

  for (const DupeMatch& e : run.matches) {
    orHostStop(run.sys.con, [&] { return readUser(run.sys.fs, run.paths, e.userNumber, run.working); });
    if (!twitBound(c, run.counters, e)) continue;
    if (securityLevel(run.working) >= c.twitExemptLevel) continue;
    // The notice may wait for the mail lock; the host may change the
    // account meanwhile.
    mailTwitNotice(run, e);
    twitAccount(run, e.userNumber);
  }
}

}  // namespace twin
