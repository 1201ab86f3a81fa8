// One account of USERFILE.DAT whole: every field the record layout names,
// the password only as the mask, and on request the record's bytes.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/files.h"

namespace twin {

// The fields of the record as aligned lines, texts in quotes as UTF-8
// glyphs, the password as the mask.
std::string accountText(const UserRecord& r);

// The record as a hex dump, 16 bytes a line with offsets and a column of
// printable ASCII; the password bytes are dumped as the mask's asterisks.
std::string recordDump(const UserRecord& r);

// A user number operand: decimal digits only, else a refusal naming it.
int32_t parseUserNumber(const std::string& operand);

// An open USERFILE.DAT of the board positioned for one record.
struct AccountFile {
  File file;
  std::string path;
  int32_t count = 0;  // whole records
  uint64_t rest = 0;  // bytes after the last whole record
};

// Opens the board's USERFILE.DAT (as the programs find it) and refuses a
// user number outside 1..count, naming the number and the count.
AccountFile openAccountFile(FileSystem& fs, const HostPaths& paths, int32_t n, OpenMode mode);

// Reads record n of the open file.
UserRecord readAccount(FileSystem& fs, AccountFile& af, int32_t n);

// The text of "twinhost show": the account, and with raw its dump.
std::string showAccount(FileSystem& fs, const HostPaths& paths, int32_t n, bool raw);

}  // namespace twin
