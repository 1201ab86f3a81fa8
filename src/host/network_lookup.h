// NETWORKS.LST and NET.n: which network this board is on, and its node.
#pragma once

#include <cstdint>

#include "host/host_paths.h"
#include "kit/text.h"
#include "platform/files.h"

namespace twin {

struct NetworkInfo {
  int16_t NetNumber = 0;
  uint8_t NetType = 0;
  Text HomeNode;     // this board's node on network NetNumber
  Text PrimaryNode;  // this board's node on network 1, "0" when NET.1 is absent
};

// Looks up network n; throws HostFailure (NetworkUnusable) when it is
// missing, not of type 1 or not installed.
NetworkInfo lookupNetwork(FileSystem& fs, const HostPaths& paths, int16_t n);

}  // namespace twin
