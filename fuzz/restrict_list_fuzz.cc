/*
 * Hands each fuzz input to fuzzRestrictList with one temporary directory per process.
 */
#include <cstdlib>
#include <string>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string parent = [] {
    // A writable array, since mkdtemp replaces the Xs in place.
    char tmpl[] = "/tmp/twinfuzz-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  twin::fuzz::fuzzRestrictList(data, size, parent);
  return 0;
}
