// The near-duplicate engine: the compared fields of the accounts in, the
// pairs of accounts that are likely one caller out, each with a score
// from 0 to 1 and the evidence that made it.  It only computes; the result
// is the same on any number of threads.
//
// Candidate pairs come from blocking keys (phone digits, the local number,
// a phone with two neighbouring digits open, the local number with three
// open, name parts, folded handles
// and passwords and their one-deletion forms); a key that many accounts
// share makes no pairs, so no value can make the work quadratic.  Each
// piece of evidence weighs by how rare the agreeing value is among the N
// active accounts (at least 1000): a name by the shares of its given name
// and surname, log2(m / (share of given * share of surname)); any other
// value by the n accounts holding it, log2(m * own * 2N / n^2), where own
// rewards a phone, handle or password that only the pair holds.  The
// weights add up, each linked field beyond the first adding a fixed
// weight, to W, and the score is 1 / (1 + 2^(log2 N + 5 - W)).
// docs/similar.md gives the figures.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "config/board_settings.h"
#include "kit/text.h"
#include "config/exact_rules.h"
#include "host/compact_account.h"
#include "similar/field_forms.h"

namespace twin {

// The default least score of a likely pair (how it was chosen: the docs).
constexpr double kDefaultMinScore = 0.85;

// One link between the two accounts; the values are the fields as stored
// (trailing spaces removed), empty for a password, which is never copied.
struct Evidence {
  EvidenceField field = EvidenceField::Handle;
  EvidenceKind kind = EvidenceKind::SameDigits;
  Text a, b;
  double weight = 0;
};

struct SimilarPair {
  int32_t a = 0, b = 0;  // user numbers, a < b
  double score = 0;
  ReasonMask exactReasons = 0;  // what the exact rules match
  std::vector<Evidence> evidence;
};

struct SimilarOptions {
  double minScore = kDefaultMinScore;
  bool includeExact = false;  // keep pairs the exact rules match
  int32_t account = 0;        // only this account's pairs; 0: every pair
  int threads = 0;            // 0: the machine's cores, at most 8 (16 for one account)
};

// The likely pairs of the board, strongest first (then by a, then b).
// accounts[i] is user i + 1; inactive accounts take no part.  The exact
// rules are those of twinroll under config.
std::vector<SimilarPair> findSimilarPairs(const std::vector<CompactAccount>& accounts, const BoardSettings& config,
                                          const SimilarOptions& options);

// Hands a board's accounts over in blocks, in up to `parts` parts at once,
// each on a thread of its own and its blocks in order: visit(part, index of
// the block's first account (its user number - 1), the accounts, count).
using AccountVisit = std::function<void(size_t part, size_t first, const CompactAccount* accounts, size_t n)>;
using AccountSource = std::function<void(size_t parts, const AccountVisit& visit)>;

// The accounts of a vector in parts (accounts[i] is user i + 1).
AccountSource accountsInParts(const std::vector<CompactAccount>& accounts);

// The likely pairs of one account, as findSimilarPairs finds them with
// options.account = number, from one pass over the source's accounts
// (records of them, the subject's among them, which the pass skips).
// partners[i] is the other account of pairs[i].
struct AccountPairs {
  std::vector<SimilarPair> pairs;
  std::vector<CompactAccount> partners;
};
AccountPairs findAccountPairs(const CompactAccount& subject, int32_t number, const AccountSource& source,
                              size_t records, const BoardSettings& config, const SimilarOptions& options);

// The groups of accounts linked by the pairs, each ascending; the groups
// in the order of their strongest pair.
std::vector<std::vector<int32_t>> similarGroups(const std::vector<SimilarPair>& pairs);

// The name of a field and of a kind, as the JSON output spells them, and
// the sentence the text output shows for a kind.
const char* fieldName(EvidenceField f);
const char* kindName(EvidenceKind k);
const char* kindSentence(EvidenceKind k);

}  // namespace twin
