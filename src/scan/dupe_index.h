// The candidates of every account of a user file at once, for the lister.
//
// Each account is keyed by the fields the scan compares (the upper-cased
// Handle and RealName, each phone field that is not blank, the upper-cased
// Password; only the comparisons switched on).  Accounts that share a key
// form a group, and an account's candidates are the other members of its
// groups.  Every account that the scan would report as a duplicate shares
// a key with the subject, so it is among the candidates; a candidate is
// only a candidate, and the lister confirms each with compactReasons.
// The work is linear in the accounts plus the size of the groups.
#pragma once

#include <cstdint>
#include <vector>

#include "config/board_settings.h"
#include "host/user_file.h"

namespace twin {

// The keys gathered so far: one hash per key and its owner, the account's
// number with kCanBeDuplicate set when its level lets it be another
// account's duplicate (above 0).  Inactive accounts have no keys.  The
// keys go straight into partitions by the top bits of their hashes, so
// that grouping them later stays within the cache, one partition at a time.
struct DupeKeys {
  int partitionBits = 0;
  std::vector<std::vector<uint64_t>> hashes;  // per partition
  std::vector<std::vector<uint32_t>> owners;
};

constexpr uint32_t kCanBeDuplicate = 0x80000000u;

// The partitions for about this many keys.
int partitionBitsFor(size_t expected);

// Prepares for about this many keys (the partitions are chosen by it, or
// given; any number of keys may follow).
void reserveKeys(DupeKeys& keys, size_t expected, int partitionBits = -1);

// Adds the keys of one account (user number 1 .. INT32_MAX); prepares for a
// small number of keys when reserveKeys was not called.
void addAccountKeys(DupeKeys& keys, const BoardSettings& config, int32_t userNumber,
                    const UserRecord& rec);

// Groups of accounts sharing a key.
struct DupeGroups {
  std::vector<uint32_t> members;     // owners, group after group
  std::vector<uint32_t> groupStart;  // group g is members[groupStart[g] .. groupStart[g + 1])
  std::vector<uint64_t> byAccount;   // account << 32 | group, ascending
};

// Forms the groups; the keys are used up.
DupeGroups groupKeys(DupeKeys&& keys);

// The same for keys gathered in parts (all with the same partitions), on
// up to the given number of threads; the groups are numbered in partition
// order, so the result does not depend on the threads.
DupeGroups groupKeys(std::vector<DupeKeys>&& parts, int threads);

// The candidates of one account, ascending and without repeats: the other
// members of its groups that can be duplicates.
void candidatesOf(const DupeGroups& groups, int32_t userNumber, std::vector<int32_t>& out);

}  // namespace twin
