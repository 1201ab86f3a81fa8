/*
 * Builds the notice mailed to the checked account by appending to one string: introduction,
 * numbered problem blocks, list of accounts, twit text, tag. Each text comes from the sysop's own
 * file when one is found, otherwise from built-in lines, chosen separately for each text. The
 * finished string is written to the notice file and also posted directly, so the mail does not
 * rely on reading that file back. The twit notices use the same two text-copying functions.
 */
#include "checker/user_notice.h"

#include "checker/sysop_report.h"
#include "checker/twitting.h"
#include "config/builtin_messages.h"
#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"
#include "platform/text_file.h"
#include "scan/counted_reasons.h"

namespace twin {

namespace {

const std::string kBuiltInTag = "      " + kLightBlue + "\xc4" + kLightMagenta + "\xc4" + kLightRed + "\xaf" + kYellow +
                                "> " + kWhite + "SysOp has been notified.  This is an automatic message. " + kYellow +
                                "<" + kLightRed + "\xae" + kLightMagenta + "\xc4" + kLightBlue + "\xc4";

// The heading of one problem block, numbered from 1 in each notice.
Text problemHeading(int number) {
  // With a one-digit number the visible text is 4 + 1 + 8 + 1 + 1 + 1 + 63 = 79 columns, as wide
  // as the rule that closes the blocks. There are three kinds of block, so the number stays at one
  // digit.
  return kDarkGray + "\xc4\xc4\xc4\xc4 " + kWhite + "Problem " + kLightGray + "#" + kWhite + intToText(number) + " " +
         kDarkGray + repeatChar(63, '\xc4');
}

}  // namespace

// Copies the sysop's message file, or the built-in lines, and one empty line.
void copyMessageFile(Sys& sys, const HostPaths& paths, std::string& notice, const std::string& name,
                     const std::vector<std::string_view>& builtIn) {
  std::string path = findHostFile(sys.fs, name, textDir(paths));
  if (path.empty()) {
    // Built-in lines go in as they are; the rules for ";" and blank lines apply only to a file.
    for (std::string_view line : builtIn) addLine(notice, line);
  } else {
    readingInMemory(path, [&] {
      for (const std::string& line : readTextLines(sys.fs, path)) {
        // The trimmed copy is only for the tests; the line itself is appended, keeping its
        // trailing blanks. Only a line that is ";" alone becomes empty, so "; hello" is copied as
        // text.
        Text t = trimTrailing(line);
        if (t == ";") addLine(notice, "");
        else if (!t.empty()) addLine(notice, line);
      }
    });
  }
  addLine(notice, "");
}

// Copies TWINWARD.TAG line by line, or writes the built-in tag line.
void appendTag(Sys& sys, const HostPaths& paths, std::string& notice) {
  std::string path = findHostFile(sys.fs, "TWINWARD.TAG", textDir(paths));
  if (path.empty()) {
    addLine(notice, kBuiltInTag);
    return;
  }
  readingInMemory(path, [&] {
    for (const std::string& line : readTextLines(sys.fs, path)) addLine(notice, line);
  });
}

NoticeReasons noticeReasons(const BoardSettings& c, std::span<const DupeMatch> matches) {
  NoticeReasons r;
  // Marks add up over all matches, so one match is enough to set a mark, and an empty list leaves
  // all three false.
  for (const DupeMatch& e : matches) {
    const ReasonMask counted = countedReasons(c, e.reasons);
    r.handle |= (counted & kSameHandle) != 0;
    r.realName |= (counted & kSameName) != 0;
    r.phone |= (counted & kSamePhone) != 0;
  }
  return r;
}

// Writes <n>.DUP with the problems found and the duplicates listed, and
// posts it to the checked account.
void sendUserNotice(CheckerRun& run) {
  const NoticeReasons marks = noticeReasons(run.config, run.matches);
  bool twit = twitTriggered(run.config, run.counters);
  // Passwords have no mark, so matches by password alone send nothing unless a twit threshold is
  // reached. With such a threshold at 1 and one password match, the notice goes out with no
  // problem block and no account named.
  if (!marks.handle && !marks.realName && !marks.phone && !twit) return;
  Console& con = run.sys.con;
  writeCodedAt(con, 15, 3, bullet("Emailing User"));

  std::string text;
  copyMessageFile(run.sys, run.paths, text, "DUPENTRO.MSG", kIntroText);
  int problem = 1;
  // The number advances only when a block is written: with handle and real name marked but not
  // phone, they become problems 1 and 2.
  auto block = [&](bool marked, const char* file, const std::vector<std::string_view>& builtIn) {
    if (!marked) return;
    addLine(text, problemHeading(problem++));
    addLine(text, "");
    copyMessageFile(run.sys, run.paths, text, file, builtIn);
  };
  block(marks.handle, "DUPEHNDL.MSG", kHandleText);
  block(marks.phone, "DUPEPHON.MSG", kPhoneText);
  block(marks.realName, "DUPENAME.MSG", kNameText);
  addLine(text, kDarkGray + repeatChar(79, '\xc4'));
  addLine(text, "");
  addLine(text, "The following accounts have been detected as possible duplicate accounts: ");
  addLine(text, "");
  const BoardSettings& c = run.config;
  for (const DupeMatch& e : run.matches) {
    // Password-only matches are not named to the caller.
    if (countedReasons(c, e.reasons) & ~kSamePassword)
      addLine(text, "     " + kLightMagenta + mailSafe(fieldValue(e.handle, FieldSpec{0, e.handle.size()})) + " " +
                        kMagenta + "#" + kLightMagenta + intToText(e.userNumber));
  }
  addLine(text, "");
  if (twit) copyMessageFile(run.sys, run.paths, text, "DUPETWIT.MSG", kTwitText);
  appendTag(run.sys, run.paths, text);

  // The path depends on the checked account's number, and the notices to twitted duplicates are
  // written to the same path. Posting from the string keeps this mail independent of such a later
  // rewrite.
  std::string notice = noticeCreatePath(run.sys.fs, run.paths, run.userNumber);
  writeFreshFile(run.sys.fs, notice, text);
  postMail(run.sys, mailContext(run), accountAddress(handleValue(run.loaded), run.userNumber, run.network),
           checkerSender(run.network), "Duplicate User Account(s)", text);
  writeCodedAt(con, 16, 3, kDarkGray + repeatChar(76, '\xc4'));
}

}  // namespace twin
