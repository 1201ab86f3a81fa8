// What one check did, told by comparing the board's files before and
// after it, and the log line that says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/user_file.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "watcher/board_files.h"

namespace twin {

// The files a check may change, as they were at one moment.
struct BoardSnapshot {
  // USERFILE.DAT read in bounded pieces: per record a digest of the fields
  // twitting sets, and the checked record itself (empty when absent).
  std::vector<uint64_t> access;
  std::string record;
  std::string reportPath;
  FileStamp report;  // S<n>.DUP in WorkDir; size 0 and inode 0 when absent
  std::string emailDat;
  uint64_t emailDatSize = 0;
  std::string spoolNet;
  uint64_t spoolNetSize = 0;
  std::string restrictCbv;
  uint64_t restrictSize = 0;
};

// Reads what a check of user n may change.  A file that cannot be read
// counts as absent: the summary is for the log only.
BoardSnapshot takeSnapshot(FileSystem& fs, const BoardView& board, int32_t n);

// The stamp of a file; zero when it is absent or unreadable.
FileStamp stampOf(FileSystem& fs, const std::string& path);

// Where the sysop report of a check of user n is written.
std::string reportPathOf(FileSystem& fs, const BoardView& board, int32_t n);

// Whether a check stopped at "Inactive account.": no report, and record n
// held security level 0 before or after.
bool stoppedInactive(bool reported, std::string_view recordBefore, std::string_view recordAfter);

// How a handle shows in the log: "name" in glyphs, or (blank).
std::string handleLabel(const UserRecord& rec);

struct CheckSummary {
  bool reported = false;            // the sysop report was written anew
  std::vector<int32_t> duplicates;  // as the report lists them
  std::vector<std::string> mailed;  // "sysop", "list", "user", "#k"
  bool restricted = false;          // RESTRICT.CBV grew
  std::vector<int32_t> twitted;     // accounts whose access was changed
  bool inactive = false;            // no report, and the record held security level 0 before or after
  std::vector<std::string> likely;  // SIMILAR=: "#12 (0.93)" of each likely duplicate reported
};

CheckSummary summarizeCheck(FileSystem& fs, int32_t n, const BoardSnapshot& before, const BoardSnapshot& after);

// The user numbers of the "Possible Dupe" blocks of a sysop report.
std::vector<int32_t> reportedDuplicates(const std::string& reportBytes);

// "#12 (0.93)" of each "Likely Dupe" line of a sysop report.
std::vector<std::string> reportedLikely(const std::string& reportBytes);

// Outside text (a child's standard error) with its control bytes shown as
// glyphs, cut at its first line.
std::string inertLine(std::string_view text);

// "user 57 "dark knight": 2 duplicates (#2, #4); mailed sysop + user;
// RESTRICT.CBV; twitted #57, #2; exit 0"
std::string checkLogText(int32_t n, const UserRecord& rec, const CheckSummary& s, const ChildOutcome& o);

}  // namespace twin
