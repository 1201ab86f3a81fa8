// A host file that cannot serve the run: no path record or one too short,
// no user file, an account number the user file does not hold, or no
// usable network 1.  The host layer throws it
// and draws nothing; each program turns it into its own display.
#pragma once

#include <string>

namespace twin {

struct HostFailure {
  enum class Kind { NoPathRecord, PathRecordShort, NoUserFile, UserNumberInvalid, NetworkUnusable };
  Kind kind;
  std::string message;  // the host's own words, e.g. "USERFILE.DAT missing!"
  std::string note = {};  // a second line: how the run came to look where it did
  std::string path = {};  // the file that was found but cannot serve, absolute
};

}  // namespace twin
