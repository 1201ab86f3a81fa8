// RESTRICT.CBV, the host's list of locked-out phone numbers: lines are only
// ever added to its end.
#pragma once

#include <span>

#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/sys.h"

namespace twin {

// Appends the account's VoicePhone and DataPhone fields (12 characters each,
// as stored) as lines; the file in the current directory first, then in
// DataDir, created in DataDir when absent.  A Ctrl-Z in the last 128 bytes
// is cut away first.  A blank field, a number in `allowed` (the
// ALLOWPHONE= numbers, compared as the scan compares them) and a number
// the file already holds (lines compared without trailing spaces) add no
// line; with nothing to add the file is neither created nor changed.
void appendPhoneLines(Sys& sys, const HostPaths& paths, const UserRecord& user, std::span<const Text> allowed);

}  // namespace twin
