// Accounts from a CSV file (handle, real name, voice phone, data phone,
// password, security level), appended to USERFILE.DAT as new records.
#pragma once

#include <functional>
#include <optional>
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

// Where the reading of CSV lines stands: the line number and whether the
// header may still come.
struct CsvReader {
  bool first = true;
  int lineNo = 0;
};

// Takes the next line of the file (its LF removed): an account, or nothing
// for a blank line, the header line (the first non-blank line when its
// first field reads "handle") or a bad line, whose messages ("line 4: ...")
// go to errors.  Fields are separated by commas, a field in double quotes
// may hold commas and doubled quotes, unquoted fields lose their
// surrounding spaces.
std::optional<ImportedAccount> takeCsvLine(CsvReader& r, std::string_view line, std::vector<std::string>& errors);

// Every line of a CSV text: the accounts are usable only when there is no
// error.
CsvImport parseAccountCsv(std::string_view csv);

// A CSV file read line by line in blocks, so that its size does not matter.
constexpr size_t kMaxCsvLine = 65536;
struct CsvLines {
  File* file = nullptr;
  std::string shownPath;
  uint64_t offset = 0;
  std::string buffer;
  size_t pos = 0;
  bool atEnd = false;
  int lineNo = 0;  // lines handed out
};

// The lines of an open file, from its start; shownPath names it in messages.
CsvLines csvLines(File& file, const std::string& shownPath);

// The next line without its LF; false at the end.  A line longer than
// kMaxCsvLine is refused (ToolError).
bool nextCsvLine(FileSystem& fs, CsvLines& in, std::string& line);

// What a first pass over the file found: the accounts it gives and the
// first kShownCsvErrors messages, with the number of further ones.
constexpr size_t kShownCsvErrors = 20;
struct CsvCheck {
  int64_t accounts = 0;
  std::vector<std::string> errors;
  int64_t moreErrors = 0;
};
CsvCheck checkAccountCsv(FileSystem& fs, File& csv, const std::string& shownPath);

// The new record of an account: every host byte zero, the texts padded with
// spaces, flags and extras spaces, credits 0.
UserRecord newUserRecord(const ImportedAccount& a);

// The user numbers the appended records got: first to last, with other
// accounts among them when the host appended some meanwhile.
struct AppendedUsers {
  int64_t count = 0;
  int32_t first = 0;
  int32_t last = 0;
  bool contiguous = true;
};

// Appends count accounts, as next gives them, to the board's USERFILE.DAT
// (found as the programs find it, created in DataDir when there is none),
// each record in one write at the end the file has then.  Refuses a file
// that ends in a partial record and a count that would pass user number
// 2,147,483,647; nothing is appended then.
AppendedUsers appendAccounts(FileSystem& fs, const HostPaths& paths, int64_t count,
                             const std::function<ImportedAccount()>& next);

// Appends the count accounts of a checked CSV file, reading it again.
AppendedUsers appendCsvAccounts(FileSystem& fs, const HostPaths& paths, File& csv, const std::string& shownPath,
                                int64_t count);

}  // namespace twin
