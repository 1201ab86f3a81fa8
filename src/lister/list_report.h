// TWINROLL.TXT, the lister's plain-text report: a dated header, a rule, and
// one entry for every account that has duplicates.  The report is a
// consumer of the walk's entries; how it formats them, and what it formats
// once to be quick, is its own.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "config/board_settings.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "kit/text.h"
#include "lister/list_entry.h"
#include "lister/user_view.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/sys.h"

namespace twin {

// The part of each visit's duplicate lines after the reasons, formatted
// once for a build of the view: visit i's is text[at[i] .. at[i + 1]).
// kTailRoom bytes after the last one are spare, so that a tail may be
// copied in one piece of that size.
struct DupeTails {
  static constexpr size_t kTailRoom = 128;
  std::string text;
  std::vector<size_t> at;
  const UserView* view = nullptr;  // the view and the build they were made for
  int build = -1;
  std::mutex lock;  // the first thread to need them for a new build makes them
};

// TWINROLL.TXT, open and locked for the run, the lines not yet written and
// the tails of the current view.
struct ListReport {
  std::string path;
  File file;
  LineBlock pending;
  DupeTails tails;
};

// "TwinRoll v1.01 Report for Tue Sept 6, 1994" for the given date.
Text listHeader(const LocalTime& date);

// The name line of an entry, as the handle and name switches shape it.
Text entryNameLine(const BoardSettings& config, int32_t userNumber, const UserRecord& user);

// The phone line of an entry (without its line end).
Text entryPhoneLine(const UserRecord& user, bool addedToRestrict);

// Opens TWINROLL.TXT in DataDir under an advisory lock (a second lister
// waits for the first), empties it, and starts it with the header for
// today and the first rule.
void openListReport(Sys& sys, const HostPaths& paths, const LocalTime& today, ListReport& report);

// Writes out the lines gathered so far.
void flushListReport(Sys& sys, ListReport& report);

// Writes out the rest and closes the report, which releases the lock.
void closeListReport(Sys& sys, ListReport& report);

// Formats the lines of the entry's duplicates whose reasons the switches
// show, in their order, after those in out.  Safe on several threads at
// once: the report's prepare step for the walk's workers.
void formatDupeLines(const BoardSettings& config, ListReport& report, const ListEntry& entry, LineBlock& out);

// Adds the entry's name line and, with phone checking on, its phone line,
// marked when its phones go to RESTRICT.CBV.
void writeEntryHead(const BoardSettings& config, const ListEntry& entry, bool addedToRestrict, ListReport& report);

// Adds the rest of the entry: the password mask, the lines of its
// duplicates (those formatDupeLines made ahead, when given) and the rule;
// the lines go out whenever a block is full.
void writeEntryRest(Sys& sys, const BoardSettings& config, const ListEntry& entry, const LineBlock* prepared,
                    ListReport& report);

}  // namespace twin
