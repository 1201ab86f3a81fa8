// The checker's run: one account checked against every other one.
#pragma once

#include <string>
#include <vector>

#include "checker/mail_writer.h"
#include "config/board_settings.h"
#include "host/host_paths.h"
#include "host/network_lookup.h"
#include "host/user_file.h"
#include "platform/clock.h"
#include "platform/sys.h"
#include "scan/match_list.h"
#include "similar/similar_engine.h"

namespace twin {

// The run-wide values of the checker, owned by runChecker.
struct CheckerRun {
  Sys& sys;
  LocalTime startDate{};
  HostPaths paths{};
  BoardSettings config{};
  NetworkInfo network{};
  int32_t userNumber = 0;
  UserRecord loaded{};
  UserRecord working{};
  MatchList matches{};
  ReasonCounters counters{};
  // SIMILAR=: the loaded account's likely duplicates and the other
  // account's handle of each, as stored.
  std::vector<SimilarPair> likely{};
  std::vector<Text> likelyHandles{};
  // The board was too large for the memory the look needs: the exact
  // check goes on, and the sysop's report says they were not looked for.
  bool likelyNotLooked = false;
};

// What a post of this run needs: the paths, the network and the start date.
inline MailContext mailContext(const CheckerRun& run) {
  return MailContext{run.paths, run.network, run.startDate};
}

// Reads the user number of the command line into run.userNumber.
void readCommandLine(CheckerRun& run, const std::vector<std::string>& args);

// The whole run, from the path record to the closing line.
void runChecker(Sys& sys, const std::vector<std::string>& args);

}  // namespace twin
