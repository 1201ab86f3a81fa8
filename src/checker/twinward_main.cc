/*
 * Turns the command line into one checker run and an exit status. Information options and refused
 * arguments are answered first and return before the run's system object exists. In a dry run the
 * file system is switched before the checker starts, and the closing report supplies the exit
 * status in place of the run's own code.
 */
#include <string>
#include <vector>

#include "checker/checker_run.h"
#include "frame/dry_run_report.h"
#include "frame/program_main.h"

namespace {

constexpr const char* kUsage =
    "usage: twinward N            check account N against every other account of the board\n"
    "       twinward --dry-run N  the same run without writing anything, then what it\n"
    "                             would have changed, file by file (also N --dry-run)\n"
    "       twinward --help       this text (also -h, -? and /?)\n"
    "       twinward --version    the version\n"
    "\n"
    "Run it in the board's folder: SYSPATHS.CFG and TWINWARD.CFG are looked for\n"
    "there, then on the PATH.  Exit status: 0 done (or an inactive account),\n"
    "2 stopped with a message (or a refused option), 1 an input/output failure.\n"
    "See twinward(1).\n";

}  // namespace

int main(int argc, char** argv) {
  // With argc 0 there is no program name to skip, so the range stays empty instead of starting
  // past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (auto code = twin::answerInfoOption(args, "twinward", kUsage)) return *code;
  const twin::RunArguments line = twin::readRunArguments(args, true);
  if (!line.refused.empty()) return twin::refuseArguments("twinward", kUsage, line);
  const bool dryRun = line.dryRun;
  twin::Sys sys = twin::makeSys();
  if (dryRun) twin::startDryRun(sys.fs);
  int code = twin::guardedMain(sys, "twinward", [&] { twin::runChecker(sys, line.args); });
  return dryRun ? twin::reportDryRun(sys, code) : code;
}
