// Mending a mail file that ends in part of a record: EMAIL.DAT after its
// last whole header, SPOOL.NET after the last message of its chain.
#pragma once

#include <string>

#include "host/host_paths.h"
#include "platform/files.h"

namespace twin {

// Looks at EMAIL.DAT and SPOOL.NET where the checker posts to them, shows
// what follows their whole records and cuts it (dryRun only words the
// report: a dry run's file layer keeps the cut in memory); the bytes cut are appended to EMAIL.CUT or SPOOL.CUT beside the
// file.  Each file is cut under the lock the checker's posts take; a file
// that changes while it is looked at is left alone.  Returns the report.
std::string repairMail(FileSystem& fs, const HostPaths& paths, bool dryRun);

}  // namespace twin
