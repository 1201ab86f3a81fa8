/*
 * Keeps the built-in wording of the six message files and turns such a text into the bytes of a
 * file. Each text is a list of views into string literals, so the characters last for the whole
 * run and nothing is copied. The table from builtInMessages pairs a file name with a reference to
 * its text, and the lines of an entry can be passed to messageFileBytes.
 */
#include "config/builtin_messages.h"

#include "platform/text_file.h"

namespace twin {

const MessageLines kIntroText = {
    " There are some problems with the information provided by yourself during the",
    "new user sign-up proceedure.",
};
const MessageLines kHandleText = {
    " Another account has the same handle as you.  This will cause problems with the",
    "BBS.  Your sysop should be notified immediately to solve this problem.  You",
    "May need to change your Handle on this BBS.",
};
const MessageLines kPhoneText = {
    " There exists another account with the same phone number(s) as you.  Duplicate",
    "accounts are not tolerated on this system, so an explanation of this is ",
    "important.  If you share a computer then you must explain this.  If you do in",
    "fact have more than one account on this system, you run the risk of having your",
    "name and phone number(s) permanently locked out of this system.",
};
// The one text here with an empty line. messageFileBytes has to write that line as ";", because a
// blank line would be dropped on reading and the two paragraphs would run together.
const MessageLines kNameText = {
    " A duplicate account has been detected.  There exists another account with the",
    "same name as you.  Duplicate accounts are NOT tolerated on this BBS, and may",
    "be considered valid grounds to have both accounts removed from the system, and",
    "to have your name and phone number(s) permanently locked out of this system.",
    "",
    " Take some time to consider your actions carefully.  Only you can decide the",
    "fate which awaits you.",
};
const MessageLines kTwitText = {
    "  As a result of the system finding what appears to be duplicate accounts,",
    "your access to this BBS has been temporarily reduced.  The access levels ",
    "of the detected dupe accounts may also have been affect by your actions.",
    "To regain access to this system you should Email the SysOp, and explain ",
    "the reasons for the duplicate information.",
};

// The built-in text of DUPEALLT.MSG, for the duplicates twitted with the
// checked account.
const MessageLines kAllTwitText = {
    " A new user recently logged on, supplying some of the same personal information",
    "as your own.  As duplicate accounts are NOT permitted, your access to the system",
    "as well as his/her access, has been temporarily reduced.  Please Email the",
    "SysOp to clarify the reasons for the duplication.  Your access will most likely",
    "be returned to you very shortly.  Thank you for your co-operation.",
};

const std::vector<BuiltInMessage>& builtInMessages() {
  // Built on the first call and kept, so the returned reference stays valid. The entries refer to
  // the texts above and do not copy them: those must outlive the table, and their lines can be
  // read only once this unit's globals are initialised.
  static const std::vector<BuiltInMessage> all = {
      {"DUPENTRO.MSG", kIntroText}, {"DUPEHNDL.MSG", kHandleText}, {"DUPEPHON.MSG", kPhoneText},
      {"DUPENAME.MSG", kNameText},  {"DUPETWIT.MSG", kTwitText},   {"DUPEALLT.MSG", kAllTwitText},
  };
  return all;
}

std::string messageFileBytes(const MessageLines& lines) {
  std::string out;
  // An empty text gives an empty string. The lines "A", "" and "B" come out as "A", ";" and "B".
  for (std::string_view line : lines) addLine(out, line.empty() ? ";" : line);
  return out;
}

}  // namespace twin
