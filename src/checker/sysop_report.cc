#include "checker/sysop_report.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "checker/checker_screen.h"
#include "checker/restricted_update.h"
#include "checker/twitting.h"
#include "checker/user_notice.h"
#include "frame/checker_identity.h"
#include "frame/host_stop.h"
#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "platform/text_file.h"
#include "scan/counted_reasons.h"

namespace twin {

namespace {

// The field colour of one category: highlighted when it matched and is checked.
ColourCode fieldColour(bool matched) { return matched ? kLightRed : kLightMagenta; }

// True when the entry is shown: it matched in a category that is checked.
bool listed(const BoardSettings& c, const DupeMatch& e) {
  return countedReasons(c, e.reasons) != 0;
}

// Where S<n>.DUP goes.
std::string reportPath(CheckerRun& run) {
  return reportCreatePath(run.sys.fs, run.paths, run.userNumber);
}

// Appends the head: title between rules, the loaded account's values and
// the notes on what the later steps will do.
void writeHead(const CheckerRun& run, const Text& title, const Text& rule, std::string& out) {
  const BoardSettings& c = run.config;
  const UserRecord& u = run.loaded;
  addLine(out, kLightBlue + rule);
  addLine(out, kWhite + title);
  addLine(out, kLightBlue + rule);
  if (c.checkHandles)
    addLine(out, fieldLabel("Handle", 6) + mailSafe(handleValue(u)));
  if (c.checkNames)
    addLine(out, fieldLabel("Real Name", 3) + mailSafe(realNameValue(u)));
  if (c.checkPhones) {
    addLine(out, fieldLabel("Voice Phone", 1) + mailSafe(voicePhoneValue(u)));
    addLine(out, fieldLabel("Data Phone", 2) + mailSafe(dataPhoneValue(u)));
  }
  if (c.checkPasswords)
    addLine(out, fieldLabel("Password", 4) + std::string(kPasswordMask));
  bool restrictNote = restrictDue(c, run.counters);
  bool twit = twitTriggered(c, run.counters);
  // The two notes share one opening rule.
  if (restrictNote) {
    addLine(out, kLightBlue + rule);
    addLine(out, " " + kYellow + "* " + kWhite + "Phone Numbers added to RESTRICT.CBV");
  }
  if (twit && !restrictNote) addLine(out, kLightBlue + rule);
  if (twit && securityLevel(u) < c.twitExemptLevel)
    addLine(out, " " + kYellow + "* " + kWhite + "User Twitted");
  addLine(out, kLightBlue + rule);
}

// Appends the block of one listed entry, whose record is in run.working.
void writeBlock(CheckerRun& run, const DupeMatch& e, const UserRecord& w, const Text& rule, std::string& out) {
  const BoardSettings& c = run.config;
  const ReasonMask counted = countedReasons(c, e.reasons);
  bool handle = counted & kSameHandle;
  bool name = counted & kSameName;
  bool phone = counted & kSamePhone;
  bool password = counted & kSamePassword;

  Text reason = " " + kYellow + "\xf9 " + kWhite;
  addLine(out, "");
  addLine(out, arrowMark() + kWhite + "Possible Dupe " + kYellow + "- " + kWhite + "User " + kLightGray + "#" +
                   kLightCyan + intToText(e.userNumber));
  addLine(out, kDarkGray + rule);
  if (c.checkHandles)
    addLine(out, fieldLabel("Handle", 6, fieldColour(handle)) +
                     mailSafe(wholeField(w.bytes, userField::Handle)));
  if (c.checkNames)
    addLine(out, fieldLabel("Real Name", 3, fieldColour(name)) +
                     mailSafe(wholeField(w.bytes, userField::RealName)));
  if (c.checkPhones) {
    addLine(out, fieldLabel("Voice Phone", 1, fieldColour(phone)) +
                     mailSafe(wholeField(w.bytes, userField::VoicePhone)));
    addLine(out, fieldLabel("Data Phone", 2, fieldColour(phone)) +
                     mailSafe(wholeField(w.bytes, userField::DataPhone)));
  }
  if (c.checkPasswords)
    addLine(out,
            fieldLabel("Password", 4, fieldColour(password)) + std::string(kPasswordMask));
  addLine(out, kDarkGray + rule);
  if (handle) addLine(out, reason + "Same Handle");
  if (name) addLine(out, reason + "Same Real Name");
  if (phone) addLine(out, reason + "Same Phone Number(s)");
  if (password) addLine(out, reason + "Suspicious Password Match");
  if (c.twitAll && twitBound(c, run.counters, e)) {
    bool exempt = securityLevel(w) >= c.twitExemptLevel;
    addLine(out, reason + (exempt ? "User Exempted from Twitting" : "User Twitted"));
  }
  addLine(out, kDarkGray + rule);
}

// The most bytes one block can take: every line shown, the longest number
// and the longer twit line.  The fields have fixed widths, so this holds
// for every record.
size_t blockBound(CheckerRun& run, const Text& rule) {
  DupeMatch widest;
  widest.userNumber = INT32_MAX;
  widest.reasons = kAllReasons;
  std::string block;
  writeBlock(run, widest, UserRecord{}, rule, block);
  return block.size() + std::string_view(" " + kYellow + "\xf9 " + kWhite + "User Exempted from Twitting\r\n").size();
}

// Listed matches' records are read in batches of this many.
constexpr size_t kRecordBatch = 4096;

// The most of a report held in memory when it can go on in a private file.
constexpr size_t kHeldReport = size_t(4) << 20;

// Appends the blocks of the listed matches.  USERFILE.DAT is found and
// opened once for all their records, which are read as the blocks are
// composed; a listed account the file no longer holds ends the run with
// readUser's message before anything is written.  A report that may grow
// past kHeldReport goes on in a private file beside S<n>.DUP.
void writeBlocks(CheckerRun& run, const Text& rule, SpooledText& text) {
  Sys& sys = run.sys;
  std::vector<const DupeMatch*> listedMatches;
  for (const DupeMatch& e : run.matches)
    if (listed(run.config, e)) listedMatches.push_back(&e);
  if (listedMatches.empty()) return;
  const size_t bound = blockBound(run, rule);
  std::string& out = text.pending;
  size_t room = out.size() + listedMatches.size() * bound;
  if (room > kHeldReport) {
    spoolToPrivateFile(sys.fs, text, reportPath(run));
    if (text.file.fd >= 0) room = kHeldReport + bound;
  }
  // Room for every block held at once: a report of hundreds of megabytes
  // that grew by doubling would briefly need its old and its new copy.
  // Pages that stay unwritten take no memory.
  out.reserve(room);
  File users = openFile(sys.fs, orHostStop(sys.con, [&] { return findUserFile(sys.fs, run.paths); }), OpenMode::Read);
  FileGuard guard{users};
  const int32_t count = userCount(fileSize(sys.fs, users));
  for (const DupeMatch* e : listedMatches)
    if (e->userNumber > count)
      orHostStop(sys.con, [&] { return readUser(sys.fs, run.paths, e->userNumber, run.working, OpenMode::Read); });
  std::vector<int32_t> numbers;
  std::vector<UserRecord> records;
  for (size_t from = 0; from < listedMatches.size(); from += kRecordBatch) {
    const size_t to = std::min(listedMatches.size(), from + kRecordBatch);
    numbers.clear();
    for (size_t i = from; i < to; ++i) numbers.push_back(listedMatches[i]->userNumber);
    readUsersSteady(sys.fs, users, numbers, records);
    for (size_t i = from; i < to; ++i) {
      writeBlock(run, *listedMatches[i], records[i - from], rule, out);
      spillPending(sys.fs, text, kHeldReport);
    }
  }
  closeFile(sys.fs, users);
}

// The words of a field in the likely-duplicate lines.
const char* likelyField(EvidenceField f) {
  switch (f) {
    case EvidenceField::Handle: return "Handle";
    case EvidenceField::RealName: return "Real Name";
    case EvidenceField::VoicePhone:
    case EvidenceField::DataPhone: return "Phone";
    case EvidenceField::Password: return "Password";
  }
  return "";
}

// Appends the likely duplicates (SIMILAR=), strongest first: each with its
// score and one line per piece of evidence; a password never shown.
void writeLikely(CheckerRun& run, const Text& rule, std::string& out) {
  if (!run.likelyNotLooked && run.likely.empty()) return;
  addLine(out, "");
  addLine(out, kLightBlue + rule);
  addLine(out, " " + kYellow + "* " + kWhite + "Likely Duplicates " + kYellow + "- " + kWhite +
                   (run.likelyNotLooked ? "not looked for: too little memory for the board"
                                        : "not matched by the rules above, never twitted"));
  addLine(out, kLightBlue + rule);
  if (run.likelyNotLooked) return;
  for (size_t i = 0; i < run.likely.size(); ++i) {
    const SimilarPair& p = run.likely[i];
    const int32_t other = p.a == run.userNumber ? p.b : p.a;
    char score[16];
    std::snprintf(score, sizeof score, "%.2f", p.score);
    addLine(out, arrowMark() + kWhite + "Likely Dupe " + kYellow + "- " + kWhite + "User " + kLightGray + "#" +
                     kLightCyan + intToText(other) + " " + kWhite + mailSafe(trimTrailing(run.likelyHandles[i])) +
                     kLightGray + " (" + kLightCyan + score + kLightGray + ")");
    for (const Evidence& e : p.evidence) {
      // Each value as its own account holds it: the loaded account's first.
      const bool loadedFirst = p.a == run.userNumber;
      Text line = " " + kYellow + "\xf9 " + kWhite + likelyField(e.field);
      if (e.field != EvidenceField::Password)
        line += " " + mailSafe(loadedFirst ? e.a : e.b) + " / " + mailSafe(loadedFirst ? e.b : e.a);
      addLine(out, line + kLightGray + ": " + kindSentence(e.kind));
    }
  }
  addLine(out, kLightBlue + rule);
}

// Posts the report to every non-blank line of the mailing list, as written.
void postToMailingList(CheckerRun& run, SpooledText& text) {
  if (!run.config.useMailingList) return;
  std::string list = findHostFile(run.sys.fs, "TWINROLL.REP", dataDir(run.paths));
  if (list.empty()) return;
  writeCodedAt(run.sys.con, 14, 21, kLightGray + "(" + kWhite + "Using Mailing List" + kLightGray + ")");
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

// The checker's title "#1@node*1".
MailAddress checkerSender(const NetworkInfo& network) {
  return parseMailAddress(std::string(kCheckerTitle) + "#1@" + network.PrimaryNode + "*1");
}

// An account of this board on network 1, whatever bytes its handle holds.
MailAddress accountAddress(std::string_view handle, int32_t userNumber, const NetworkInfo& network) {
  return MailAddress{Text(handle.substr(0, 40)), userNumber, network.PrimaryNode, 1};
}

// Composes S<n>.DUP, writes it whole and posts it; then the user notice.
void reportDuplicates(CheckerRun& run) {
  Console& con = run.sys.con;
  writeCodedAt(con, 13, 3, kDarkGray + repeatChar(76, '\xc4'));
  writeCodedAt(con, 14, 3, bullet("Emailing Sysop"));

  Text title =
      "   " + std::string(kCheckerTitle) + " Report for User " + kLightGray + "#" + kLightCyan +
      intToText(run.userNumber) + "   ";
  Text rule = repeatChar(visibleLength(title), '\xc4');
  {
    // The report exists once, in this buffer (and its private file), which
    // is freed before the user notice is composed.
    SpooledText text;
    FileGuard textGuard{text.file};
    writeHead(run, title, rule, text.pending);
    writeBlocks(run, rule, text);
    writeLikely(run, rule, text.pending);

    writeFreshFile(run.sys.fs, reportPath(run), text);
    // What is posted is the text composed here: another run checking the same
    // account may be rewriting the file right now.
    postMail(run.sys, mailContext(run), sysopAddress(run.network), checkerSender(run.network), kReportSubject,
             text);
    postToMailingList(run, text);
    closeFile(run.sys.fs, text.file);
  }
  // Likely duplicates alone are for the sysop: the caller is told nothing.
  if (!run.config.sysopMailOnly && !run.matches.empty()) sendUserNotice(run);
}

}  // namespace twin
