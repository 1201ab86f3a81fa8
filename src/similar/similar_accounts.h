// The compared fields of every account of an open USERFILE.DAT, for the
// near-duplicate engine.
#pragma once

#include <vector>

#include "platform/files.h"
#include "config/exact_rules.h"
#include "host/compact_account.h"

namespace twin {

// Reads the open file in blocks; accounts[i] is user i + 1.  A trailing
// part of a record is not an account.
std::vector<CompactAccount> readCompactAccounts(FileSystem& fs, File& userFile);

}  // namespace twin
