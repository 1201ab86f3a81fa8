#include <string>
#include <vector>

#include "checker/checker_run.h"
#include "kit/program_main.h"

int main(int argc, char** argv) {
  twin::Sys sys = twin::makeSys();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return twin::guardedMain(sys, "twinward", [&] { twin::runChecker(sys, args); });
}
