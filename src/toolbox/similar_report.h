// twinhost similar and twinhost dupes: the likely duplicates that the exact
// rules miss, scored and explained, and the exact pairs in the same shape.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "config/board_settings.h"
#include "host/host_paths.h"
#include "platform/files.h"
#include "scan/dupe_scan.h"
#include "similar/similar_engine.h"

namespace twin {

struct SimilarRequest {
  int32_t account = 0;  // 0: the whole board
  double minScore = kDefaultMinScore;
  bool all = false;  // the exact pairs too
  bool json = false;
};

// The accounts a report names, by user number: every account of the board
// (board[i] is user i + 1), or only the few the pairs name.
struct ReportAccounts {
  ReportAccounts(const std::vector<CompactAccount>& all) : board(&all) {}  // NOLINT: a board is its accounts
  explicit ReportAccounts(std::map<int32_t, CompactAccount> some) : named(std::move(some)) {}
  const CompactAccount& of(int32_t number) const { return board ? (*board)[size_t(number - 1)] : named.at(number); }
  const std::vector<CompactAccount>* board = nullptr;
  std::map<int32_t, CompactAccount> named;
};

// The likely pairs of account options.account and the accounts they name,
// from one pass over the board's user file; none for a number past its
// records or an inactive account (inactive is set).
struct AccountReport {
  std::vector<SimilarPair> pairs;
  ReportAccounts accounts{std::map<int32_t, CompactAccount>{}};
  size_t records = 0;
  bool inactive = false;
};
AccountReport accountPairs(FileSystem& fs, const HostPaths& paths, const BoardSettings& config,
                           const SimilarOptions& options);

// The compared fields of every account of the board, read in blocks;
// accounts[i] is user i + 1.
std::vector<CompactAccount> readCompactAccounts(FileSystem& fs, const HostPaths& paths);

// The settings of the board's TWINWARD.CFG (found as twinroll finds it) as
// twinroll takes them; the defaults when there is none.  A bad number is a
// ToolError.
BoardSettings boardSettings(FileSystem& fs);

// The likely pairs as text groups or JSON lines.
std::string similarReport(const std::vector<SimilarPair>& pairs, const ReportAccounts& accounts,
                          const SimilarRequest& req);

// The pairs the exact rules match under twinroll's settings, ascending.
std::vector<SimilarPair> exactPairs(const std::vector<CompactAccount>& accounts, const BoardSettings& config);

// One pair as one JSON line.
std::string pairJson(const SimilarPair& p, const ReportAccounts& accounts);

// The exact pairs as text lines or JSON lines.
std::string exactReport(const std::vector<SimilarPair>& pairs, const std::vector<CompactAccount>& accounts, bool json);

}  // namespace twin
