// Accounts from a CSV file (handle, real name, voice phone, data phone,
// password, security level), appended to USERFILE.DAT as new records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/files.h"

namespace twin {

// One account read from the file, its texts already host bytes.
struct ImportedAccount {
  int line = 0;  // line of the CSV file, from 1
  Text handle;
  Text realName;
  Text voicePhone;
  Text dataPhone;
  Text password;
  int16_t securityLevel = 0;
};

struct CsvImport {
  std::vector<ImportedAccount> accounts;
  std::vector<std::string> errors;  // "line 4: ...", in file order
};

// Reads the CSV text: an optional header line (first field "handle"),
// blank lines skipped, fields separated by commas, a field in double
// quotes may hold commas and doubled quotes, unquoted fields lose their
// surrounding spaces.  Every line that does not give a fitting account adds
// an error; the accounts are usable only when there is none.
CsvImport parseAccountCsv(std::string_view csv);

// The new record of an account: every host byte zero, the texts padded with
// spaces, flags and extras spaces, credits 0.
UserRecord newUserRecord(const ImportedAccount& a);

// Appends the records to the board's USERFILE.DAT (found as the programs
// find it, created in DataDir when there is none); returns the number of the
// first new account.  Refuses a file that ends in a partial record.
int32_t appendAccounts(FileSystem& fs, const HostPaths& paths, const std::vector<ImportedAccount>& accounts);

}  // namespace twin
