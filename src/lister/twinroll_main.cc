#include <cstdlib>
#include <cstring>

#include "kit/program_main.h"
#include "lister/lister_run.h"

// TWINROLL_REFERENCE=1 runs the straightforward form, for comparisons.
int main() {
  twin::Sys sys = twin::makeSys();
  const char* reference = std::getenv("TWINROLL_REFERENCE");
  const bool straightforward = reference != nullptr && std::strcmp(reference, "1") == 0;
  return twin::guardedMain(sys, "twinroll", [&] {
    if (straightforward)
      twin::runListerReference(sys);
    else
      twin::runLister(sys);
  });
}
