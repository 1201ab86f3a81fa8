/*
 * Passes each libFuzzer input to fuzzNetworkList, where a failed check aborts.
 */
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  twin::fuzz::fuzzNetworkList(data, size);
  return 0;
}
