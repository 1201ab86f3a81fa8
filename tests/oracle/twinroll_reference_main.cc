// twinroll_reference: the straightforward lister as a program of its own,
// for the equivalence tests and the benchmark's check; never installed.
#include "frame/program_main.h"
#include "oracle/reference_lister.h"

int main() {
  twin::Sys sys = twin::makeSys();
  return twin::guardedMain(sys, "twinroll", [&] { twin::oracle::runReferenceLister(sys); });
}
