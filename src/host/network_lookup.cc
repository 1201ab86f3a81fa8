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
  return int16_t(uint16_t(uint32_t(numberOrZero(line.substr(0, line.find(','))))));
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

// Reads the node of a NET.n file: its first line after the 9-byte prefix,
// cut to 10 bytes; empty when the line holds nothing after the prefix.
Text nodeOfNetFile(FileSystem& fs, const std::string& path) {
  std::vector<std::string> lines = readTextLines(fs, path);
  if (lines.empty() || lines[0].size() <= kNodePrefix) return Text();
  return Text(std::string_view(lines[0]).substr(kNodePrefix, kNodeWidth));
}

// The failure of a network that cannot carry the board's mail.
[[noreturn]] void networkUnusable(std::string message, std::string note = {}) {
  throw HostFailure{HostFailure::Kind::NetworkUnusable, std::move(message), std::move(note)};
}

}  // namespace

// Finds network n in NETWORKS.LST, checks its type and reads this board's
// node from NET.n and NET.1.
NetworkInfo lookupNetwork(FileSystem& fs, const HostPaths& paths, int16_t n) {
  Text data = dataDir(paths);
  NetworkInfo info;
  // NETWORKS.LST is read at its place in DataDir only, never searched for.
  std::vector<std::string> lines = readTextLines(fs, hostFilePath(fs, data, "NETWORKS.LST"));
  std::string_view found;
  for (const std::string& whole : lines) {
    if (info.NetNumber == n) break;
    found = std::string_view(whole).substr(0, kListLineKept);
    info.NetNumber = listedNetNumber(found);
  }
  if (info.NetNumber != n)
    networkUnusable("Network #" + intToText(n) + " Not Found in " + data + "\\NETWORKS.LST", unmappedDriveNote(data));

  info.NetType = listedNetType(found);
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
