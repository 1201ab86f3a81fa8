// The duplicate scan: one account, the subject, against every other active
// account of USERFILE.DAT in one sequential pass.
#pragma once

#include <cstdint>
#include <string>

#include "config/checker_config.h"
#include "host/host_paths.h"
#include "host/user_file.h"
#include "platform/sys.h"
#include "scan/match_list.h"

namespace twin {

// The checker's form (allowed phones, per-record progress on row 12) or the
// lister's (no exemption, one progress figure on row 11).
enum class ScanForm { Checker, Lister };

struct ScanSubject {
  int32_t userNumber = 0;
  const UserRecord* record = nullptr;
};

// What one scan adds: the match list (fresh), dupeCount, the counters.
struct ScanOutcome {
  MatchList& matches;
  int32_t& dupeCount;
  ReasonCounters& counters;
};

// The subject as the tests compare against it: a copy of its record whose
// Handle, RealName and Password are upper-cased (a..z only) once per scan.
struct SubjectKey {
  UserRecord folded;
};

// Builds the comparison form of the subject's record.
SubjectKey makeSubjectKey(const UserRecord& subject);

// Runs the tests of one account against the subject, in their fixed order;
// sets the reasons on entry and adds to counters (each reason at most once
// per account).  True when the account matched.
bool compareAccounts(ScanForm form, const CheckerConfig& config, const SubjectKey& subject,
                     const UserRecord& account, DupeMatch& entry, ReasonCounters& counters);

// The checker's progress figure: p * 100 / n rounded to the nearest whole
// number, an exact half to the even neighbour.
int32_t roundedPercent(int32_t p, int32_t n);

// Fills the list's blank entry for account p (its number and its Handle as
// stored), links a new blank entry behind it and counts it in dupeCount.
void addMatch(MatchList& list, int32_t& dupeCount, int32_t p, const UserRecord& account);

// The lister's progress text: the label and how far the walk over the
// accounts has come (two decimals, "%", four backspaces).
std::string listerProgressText(int32_t userNumber, int32_t userCount);

// Writes the lister's progress at row 11, column 3; the cursor stays at the
// figure.
void showListerProgress(Console& con, int32_t userNumber, int32_t userCount);

// The "Duplicates Found" text with the count.
std::string dupesFoundText(int32_t dupeCount);

// Writes the "Duplicates Found" line of the form's row and brings back the
// colour of the progress figures.
void showDupesFound(Console& con, ScanForm form, int32_t dupeCount);

// Scans USERFILE.DAT for the subject's duplicates.  For the lister,
// listerUserCount is the userCount for the progress figure.
void scanForDupes(Sys& sys, const HostPaths& paths, const CheckerConfig& config, ScanForm form,
                  ScanSubject subject, ScanOutcome out, int32_t listerUserCount = 0);

}  // namespace twin
