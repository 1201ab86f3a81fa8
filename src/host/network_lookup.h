// NETWORKS.LST and NET.n: which network this board is on, and its node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// What NETWORKS.LST's lines say of network n: NetNumber is n when it is
// listed (0 for n 0, whose line is never looked at), NetType is the type of
// the line found, 0 when there is no second comma.
struct ListedNetwork {
  int16_t NetNumber = 0;
  uint8_t NetType = 0;
};
ListedNetwork findListedNetwork(const std::vector<std::string>& listLines, int16_t n);

// The node a NET.n file's lines give: the first line after its 9-byte
// prefix, cut to 10 bytes; empty when that line holds nothing after it.
Text netFileNode(const std::vector<std::string>& netLines);

// Looks up network n; throws HostFailure (NetworkUnusable) when it is
// missing, not of type 1 or not installed.
NetworkInfo lookupNetwork(FileSystem& fs, const HostPaths& paths, int16_t n);

}  // namespace twin
