#include "checker/checker_screen.h"

#include <string>

#include "kit/colour_console.h"
#include "kit/text.h"

namespace twin {

namespace {
const std::string kRule71(71, '\xc4');
}

// Clears the screen and draws the banner and the frame of the status area.
void showCheckerBanner(Console& con) {
  clearScreen(con);
  writeCodedLine(con, "\x03" "7    " + kRule71);
  writeCodedLine(con, "     \x03UTwinWard v4.23 - Duplicate Account Checker");
  writeCodedLine(con, "\x03" "7    " + kRule71);
  writeCodedLine(con, "\x03" "0     Guards the board against duplicate user accounts.");
  std::string frame = "\x03-" + std::string(27, '\xc4') + " " + std::string(48, '\xc4');
  writeCodedAt(con, 6, 3, frame);
  writeCodedAt(con, 11, 3, frame);
  writeCodedAt(con, 7, 3, "\x03" "2 \xf9 \x03UProcessed SysPaths.Cfg");
}

// Shows the loaded account; the password only as the mask.
void showLoadedUser(Console& con, int32_t userNumber, const UserRecord& user) {
  writeCodedAt(con, 9, 3, "\x03" "2 \xf9 \x03UUser #" + intToText(userNumber) + " Loaded");
  writeCodedAt(con, 7, 32, "\x03UHandle\x03" "2:        \x03" "B" + handleValue(user));
  writeCodedAt(con, 8, 32, "\x03UReal Name\x03" "2:     \x03" "B" + realNameValue(user));
  writeCodedAt(con, 9, 32,
               bounded("\x03UPhone Numbers\x03" "2: \x03" "B" + voicePhoneValue(user) +
                       " \x03" "2/\x03" "B " + dataPhoneValue(user)));
  writeCodedAt(con, 10, 32, "\x03UPassword\x03" "2:      \x03" "B" + std::string(kPasswordMask));
}

// Writes the closing credit at row 17, column 4.
void showClosingLine(Console& con) {
  moveCursor(con, 17, 4);
  writeCodedLine(con, "\x03" "7TwinWard v4.23 \x03" "0- \x03UDuplicate check complete.");
}

}  // namespace twin
