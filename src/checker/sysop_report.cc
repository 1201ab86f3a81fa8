#include "checker/sysop_report.h"

#include <string>

#include "checker/restricted_update.h"
#include "checker/twitting.h"
#include "checker/user_notice.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "platform/text_file.h"

namespace twin {

namespace {

const char kReportSubject[] = "Duplicate User Account Report";

// A colour code: the mark followed by its code character.
Text cc(char code) { return Text{char(kColourMark), code}; }

// The field colour of one category: highlighted when it matched and is checked.
Text fieldColour(bool matched) { return cc(matched ? '6' : 'B'); }

// True when the entry is shown: it matched in a category that is checked.
bool listed(const CheckerConfig& c, const DupeMatch& e) {
  return (e.SameHandle && c.checkHandles) || (e.SameName && c.checkNames) ||
         (e.SamePhone && c.checkPhones) || (e.SamePassword && c.checkPasswords);
}

// Appends the head: title between rules, the loaded account's values and
// the notes on what the later steps will do.
void writeHead(const CheckerRun& run, const Text& title, const Text& rule, std::string& out) {
  const CheckerConfig& c = run.config;
  const UserRecord& u = run.loaded;
  addLine(out, cc('7') + rule);
  addLine(out, cc('U') + title);
  addLine(out, cc('7') + rule);
  if (c.checkHandles)
    addLine(out, cc('U') + "Handle" + cc('2') + ":      " + cc('B') + mailSafe(handleValue(u)));
  if (c.checkNames)
    addLine(out, cc('U') + "Real Name" + cc('2') + ":   " + cc('B') + mailSafe(realNameValue(u)));
  if (c.checkPhones) {
    addLine(out, cc('U') + "Voice Phone" + cc('2') + ": " + cc('B') + mailSafe(voicePhoneValue(u)));
    addLine(out, cc('U') + "Data Phone" + cc('2') + ":  " + cc('B') + mailSafe(dataPhoneValue(u)));
  }
  if (c.checkPasswords)
    addLine(out, cc('U') + "Password" + cc('2') + ":    " + cc('B') + std::string(kPasswordMask));
  bool restrictNote = restrictDue(c, run.counters);
  bool twit = twitTriggered(c, run.counters);
  // The two notes share one opening rule.
  if (restrictNote) {
    addLine(out, cc('7') + rule);
    addLine(out, " " + cc('2') + "* " + cc('U') + "Phone Numbers added to RESTRICT.CBV");
  }
  if (twit && !restrictNote) addLine(out, cc('7') + rule);
  if (twit && securityLevel(u) < c.twitExemptLevel)
    addLine(out, " " + cc('2') + "* " + cc('U') + "User Twitted");
  addLine(out, cc('7') + rule);
}

// Appends the block of one listed entry, whose record is in run.working.
void writeBlock(CheckerRun& run, const DupeMatch& e, const Text& rule, std::string& out) {
  const CheckerConfig& c = run.config;
  bool handle = e.SameHandle && c.checkHandles;
  bool name = e.SameName && c.checkNames;
  bool phone = e.SamePhone && c.checkPhones;
  bool password = e.SamePassword && c.checkPasswords;

  readUser(run.sys, run.paths, e.userNumber, run.working);
  const UserRecord& w = run.working;
  Text reason = " " + cc('2') + "\xf9 " + cc('U');
  addLine(out, "");
  addLine(out, cc('7') + "\xaf" + cc('9') + "\xaf" + cc('1') + "\xaf " + cc('U') + "Possible Dupe " +
                   cc('2') + "- " + cc('U') + "User " + cc('0') + "#" + cc('1') + intToText(e.userNumber));
  addLine(out, cc('-') + rule);
  if (c.checkHandles)
    addLine(out, cc('U') + "Handle" + cc('2') + ":      " + fieldColour(handle) +
                     mailSafe(wholeField(w.bytes, userField::Handle)));
  if (c.checkNames)
    addLine(out, cc('U') + "Real Name" + cc('2') + ":   " + fieldColour(name) +
                     mailSafe(wholeField(w.bytes, userField::RealName)));
  if (c.checkPhones) {
    addLine(out, cc('U') + "Voice Phone" + cc('2') + ": " + fieldColour(phone) +
                     mailSafe(wholeField(w.bytes, userField::VoicePhone)));
    addLine(out, cc('U') + "Data Phone" + cc('2') + ":  " + fieldColour(phone) +
                     mailSafe(wholeField(w.bytes, userField::DataPhone)));
  }
  if (c.checkPasswords)
    addLine(out,
            cc('U') + "Password" + cc('2') + ":    " + fieldColour(password) + std::string(kPasswordMask));
  addLine(out, cc('-') + rule);
  if (handle) addLine(out, reason + "Same Handle");
  if (name) addLine(out, reason + "Same Real Name");
  if (phone) addLine(out, reason + "Same Phone Number(s)");
  if (password) addLine(out, reason + "Suspicious Password Match");
  if (c.twitAll && twitBound(c, run.counters, e)) {
    bool exempt = securityLevel(w) >= c.twitExemptLevel;
    addLine(out, reason + (exempt ? "User Exempted from Twitting" : "User Twitted"));
  }
  addLine(out, cc('-') + rule);
}

// Posts the report to every non-blank line of the mailing list, as written.
void postToMailingList(CheckerRun& run, const std::string& text) {
  if (!run.config.useMailingList) return;
  std::string list = findHostFile(run.sys.fs, "TWINROLL.REP", dataDir(run.paths));
  if (list.empty()) return;
  writeCodedAt(run.sys.con, 14, 21, cc('0') + "(" + cc('U') + "Using Mailing List" + cc('0') + ")");
  for (const std::string& line : readTextLines(run.sys.fs, list)) {
    Text address = trimTrailing(line);
    if (address.empty()) continue;
    postMail(run.sys, mailContext(run), parseMailAddress(address), checkerSender(run.network), kReportSubject,
             text);
  }
}

}  // namespace

// Turns the line feeds and Ctrl-Z bytes of a host field into spaces.
Text mailSafe(std::string_view field) {
  Text t(field);
  for (char& ch : t)
    if (ch == '\n' || ch == '\x1a') ch = ' ';
  return t;
}

// "SysOp #1 @node*1", read as the host reads an address (the name keeps
// its space).  The node comes from the board's own NET.1, not from a caller.
MailAddress sysopAddress(const NetworkInfo& network) {
  return parseMailAddress("SysOp #1 @" + network.PrimaryNode + "*1");
}

// "TwinWard v4.23#1@node*1".
MailAddress checkerSender(const NetworkInfo& network) {
  return parseMailAddress("TwinWard v4.23#1@" + network.PrimaryNode + "*1");
}

// An account of this board on network 1, whatever bytes its handle holds.
MailAddress accountAddress(std::string_view handle, int32_t userNumber, const NetworkInfo& network) {
  return MailAddress{Text(handle.substr(0, 40)), userNumber, network.PrimaryNode, 1};
}

// Composes S<n>.DUP, writes it whole and posts it; then the user notice.
void reportDuplicates(CheckerRun& run) {
  Console& con = run.sys.con;
  writeCodedAt(con, 13, 3, cc('-') + repeatChar(76, '\xc4'));
  writeCodedAt(con, 14, 3, cc('2') + " \xf9 " + cc('U') + "Emailing Sysop");

  Text title =
      "   TwinWard v4.23 Report for User " + cc('0') + "#" + cc('1') + intToText(run.userNumber) + "   ";
  Text rule = repeatChar(visibleLength(title), '\xc4');
  std::string text;
  writeHead(run, title, rule, text);
  for (const DupeMatch& e : run.matches)
    if (listed(run.config, e)) writeBlock(run, e, rule, text);

  std::string report = hostCreatePath(run.sys.fs, workDir(run.paths), "S" + intToText(run.userNumber) + ".DUP");
  writeNewFile(run.sys.fs, report, text);
  // What is posted is the text composed here: another run checking the same
  // account may be rewriting the file right now.
  postMail(run.sys, mailContext(run), sysopAddress(run.network), checkerSender(run.network), kReportSubject,
           text);
  postToMailingList(run, text);
  if (!run.config.sysopMailOnly) sendUserNotice(run);
}

}  // namespace twin
