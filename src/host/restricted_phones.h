// RESTRICT.CBV, the host's list of locked-out phone numbers: lines are only
// ever added to its end.
#pragma once

#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/sys.h"

namespace twin {

// Appends the account's VoicePhone and DataPhone fields (12 characters each,
// as stored) as two lines; the file in the current directory first, then in
// DataDir, created in DataDir when absent.  A Ctrl-Z in the last 128 bytes
// is cut away first.
void appendPhoneLines(Sys& sys, const HostPaths& paths, const UserRecord& user);

}  // namespace twin
