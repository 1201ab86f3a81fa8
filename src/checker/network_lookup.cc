#include "checker/network_lookup.h"

namespace twin {

// Placeholder until the network lookup lands: network 1 on node "0".
NetworkInfo lookupNetwork(Sys&, const HostPaths&, int16_t n) {
  return NetworkInfo{n, 1, "0", "0"};
}

}  // namespace twin
