#include "kit/program_main.h"
#include "lister/lister_run.h"

int main() {
  twin::Sys sys = twin::makeSys();
  return twin::guardedMain(sys, [&] { twin::runLister(sys); });
}
