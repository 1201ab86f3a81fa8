// "twinhost set": security level, credits, flags and extra fields of one
// account, the record read steady and only the changed fields written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/files.h"

namespace twin {

// Applies "FIELD=VALUE" assignments to the record in order: sl=N, credits=N,
// flags=+T-X (letters after "+" set, after "-" cleared), extraN=TEXT (1..8,
// at most 12 characters).  Returns one message per refused assignment,
// naming its value; the record is then not to be written.
std::vector<std::string> applyAssignments(UserRecord& rec, const std::vector<std::string>& assignments);

// Whether a word names a field that set changes (sl, credits, flags,
// extra1..extra8, in any case).
bool isFieldName(std::string field);


// Reads record n until two reads agree, applies the assignments and
// writes back each field that changes (dryRun only words the report: a
// dry run's file layer keeps the writes in memory).  Returns the account
// before and after.
std::string setAccount(FileSystem& fs, const HostPaths& paths, int32_t n,
                       const std::vector<std::string>& assignments, bool dryRun);

}  // namespace twin
