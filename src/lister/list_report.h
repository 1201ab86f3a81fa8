// TWINROLL.TXT, the lister's plain-text report: a dated header, a rule, and
// one entry for every account that has duplicates.
#pragma once

#include <cstdint>
#include <span>

#include "config/checker_config.h"
#include "host/user_file.h"
#include "kit/text.h"
#include "lister/lister_run.h"
#include "lister/user_view.h"
#include "platform/clock.h"
#include "scan/dupe_scan.h"
#include "scan/match_list.h"

namespace twin {

// "TwinRoll v1.01 Report for Tue Sept 6, 1994" for the given date.
Text listHeader(const LocalTime& date);

// The name line of an entry, as the handle and name switches shape it.
Text entryNameLine(const CheckerConfig& config, int32_t userNumber, const UserRecord& user);

// The phone line of an entry (without its line end).
Text entryPhoneLine(const UserRecord& user, bool addedToRestrict);

// True when a node has a reason that is both set and switched on.
bool dupeListed(const CheckerConfig& config, const DupeMatch& match);

// The line of one duplicate, its handle and name taken from its fields.
Text dupeLine(const CheckerConfig& config, const DupeMatch& match, const ComparedFields& dupe);

// Adds the part of an account's duplicate lines after the reasons,
// "#n handle (name)" and the line end, to out (at most kDupeTailMax bytes).
constexpr size_t kDupeTailMax = 1 + 10 + 1 + 40 + 2 + 40 + 3;
void addDupeTail(std::string& out, int32_t userNumber, const CompactAccount& fields);

// The number of duplicates of the current scan that share a phone.
int32_t phoneMatches(std::span<const ListedDupe> dupes);

// Whether the listed account's phones go to RESTRICT.CBV: phone checking on,
// a threshold of 0 or more, and at least that many of the account's own
// duplicates sharing a phone.
bool listerRestrictDue(const CheckerConfig& config, int32_t phoneMatches);

// Opens TWINROLL.TXT in DataDir for the run under an advisory lock (a
// second lister waits for the first), empties it, and starts it with the
// header and the first rule.
void openListReport(ListerRun& run);

// Writes out the lines gathered so far.
void flushListReport(Sys& sys, ListReport& report);

// Writes out the rest and closes the report, which releases the lock.
void closeListReport(Sys& sys, ListReport& report);

// Formats the lines of the duplicates whose reasons the switches show, in
// their order, after those in out.
void formatDupeLines(const CheckerConfig& config, const DupeTails& tails, std::span<const ListedDupe> dupes,
                     LineBlock& out);

// Adds the current account's entry for its duplicates run.dupes, their
// lines as formatDupeLines made them or, when none are given, formatted
// from the view's tails; adds its phones to RESTRICT.CBV when
// listerRestrictDue says so.
void appendListEntry(ListerRun& run, const UserView& view, const LineBlock* formatted = nullptr);

}  // namespace twin
