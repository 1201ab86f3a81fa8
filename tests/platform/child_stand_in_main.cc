// A stand-in for a check, run by the child-process tests:
//   sleep MS         waits MS milliseconds, exit 0
//   args A...        writes each argument and a line end to standard error, exit 7
//   hold MS FILE     holds the stop signals MS milliseconds, noting "began"
//                    and "whole" in FILE; exit 128 + the stop that came, else 0
//   spawn MS FILE    starts "late MS FILE" as its own child, then waits long
//   late MS FILE     notes "started", waits MS milliseconds, notes "late"
// Run as a checker (a user number alone), it takes its arguments from
// TWIN_STAND_IN_AS, separated by "|".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace {

// Appends a line to the file and closes it, so that a reader sees it at once.
void note(const std::string& path, const std::string& line) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* as = std::getenv("TWIN_STAND_IN_AS");
  if (args.size() == 1 && as) {
    args.clear();
    std::string words = as;
    for (size_t at = 0;;) {
      size_t bar = words.find('|', at);
      args.push_back(words.substr(at, bar - at));
      if (bar == std::string::npos) break;
      at = bar + 1;
    }
  }
  if (args.empty()) return 2;
  const std::string& mode = args[0];
  int ms = args.size() > 1 && mode != "args" ? std::stoi(args[1]) : 0;
  if (mode == "sleep") {
    twin::pauseMilliseconds(ms);
    return 0;
  }
  if (mode == "args") {
    for (size_t i = 1; i < args.size(); ++i) std::fprintf(stderr, "%s\n", args[i].c_str());
    return 7;
  }
  if (args.size() < 3) return 2;
  if (mode == "hold") {
    twin::StopSignalHold hold;
    twin::holdStopSignals(hold);
    note(args[2], "began");
    twin::pauseMilliseconds(ms);
    note(args[2], "whole");
    int sig = twin::releaseStopSignals(hold);
    return sig != 0 ? 128 + sig : 0;
  }
  if (mode == "spawn") {
    twin::SignalMask none{};
#ifndef _WIN32
    sigemptyset(&none);
#endif
    twin::Child c = twin::startChild(argv[0], {"late", args[1], args[2]}, ".", none);
    if (!c.outcome.started) return 3;
    twin::pauseMilliseconds(30000);
    return 0;
  }
  if (mode == "late") {
    note(args[2], "started");
    twin::pauseMilliseconds(ms);
    note(args[2], "late");
    return 0;
  }
  return 2;
}
