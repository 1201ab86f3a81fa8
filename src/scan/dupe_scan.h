// The duplicate scan: one account, the subject, against every other active
// account of USERFILE.DAT in one sequential pass.  The scan computes; the
// programs show its progress through the callbacks they pass.
#pragma once

#include <cstdint>
#include <array>
#include <cstring>
#include <functional>
#include <string_view>

#include "config/board_settings.h"
#include "config/exact_rules.h"
#include "host/compact_account.h"
#include "host/user_file.h"
#include "kit/text.h"
#include "platform/files.h"
#include "scan/match_list.h"

namespace twin {

// Whether an allowed phone (ALLOWPHONE=) exempts a shared one: the
// checker's rule; the lister lists every shared phone.
enum class AllowedPhones { Listed, Exempt };

// What decides a comparison: the settings and the allowed phones' rule.
struct ScanRules {
  const BoardSettings& config;
  AllowedPhones allowedPhones = AllowedPhones::Listed;
};

struct ScanSubject {
  int32_t userNumber = 0;
  const UserRecord* record = nullptr;
};

// The scan's reports as it goes; each may be empty.  started comes once the
// file is open and measured; reached before a record is compared (with the
// records of the file at the start), first before record 1, then before
// the first record numbered at least what the last call returned (so a
// figure that changes every few thousand records costs nothing between);
// matched after each match with the number found so far.
struct ScanProgress {
  std::function<void(int32_t recordCount)> started;
  std::function<int32_t(int32_t recordNumber, int32_t recordCount)> reached;
  std::function<void(int32_t found)> matched;
};

struct ScanResult {
  MatchList matches;
  ReasonCounters counters;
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
bool compareAccounts(const ScanRules& rules, const SubjectKey& subject, const ComparedFields& account,
                     DupeMatch& entry, ReasonCounters& counters);

// Adds account p, whose reasons entry holds, to the list with its number
// and its Handle as stored.
void addMatch(MatchList& list, DupeMatch entry, int32_t p, std::string_view handle);

// Scans the open USERFILE.DAT from its first record for the subject's
// duplicates.  The whole records before an incomplete last one are still
// compared before the read is reported as failed.
ScanResult scanUserFile(FileSystem& fs, File& userFile, const ScanRules& rules, ScanSubject subject,
                        const ScanProgress& progress);

}  // namespace twin
