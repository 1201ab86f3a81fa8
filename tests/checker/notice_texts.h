// The built-in texts of the notices as the sysop's board must receive them,
// written out byte for byte for the tests.
#pragma once

#include <string>
#include <vector>

#include "checker/report_fixture.h"
#include "support/board.h"

namespace twin::test {

inline const std::vector<std::string> kIntroText = {
    " There are some problems with the information provided by yourself during the",
    "new user sign-up proceedure.",
};
inline const std::vector<std::string> kHandleText = {
    " Another account has the same handle as you.  This will cause problems with the",
    "BBS.  Your sysop should be notified immediately to solve this problem.  You",
    "May need to change your Handle on this BBS.",
};
inline const std::vector<std::string> kPhoneText = {
    " There exists another account with the same phone number(s) as you.  Duplicate",
    "accounts are not tolerated on this system, so an explanation of this is ",
    "important.  If you share a computer then you must explain this.  If you do in",
    "fact have more than one account on this system, you run the risk of having your",
    "name and phone number(s) permanently locked out of this system.",
};
inline const std::vector<std::string> kNameText = {
    " A duplicate account has been detected.  There exists another account with the",
    "same name as you.  Duplicate accounts are NOT tolerated on this BBS, and may",
    "be considered valid grounds to have both accounts removed from the system, and",
    "to have your name and phone number(s) permanently locked out of this system.",
    "",
    " Take some time to consider your actions carefully.  Only you can decide the",
    "fate which awaits you.",
};
inline const std::vector<std::string> kTwitText = {
    "  As a result of the system finding what appears to be duplicate accounts,",
    "your access to this BBS has been temporarily reduced.  The access levels ",
    "of the detected dupe accounts may also have been affect by your actions.",
    "To regain access to this system you should Email the SysOp, and explain ",
    "the reasons for the duplicate information.",
};
inline const std::vector<std::string> kAllTwitText = {
    " A new user recently logged on, supplying some of the same personal information",
    "as your own.  As duplicate accounts are NOT permitted, your access to the system",
    "as well as his/her access, has been temporarily reduced.  Please Email the",
    "SysOp to clarify the reasons for the duplication.  Your access will most likely",
    "be returned to you very shortly.  Thank you for your co-operation.",
};
inline const std::string kTagLine = coded(
    "      ^C7\xc4^CB\xc4^C6\xaf^C2> ^CUSysOp has been notified.  This is an automatic message. "
    "^C2<^C6\xae^CB\xc4^C7\xc4");

// The heading of problem n, then its empty line.
inline std::string problemHeading(int n) {
  return crlfLines({coded("^C-\xc4\xc4\xc4\xc4 ^CUProblem ^C0#^CU") + std::to_string(n) + coded(" ^C-") +
                        std::string(63, '\xc4'),
                    ""});
}

// A message text as the notice holds it: its lines and one empty line.
inline std::string paragraph(const std::vector<std::string>& lines) { return crlfLines(lines) + "\r\n"; }

// The divider and the list heading, each with its empty line.
inline const std::string kListHeading =
    crlfLines({coded("^C-") + std::string(79, '\xc4'), "",
               "The following accounts have been detected as possible duplicate accounts: ", ""});

// One line of the list of duplicates.
inline std::string listLine(const std::string& handle, int n) {
  return coded("     ^CB") + handle + coded(" ^C3#^CB") + std::to_string(n);
}

// The DUPEALLT notice with the built-in texts.
inline const std::string kAllTwitNotice = paragraph(kAllTwitText) + crlfLines({kTagLine});

}  // namespace twin::test
