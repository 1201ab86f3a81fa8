// The built-in texts of the message files, used for every DUPE*.MSG the
// sysop has not written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twin {

using MessageLines = std::vector<std::string_view>;

extern const MessageLines kIntroText;     // DUPENTRO.MSG
extern const MessageLines kHandleText;    // DUPEHNDL.MSG
extern const MessageLines kPhoneText;     // DUPEPHON.MSG
extern const MessageLines kNameText;      // DUPENAME.MSG
extern const MessageLines kTwitText;      // DUPETWIT.MSG
extern const MessageLines kAllTwitText;   // DUPEALLT.MSG

struct BuiltInMessage {
  const char* file;
  const MessageLines& lines;
};

// Every message file with its built-in text, in the order a notice uses them.
const std::vector<BuiltInMessage>& builtInMessages();

// The lines as a message file the checker reads back to the same text: CR
// LF line ends, an empty line written as ";" (blank lines are dropped).
std::string messageFileBytes(const MessageLines& lines);

}  // namespace twin
