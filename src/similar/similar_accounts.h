// The compared fields of every account of an open USERFILE.DAT, for the
// near-duplicate engine.
#pragma once

#include <vector>

#include "platform/files.h"
#include "config/exact_rules.h"
#include "host/compact_account.h"
#include "similar/similar_engine.h"

namespace twin {

// Reads the open file in parts at once (one thread a part, at least 16,384
// records a part); accounts[i] is user i + 1.  A trailing part of a record
// is not an account; a file that shrinks meanwhile is an input/output
// failure.
std::vector<CompactAccount> readCompactAccounts(FileSystem& fs, File& userFile);

// The accounts of the first `records` records of the open file, handed
// over block by block as they are read, in parts at once; the same
// failure when the file has shrunk.  The file stays open while it is used.
AccountSource fileAccounts(FileSystem& fs, File& userFile, size_t records);

}  // namespace twin
