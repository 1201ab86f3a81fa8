// The accounts of USERFILE.DAT as a table, one line per account; the
// password only ever as the mask.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/files.h"

namespace twin {

// The set flags of a record as letters ("AT"), "-" when none is set; a flag
// byte that is neither its letter nor a space shows as "?".
std::string flagLetters(const UserRecord& r);

// Reads the board's USERFILE.DAT (found as the programs find it) and hands
// its table to out piece by piece: the records numbered from 1, a heading
// line, one line per account (columns as wide as their longest value),
// inactive accounts (security level 0) marked, and a closing count; a
// trailing partial record is mentioned after it.  Memory does not grow
// with the file.
void listUsers(FileSystem& fs, const HostPaths& paths, const std::function<void(const std::string&)>& out);

}  // namespace twin
