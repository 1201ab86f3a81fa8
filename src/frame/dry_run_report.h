// What a dry run would have changed, file by file, as plain UTF-8 text:
// mail as `twinhost mail` shows it, lines added to RESTRICT.CBV, accounts as
// field changes, written text files with their text.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/sys.h"

namespace twin {

// How many lines of a long written file the report shows.
constexpr size_t kReportHeadLines = kShownHeadLines;

// The report of the overlay; empty when nothing would change.
std::string dryRunReport(const FileSystem& fs);

// "user 2 Dark Knight: security level 20 -> 5, flag T on, credits 10 -> 0";
// empty when the records are equal.
std::string accountChanges(int32_t userNumber, const std::string& before, const std::string& after);

// Writes the report below the final screen; returns the run's exit code, or
// 1 when the report could not be written.
int reportDryRun(Sys& sys, int exitCode);

}  // namespace twin
