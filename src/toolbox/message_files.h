// "twinhost texts": the built-in message texts written out as files the
// sysop can edit, never over a file the board has.
#pragma once

#include <string>

#include "host/host_paths.h"
#include "platform/files.h"

namespace twin {

// Writes each built-in DUPE*.MSG text that the board lacks (looked for as
// the checker looks: the board folder, then TextDir) into TextDir; names
// the ones the board has.  dryRun only words the report (a dry run's file
// layer keeps the files in memory).
std::string writeMissingTexts(FileSystem& fs, const HostPaths& paths, bool dryRun);

}  // namespace twin
