/*
 * Turns the command line into one lister run: information options and refused arguments end the
 * program early, and a dry run differs only in the steps around the same runLister call.
 */
#include <string>
#include <vector>

#include "frame/dry_run_report.h"
#include "frame/program_main.h"
#include "lister/lister_run.h"

namespace {

constexpr const char* kUsage =
    "usage: twinroll            list every account that has duplicates in TWINROLL.TXT\n"
    "       twinroll --dry-run  the same run without writing anything, then what it\n"
    "                           would have changed, file by file\n"
    "       twinroll --help     this text (also -h, -? and /?)\n"
    "       twinroll --version  the version\n"
    "\n"
    "Run it in the board's folder: SYSPATHS.CFG and TWINWARD.CFG are looked for\n"
    "there, then on the PATH; the report goes to the board's data folder.\n"
    "Exit status: 0 done, 2 stopped with a message, 1 an input/output failure.\n"
    "See twinroll(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name; with an argc of 0 both ends are argv, so the list is empty.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto code = twin::answerInfoOption(args, "twinroll", kUsage)) return *code;
  const twin::RunArguments line = twin::readRunArguments(args, false);
  if (!line.refused.empty()) return twin::refuseArguments("twinroll", kUsage, line);
  const bool dryRun = line.dryRun;
  twin::Sys sys = twin::makeSys();
  // Has to precede the run, which works on this same sys.
  if (dryRun) twin::startDryRun(sys.fs);
  int code = twin::guardedMain(sys, "twinroll", [&] { twin::runLister(sys); });
  // A dry run's exit status is whatever reportDryRun returns, given the run's own code.
  return dryRun ? twin::reportDryRun(sys, code) : code;
}
