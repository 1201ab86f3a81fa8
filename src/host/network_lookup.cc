#include "host/network_lookup.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/host_failure.h"
#include "kit/number_syntax.h"
#include "platform/text_file.h"

namespace twin {

namespace {

// Only this much of a NETWORKS.LST line is looked at.
constexpr size_t kListLineKept = 17;
// The first line of NET.n: a prefix of this many bytes, then the node.
constexpr size_t kNodePrefix = 9;
constexpr size_t kNodeWidth = 10;

// The network number of a list line: the text before its first comma.
int16_t listedNetNumber(std::string_view line) {
  return lowSixteenBits(numberOrZero(line.substr(0, line.find(','))));
}

// The network type of a list line: the text between its first and second
// comma; 0 when there is no second comma.
uint8_t listedNetType(std::string_view line) {
  size_t first = line.find(',');
  if (first == std::string_view::npos) return 0;
  size_t second = line.find(',', first + 1);
  if (second == std::string_view::npos) return 0;
  return uint8_t(uint32_t(numberOrZero(line.substr(first + 1, second - first - 1))));
}

// Reads the node of a NET.n file.
Text nodeOfNetFile(FileSystem& fs, const std::string& path) { return netFileNode(readTextLines(fs, path)); }

// The failure of a network that cannot carry the board's mail.
[[noreturn]] void networkUnusable(std::string message, std::string note = {}) {
  throw HostFailure{HostFailure::Kind::NetworkUnusable, std::move(message), std::move(note)};
}

}  // namespace

// Walks the list lines until one names network n; only the first 17 bytes
// of a line count.
ListedNetwork findListedNetwork(const std::vector<std::string>& listLines, int16_t n) {
  ListedNetwork listed;
  std::string_view found;
  for (const std::string& whole : listLines) {
    if (listed.NetNumber == n) break;
    found = std::string_view(whole).substr(0, kListLineKept);
    listed.NetNumber = listedNetNumber(found);
  }
  listed.NetType = listedNetType(found);
  return listed;
}

// The first line of NET.n after its prefix.
Text netFileNode(const std::vector<std::string>& netLines) {
  if (netLines.empty() || netLines[0].size() <= kNodePrefix) return Text();
  return Text(std::string_view(netLines[0]).substr(kNodePrefix, kNodeWidth));
}

// Finds network n in NETWORKS.LST, checks its type and reads this board's
// node from NET.n and NET.1.
NetworkInfo lookupNetwork(FileSystem& fs, const HostPaths& paths, int16_t n) {
  Text data = dataDir(paths);
  NetworkInfo info;
  // NETWORKS.LST is read at its place in DataDir only, never searched for.
  ListedNetwork listed = findListedNetwork(readTextLines(fs, hostFilePath(fs, data, "NETWORKS.LST")), n);
  info.NetNumber = listed.NetNumber;
  if (info.NetNumber != n)
    networkUnusable("Network #" + intToText(n) + " Not Found in " + data + "\\NETWORKS.LST", unmappedDriveNote(data));

  info.NetType = listed.NetType;
  std::string number = intToText(info.NetNumber);
  if (info.NetType != 1) networkUnusable("Network #" + number + " is not a VNET (Type 1) Network!");

  std::string netFile = findHostFile(fs, "NET." + number, data);
  if (netFile.empty()) networkUnusable("Network #" + number + " is not installed!", unmappedDriveNote(data));
  info.HomeNode = nodeOfNetFile(fs, netFile);

  if (info.NetNumber == 1) {
    info.PrimaryNode = info.HomeNode;
  } else {
    std::string primaryFile = findHostFile(fs, "NET.1", data);
    info.PrimaryNode = primaryFile.empty() ? Text("0") : nodeOfNetFile(fs, primaryFile);
  }
  return info;
}

}  // namespace twin
